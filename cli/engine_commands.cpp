// connect, version and the one-server probe: the client's engine from a terminal.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <iostream>

#include "async/detach.h"
#include "build_config.h"
#include "cli/command.h"
#include "core/describe/display_format.h"
#include "core/errors.h"
#include "services/store/owner_server.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

// How long an ending connect waits for its answers to other runs of the tool to leave.
constexpr std::chrono::seconds kAnswerLimit{5};

void requestStop(int) {
    stopRequested = 1;
}

// The tunnel's state, its server, and while connected its time and speeds.
std::string statusLine(const AppController& controller) {
    const TunnelState& tunnel = controller.tunnel().state();
    std::string line = tunnelStateName(tunnel);
    if (const std::string server = tunnelServer(tunnel); !server.empty()) {
        line += "  " + text::printable(server);
    }
    if (std::holds_alternative<tunnel::Connected>(tunnel)) {
        const CoreStatus& traffic = controller.tunnel().traffic();
        line += "  " + traffic.duration + "  up " + formatBytes(traffic.uploadSpeed) + "/s  down " +
                formatBytes(traffic.downloadSpeed) + "/s";
    }
    if (const auto* error = std::get_if<tunnel::Error>(&tunnel)) {
        line += "  " + text::printable(error->failure.cause);
    }
    return line;
}

// A failure's cause, and where the core's own lines are when they tell more.
std::string failureText(const TunnelFailure& failure, AppController& controller) {
    const std::string path = controller.coreLogFile();
    if (!failure.logsHelp() || path.empty()) {
        return failure.cause;
    }
    return failure.cause + " (the core's log: " + path + ")";
}

QCoro::Task<int> connectCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: connect", kUsageError);
    }
    AppController* controller = co_await context.controller();
    if (!context.forwarded()) {
        stopRequested = 0;
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
    }

    // Ctrl-C while the core starts (up to 30 s) ends the attempt.
    QTimer watchStop;
    QObject::connect(&watchStop, &QTimer::timeout, controller, [&watchStop, controller] {
        if (stopRequested != 0) {
            watchStop.stop();
            detach(controller->tunnel().disconnectTunnel(), "disconnect: ");
        }
    });
    watchStop.start(100);
    const Outcome outcome = co_await controller->tunnel().connectTunnel();
    watchStop.stop();
    if (stopRequested != 0) {
        co_await controller->tunnel().disconnectTunnel();
        context.out() << statusLine(*controller) << std::endl;
        co_return kOk;
    }
    if (const auto* error = std::get_if<tunnel::Error>(&controller->tunnel().state())) {
        co_return context.fail(failureText(error->failure, *controller));
    }
    if (!outcome.ok) {
        co_return context.fail(outcome.text);
    }
    if (!outcome.text.empty()) {
        context.err() << outcome.text << "\n";  // a warning, such as an expired subscription
    }
    context.out() << statusLine(*controller) << std::endl;
    if (context.forwarded()) {
        // The owner keeps the tunnel; it is ended there (or with zelvan-cli disconnect).
        context.out() << "The connection stays with " << context.owner() << ".\n";
        co_return kOk;
    }

    // The tunnel keeps the data folder (runAsOwner holds its lock until this returns): this
    // process answers on the folder's socket as the window would, so other runs of the tool
    // (status, disconnect, add…) reach it, and a window started meanwhile waits for it.
    OwnerServer owner;
    const std::string ownerName =
        "zelvan-cli connect (pid " + std::to_string(QCoreApplication::applicationPid()) + ")";
    owner.setCommandHandler([controller, ownerName](ForwardedCommand command) {
        return runForwarded(*controller, std::move(command), ownerName);
    });
    owner.listen(data_folder::socketPath(context.dataFolder()));

    // Until Ctrl-C or SIGTERM, until the core ends by itself, or until another run of the tool
    // disconnects it: the status once a second.
    QEventLoop loop;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested != 0 || !tunnelActive(controller->tunnel().state())) {
            loop.quit();
        } else if (++ticks % 10 == 0) {
            context.out() << statusLine(*controller) << std::endl;
        }
    });
    poll.start(100);
    loop.exec();

    co_await owner.finish(kAnswerLimit);
    if (const auto* error = std::get_if<tunnel::Error>(&controller->tunnel().state())) {
        co_return context.fail(failureText(error->failure, *controller));
    }
    co_await controller->tunnel().disconnectTunnel();
    context.out() << statusLine(*controller) << std::endl;
    co_return kOk;
}

QCoro::Task<int> statusCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: status", kUsageError);
    }
    AppController* controller = co_await context.controller();
    context.out() << statusLine(*controller) << "\n";
    if (context.forwarded() && tunnelActive(controller->tunnel().state())) {
        context.out() << "kept by " << context.owner() << "\n";
    }
    co_return kOk;
}

QCoro::Task<int> disconnectCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: disconnect", kUsageError);
    }
    AppController* controller = co_await context.controller();
    const Outcome outcome = co_await controller->tunnel().disconnectTunnel();
    if (!outcome.ok) {
        co_return context.fail(outcome.text);
    }
    context.out() << statusLine(*controller) << "\n";
    co_return kOk;
}

QCoro::Task<int> versionCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: version", kUsageError);
    }
    AppController* controller = co_await context.controller();
    context.out() << "Zelvan " ZELVAN_VERSION "\n";
    if (!controller->hasEngine()) {
        co_return context.fail("no core engine");
    }
    const std::string core = co_await controller->coreVersion();
    if (core.empty()) {
        context.out() << "core: not found in " << controller->coreLocation() << "\n";
    } else {
        context.out() << "core: " << core << "\n";
    }
    co_return kOk;
}

}  // namespace

QCoro::Task<int> probeOnce(Context& context) {
    std::vector<std::string> args = context.args();
    const bool verbose = std::erase(args, std::string("-v")) > 0;
    ServerItem server;
    try {
        server = readServer(context, parseArgs(args, {"--json"}));
    } catch (const std::runtime_error& e) {
        co_return context.fail(e.what(), kUsageError);
    }
    AppController* controller = co_await context.controller();
    const std::int64_t latency = co_await controller->probe(server);
    if (verbose) {
        context.err() << controller->coreLogs() << "\n";
    }
    context.out() << latency << "\n";
    co_return latency >= 0 ? kOk : kFailed;
}

std::vector<Command> engineCommands() {
    return {
        {"connect", "",
         "connect the selected server; the status once a second until Ctrl-C or SIGTERM",
         connectCommand, Access::Tunnel},
        {"status", "", "the tunnel's state, whoever keeps it (the window or a connect)",
         statusCommand, Access::Tunnel},
        {"disconnect", "", "end the tunnel, whoever keeps it", disconnectCommand, Access::Tunnel},
        {"version", "", "the application's and the core's versions", versionCommand, Access::Reads},
    };
}

}  // namespace zelvan::cli
