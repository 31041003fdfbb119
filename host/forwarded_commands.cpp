/*
 * Turns a forwarded command into an outcome: commandHandler() wraps the controller, runWhenReady()
 * waits through untilReady(), and then either runs the command or answers with a failure.
 */
#include "host/forwarded_commands.h"

#include <QDeadlineTimer>
#include <QPointer>

#include "async/signal_wait.h"
#include "cli/command.h"

namespace zelvan::host {
namespace {

QCoro::Task<bool> untilReady(QPointer<AppController> controller, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    // changed() may fire before loading is done, so readiness is tested again after each wait. The
    // deadline is fixed once, so repeated signals cannot stretch the limit.
    while (controller && !controller->ready() && !deadline.hasExpired()) {
        co_await SignalWait::wait(controller.data(), &AppController::changed,
                                  std::chrono::milliseconds(deadline.remainingTime()));
    }
    // False also when the controller was destroyed during the wait, so a true result means the
    // caller may dereference it.
    co_return controller && controller->ready();
}

QCoro::Task<CommandOutcome> runWhenReady(QPointer<AppController> controller,
                                         std::chrono::milliseconds readyLimit,
                                         ForwardedCommand command) {
    CommandOutcome outcome;
    if (!co_await untilReady(controller, readyLimit)) {
        outcome.status = cli::kFailed;
        outcome.err = "zelvan-cli: the window has not finished loading; see its message\n";
        co_return outcome;
    }
    outcome = co_await cli::runForwarded(*controller, std::move(command), "the window");
    co_return outcome;
}

}  // namespace

SingleInstance::CommandHandler commandHandler(AppController& controller,
                                              std::chrono::milliseconds readyLimit) {
    // The handler can outlive the controller: the QPointer then turns null and the command gets
    // the failure answer.
    QPointer<AppController> owner(&controller);
    return [owner, readyLimit](ForwardedCommand command) {
        return runWhenReady(owner, readyLimit, std::move(command));
    };
}

}  // namespace zelvan::host
