/*
 * Runs systemd-resolved's command-line tool in two ways: a detached start whose result nobody
 * sees, and an awaited run that turns a failed start, a timeout or a bad exit into an error text.
 * Turning the DNS route on takes two awaited runs in a fixed order, turning it off takes one. When
 * the tool is not found, both paths end quietly as if done.
 */
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <memory>

#include "async/signal_wait.h"
#include "core/config/config_builder.h"
#include "platform/system_commands.h"

namespace zelvan {
namespace {

// Applies to the start and to the finish separately, so one run may take up to twice this before
// it is given up.
constexpr std::chrono::milliseconds kResolvectlLimit{5'000};

// Runs resolvectl with `arguments` (a list, never through a shell); why it failed, or nullopt.
QCoro::Task<std::optional<std::string>> resolvectl(QString program, QStringList arguments) {
    const auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // Only standard output is dropped; standard error stays readable because it supplies the
    // failure text below.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(static_cast<int>(kResolvectlLimit.count()))) {
        co_return process->errorString().toStdString();
    }
    // A command this short may have ended already; its finished signal would then not come again,
    // and the wait would run into its limit.
    if (process->state() != QProcess::NotRunning) {
        const bool done = co_await SignalWait::wait(
            process.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
            kResolvectlLimit);
        if (!done) {
            process->kill();
            process->waitForFinished(1000);
            co_return "resolvectl " + arguments.join(' ').toStdString() + ": no answer";
        }
    }
    // The exit code means something only after a normal exit, so a crash counts as failure
    // whatever the code says.
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        co_return std::nullopt;
    }
    const QByteArray errors = process->readAllStandardError().trimmed();
    co_return "resolvectl " + arguments.join(' ').toStdString() + ": " +
        (errors.isEmpty() ? "exit code " + std::to_string(process->exitCode())
                          : errors.toStdString());
}

}  // namespace

QString coreExecutableName() {
    return QStringLiteral("xray");
}

void flushDnsCache() {
    // systemd-resolved's cache; without it there is no cache of ours to flush.
    const QString resolvectl = QStandardPaths::findExecutable("resolvectl");
    if (resolvectl.isEmpty()) {
        return;
    }
    QProcess flush;
    flush.setStandardOutputFile(QProcess::nullDevice());
    flush.setStandardErrorFile(QProcess::nullDevice());
    flush.setProgram(resolvectl);
    flush.setArguments({"flush-caches"});
    // Detached, so the child lives on when the local QProcess is destroyed at the return.
    flush.startDetached();
}

QCoro::Task<std::optional<std::string>> routeDnsThroughTunnel(bool on,
                                                              std::vector<std::string> servers) {
    // systemd-resolved's links; without it lookups are the lockdown's to stop.
    const QString program = QStandardPaths::findExecutable("resolvectl");
    if (program.isEmpty()) {
        co_return std::nullopt;
    }
    const QString link =
        QString::fromUtf8(kTunnelInterface.data(), static_cast<qsizetype>(kTunnelInterface.size()));
    if (!on) {
        const QStringList revert{"revert", link};
        co_return co_await resolvectl(program, revert);
    }
    QStringList dns{"dns", link};
    for (const std::string& server : servers) {
        dns.push_back(QString::fromStdString(server));
    }
    std::optional<std::string> failed = co_await resolvectl(program, dns);
    // Stops before the domain step, so names are not routed to a link whose servers were refused.
    if (failed) {
        co_return failed;
    }
    // "~." makes the link the route for every name, so no other link's resolver is asked.
    const QStringList domain{"domain", link, "~."};
    co_return co_await resolvectl(program, domain);
}

}  // namespace zelvan
