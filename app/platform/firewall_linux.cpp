/*
 * Runs the firewall helper as a child process, once per request, and turns its exit code and
 * output into answers for the caller. Both entry points send a request's text through runHelper
 * and judge the HelperRun it returns; nothing is kept between calls. A switch counts as done only
 * after a normal exit with code 0, and a status query must also print a known word, so a crash, a
 * time-out or a failed start never passes for success.
 */
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <chrono>
#include <memory>

#include "async/signal_wait.h"
#include "core/lang.h"
#include "platform/firewall.h"

namespace zelvan {
namespace {

// nft takes well under a second; a helper that hangs must not hold a disconnect for long.
constexpr std::chrono::milliseconds kHelperLimit{5'000};

// Beside the application as installed; ZELVAN_FIREWALL_HELPER names another (tests).
QString helperPath() {
    if (const QString path = qEnvironmentVariable("ZELVAN_FIREWALL_HELPER"); !path.isEmpty()) {
        return path;
    }
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(ZELVAN_FIREWALL_HELPER_PATH);
}

struct HelperRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

QCoro::Task<HelperRun> runHelper(std::string request) {
    const auto process = std::make_unique<QProcess>();
    process->setProgram(helperPath());
    process->start();
    HelperRun run;
    if (!process->waitForStarted(static_cast<int>(kHelperLimit.count()))) {
        run.errors = process->errorString().toUtf8();
        co_return run;
    }
    process->write(request.data(), static_cast<qint64>(request.size()));
    // The helper reads its input up to end-of-file, so it starts working only after this close.
    process->closeWriteChannel();
    // A helper that has already ended will not emit finished again; waiting for it would only use
    // up the limit.
    if (process->state() != QProcess::NotRunning) {
        const bool done = co_await SignalWait::wait(
            process.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), kHelperLimit);
        if (!done) {
            process->kill();
            // Gives the killed child up to a second to be reaped before the QProcess is destroyed;
            // run.finished stays false.
            process->waitForFinished(1000);
            run.errors = "no answer";
            co_return run;
        }
    }
    run.finished = process->exitStatus() == QProcess::NormalExit;
    run.exitCode = process->exitCode();
    run.output = process->readAllStandardOutput();
    run.errors = process->readAllStandardError().trimmed();
    co_return run;
}

}  // namespace

QCoro::Task<std::optional<std::string>> applyLockdown(LockdownRequest request) {
    const HelperRun run = co_await runHelper(request.text());
    if (run.finished && run.exitCode == 0) {
        co_return std::nullopt;
    }
    // The helper's own message is preferred; a silent exit with status 1 ends the text in "exit
    // code 1".
    co_return tr("Не удалось изменить правила брандмауэра: ",
                 "Could not change the firewall rules: ") +
        (run.errors.isEmpty() ? std::string("exit code ") + std::to_string(run.exitCode)
                              : run.errors.toStdString());
}

QCoro::Task<std::optional<bool>> lockdownInPlace() {
    LockdownRequest request;
    request.action = LockdownRequest::Action::Status;
    const HelperRun run = co_await runHelper(request.text());
    if (!run.finished || run.exitCode != 0) {
        co_return std::nullopt;
    }
    const QByteArray answer = run.output.trimmed();
    if (answer == "on") {
        co_return true;
    }
    if (answer == "off") {
        co_return false;
    }
    co_return std::nullopt;
}

}  // namespace zelvan
