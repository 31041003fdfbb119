// connect, version and the one-server probe: the client's engine from a terminal.
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <iostream>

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

QCoro::Task<int> connectCommand(Context& context) {
    if (!context.args().empty()) {
        co_return fail("usage: connect", kUsageError);
    }
    AppController* controller = co_await context.controller();
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    co_await controller->connectTunnel();
    const std::optional<std::string> message = controller->takeMessage();
    if (!controller->status().active()) {
        co_return fail(message.value_or("the connection ended at once"));
    }
    if (message) {
        std::cerr << *message << "\n";  // a warning, such as an expired subscription
    }
    std::cout << statusLine(controller->status()) << std::endl;

    // Until Ctrl-C or SIGTERM, or until the core ends by itself: the status once a second.
    QEventLoop loop;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested != 0 || !controller->status().active()) {
            loop.quit();
        } else if (++ticks % 10 == 0) {
            std::cout << statusLine(controller->status()) << std::endl;
        }
    });
    poll.start(100);
    loop.exec();

    if (stopRequested == 0) {
        co_return fail("the core stopped: " +
                       controller->takeMessage().value_or("see the log (zelvan-cli connect)"));
    }
    co_await controller->disconnectTunnel();
    std::cout << statusLine(controller->status()) << std::endl;
    co_return kOk;
}

QCoro::Task<int> versionCommand(Context& context) {
    if (!context.args().empty()) {
        co_return fail("usage: version", kUsageError);
    }
    AppController* controller = co_await context.controller();
    std::cout << "Zelvan " ZELVAN_VERSION "\n";
    DesktopEngine* engine = desktopEngine(*controller);
    if (engine == nullptr) {
        co_return fail("no core engine");
    }
    const std::string core = co_await engine->coreVersion();
    if (core.empty()) {
        std::cout << "core: not found in " << engine->coreDir().toStdString() << "\n";
    } else {
        std::cout << "core: " << core << "\n";
    }
    co_return kOk;
}

}  // namespace

QCoro::Task<int> probeOnce(Context& context) {
    std::vector<std::string> args = context.args();
    const bool verbose = std::erase(args, std::string("-v")) > 0;
    ServerItem server;
    try {
        server = readServer(parseArgs(args, {"--json"}));
    } catch (const std::runtime_error& e) {
        co_return fail(e.what(), kUsageError);
    }
    AppController* controller = co_await context.controller();
    const std::int64_t latency = co_await controller->engine().ping(server);
    if (verbose) {
        if (DesktopEngine* engine = desktopEngine(*controller)) {
            std::cerr << engine->logs() << "\n";
        }
    }
    std::cout << latency << "\n";
    co_return latency >= 0 ? kOk : kFailed;
}

std::vector<Command> engineCommands() {
    return {
        {"connect", "",
         "connect the selected server; the status once a second until Ctrl-C or SIGTERM",
         connectCommand},
        {"version", "", "the application's and the core's versions", versionCommand},
    };
}

}  // namespace zelvan::cli
