#pragma once
// Runs zelvan-cli as a real process over a chosen data folder, for tests.

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <string>

namespace zelvan::testing {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Feeds `input` to standard input and keeps this process's event loop running meanwhile, so a
// local server of the test can answer the tool.
inline CliRun runCli(const QString& dataFolder, const QStringList& args,
                     const std::string& input = "") {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(ZELVAN_CLI_PATH, QStringList{"--data-dir", dataFolder} + args);
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

}  // namespace zelvan::testing
