// connect, version and the one-server probe: the client's engine from a terminal.
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <iostream>

#include "async/detach.h"
#include "build_config.h"
#include "cli/command.h"
#include "core/describe/display_format.h"
#include "core/errors.h"
#include "services/engine/desktop_engine.h"

namespace zelvan::cli {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

std::string statusLine(const CoreStatus& status) {
    std::string line = connectionStateText(status.state);
    if (status.connected()) {
        line += "  " + status.duration + "  up " + formatBytes(status.uploadSpeed) + "/s  down " +
                formatBytes(status.downloadSpeed) + "/s";
    }
    return line;
}

// The desktop engine behind the controller, for its log and version.
DesktopEngine* desktopEngine(AppController& controller) {
    return dynamic_cast<DesktopEngine*>(&controller.engine());
}

// The last message of the command, or `otherwise`.
std::string lastMessage(std::vector<Message> messages, std::string otherwise) {
    return messages.empty() ? std::move(otherwise) : std::move(messages.back().text);
}

// Where the core's own lines are, for a failure whose cause they tell.
std::string withLogPath(std::string message, AppController& controller) {
    const DesktopEngine* engine = desktopEngine(controller);
    const QString path = engine != nullptr ? engine->logFilePath() : QString();
    if (path.isEmpty()) {
        return message;
    }
    return message + " (the core's log: " + QDir::toNativeSeparators(path).toStdString() + ")";
}

QCoro::Task<int> connectCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: connect", kUsageError);
    }
    AppController* controller = co_await context.controller();
    if (!context.inWindow()) {
        stopRequested = 0;
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
    }

    // Ctrl-C while the core starts (up to 30 s) ends the attempt.
    QTimer watchStop;
    QObject::connect(&watchStop, &QTimer::timeout, controller, [&watchStop, controller] {
        if (stopRequested != 0) {
            watchStop.stop();
            detach(controller->disconnectTunnel(), "disconnect: ");
        }
    });
    watchStop.start(100);
    co_await controller->connectTunnel();
    watchStop.stop();
    const std::vector<Message> messages = context.takeMessages();
    if (stopRequested != 0) {
        co_await controller->disconnectTunnel();
        context.out() << statusLine(controller->status()) << std::endl;
        co_return kOk;
    }
    if (!controller->status().active()) {
        co_return context.fail(
            withLogPath(lastMessage(messages, "the connection ended at once"), *controller));
    }
    for (const Message& message : messages) {
        context.err() << message.text << "\n";  // a warning, such as an expired subscription
    }
    context.out() << statusLine(controller->status()) << std::endl;
    if (context.inWindow()) {
        // The window keeps the tunnel; it is ended there (or with the tray).
        context.out() << "The window keeps the connection.\n";
        co_return kOk;
    }

    // Until Ctrl-C or SIGTERM, or until the core ends by itself: the status once a second.
    QEventLoop loop;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested != 0 || !controller->status().active()) {
            loop.quit();
        } else if (++ticks % 10 == 0) {
            context.out() << statusLine(controller->status()) << std::endl;
        }
    });
    poll.start(100);
    loop.exec();

    if (stopRequested == 0) {
        co_return context.fail(withLogPath(
            "the core stopped: " + lastMessage(context.takeMessages(), "it gave no reason"),
            *controller));
    }
    co_await controller->disconnectTunnel();
    context.out() << statusLine(controller->status()) << std::endl;
    co_return kOk;
}

QCoro::Task<int> versionCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: version", kUsageError);
    }
    AppController* controller = co_await context.controller();
    context.out() << "Zelvan " ZELVAN_VERSION "\n";
    DesktopEngine* engine = desktopEngine(*controller);
    if (engine == nullptr) {
        co_return context.fail("no core engine");
    }
    const std::string core = co_await engine->coreVersion();
    if (core.empty()) {
        context.out() << "core: not found in " << engine->coreDir().toStdString() << "\n";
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
    const std::int64_t latency = co_await controller->engine().ping(server);
    if (verbose) {
        if (DesktopEngine* engine = desktopEngine(*controller)) {
            context.err() << engine->logs() << "\n";
        }
    }
    context.out() << latency << "\n";
    co_return latency >= 0 ? kOk : kFailed;
}

std::vector<Command> engineCommands() {
    return {
        {"connect", "",
         "connect the selected server; the status once a second until Ctrl-C or SIGTERM",
         connectCommand, Access::Tunnel},
        {"version", "", "the application's and the core's versions", versionCommand, Access::Reads},
    };
}

}  // namespace zelvan::cli
