// The window's CPU with the real engine and a fake core, under Xvfb with OpenGL (llvmpipe) as
// tools/screenshot.sh draws; without a display the program restarts itself under xvfb-run.
//
//   bench_window_cpu [--servers N] [--idle S]
//
// One process: the real window (Main.qml) on the home screen over N stored servers (default
// 500), the desktop engine with tests/fixtures/fake_core as its core, and these phases:
//
//   idle connected   S seconds (default 10) of a connected status once a second, as the engine
//                    reports it, and nothing else: the window should hardly wake
//   probes waiting   a measuring run whose probes all wait 4 s for their answer: spinners on
//                    the rows being measured, nothing else moving
//   measuring run    every server measured end to end (probe cores answering at once): the
//                    window's CPU per result, and the wall time of the run
//   yardstick        a plain window of the same size, one opaque picture and a label changing
//                    once a second: the floor "idle connected" is read against
//
// CPU is this process's (user + system, all threads: the GUI, the render thread and llvmpipe's),
// in percent of one core; the probe cores are other processes. Every check URL is loopback, and
// the fake core answers it itself: nothing leaves the machine.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "async/detach.h"
#include "sample_links.h"
#include "services/controller/app_controller.h"
#include "services/engine/desktop_engine.h"
#include "services/store/storage.h"
#include "ui/app_state.h"
#include "ui/home_view_model.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

using Clock = std::chrono::steady_clock;
using zelvan::AppController;

constexpr char kXvfbServerArgs[] = "-screen 0 1280x1024x24 +extension GLX";
// The fake core answers the check URL from its path; the host is never contacted.
constexpr char kCheckBase[] = "http://127.0.0.1:9/";

// The least any window drawn this way spends on a status once a second: Qt Quick's OpenGL path
// draws every frame whole, so under a software rasterizer a frame costs at least one picture of
// the window.
constexpr char kYardstickWindow[] = R"(
import QtQuick
Window {
    width: 420
    height: 780
    property int second: 0
    Timer { interval: 1000; running: true; repeat: true; onTriggered: second++ }
    Item {
        anchors.fill: parent
        layer.enabled: true
        layer.effect: ShaderEffect { blending: false }
        Rectangle { anchors.fill: parent; color: "#1c1b29" }
        Column { Repeater { model: 20; Text { text: "Server " + index; color: "white" } } }
    }
    Text { anchors.centerIn: parent; text: "00:00:" + second; color: "white" }
}
)";

zelvan::AppSettings withCheckUrl(zelvan::AppSettings settings, const char* path) {
    settings.pingUrl = std::string(kCheckBase) + path;
    return settings;
}

[[noreturn]] void fail(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "bench_window_cpu: %s\n", text.c_str());
    std::exit(1);
}

void restartUnderXvfb(int argc, char** argv) {
    std::vector<std::string> words = {"xvfb-run", "-a", "-s", kXvfbServerArgs};
    words.insert(words.end(), argv, argv + argc);
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    execvp("xvfb-run", pointers.data());
    fail("no display, and xvfb-run could not be started");
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU and wall time from construction to now.
struct Meter {
    double cpu = cpuSeconds();
    Clock::time_point wall = Clock::now();
    double cpuUsed() const { return cpuSeconds() - cpu; }
    double wallUsed() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
    double percent() const { return 100.0 * cpuUsed() / wallUsed(); }
};

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void seed(const QString& folder, int servers) {
    std::vector<zelvan::Subscription> subscriptions;
    constexpr int kEach = 100;
    for (int s = 0; s * kEach < servers; ++s) {
        zelvan::Subscription sub;
        sub.id = "benchsub" + std::to_string(s);
        sub.url = "http://127.0.0.1:9/sub/" + std::to_string(s);  // never fetched
        sub.name = "Seller " + std::to_string(s + 1);
        for (int i = 0; i < kEach && s * kEach + i < servers; ++i) {
            sub.servers.emplace_back("Server " + std::to_string(s) + "-" + std::to_string(i),
                                     zelvan::bench::sampleLink(s, i));
        }
        subscriptions.push_back(std::move(sub));
    }
    zelvan::AppSettings settings;
    settings.language = "en";
    settings.pingUrl = std::string(kCheckBase) + "generate_204";
    zelvan::SecureStore store(folder.toStdString());
    store.writeNow(zelvan::store_keys::kSettings, settings.encode());
    store.writeNow(zelvan::store_keys::kOnboarded, "1");
    store.writeNow(zelvan::store_keys::kSubscriptions,
                   zelvan::Subscription::encodeList(subscriptions));
    store.writeNow(zelvan::store_keys::kSelected, "benchsub0|0");
}

// The real engine for the probes; a tunnel that is up at once and reports the ticks the bench
// gives it, so "idle connected" measures the window, not a core.
class BenchEngine : public zelvan::VpnEngine {
public:
    BenchEngine(StatusCallback report, SettingsSource settings)
        : report_(report),
          real_(zelvan::DesktopEngine::factory(zelvan::DesktopEngine::optionsFromEnvironment())(
              std::move(report), std::move(settings))) {}

    QCoro::Task<> init() override { return real_->init(); }
    QCoro::Task<bool> connectTunnel(zelvan::ServerItem, std::string) override {
        zelvan::CoreStatus up;
        up.state = zelvan::ConnectionState::Connected;
        tick(up);
        co_return true;
    }
    QCoro::Task<> disconnectTunnel() override { co_return; }
    QCoro::Task<std::int64_t> ping(zelvan::ServerItem server) override {
        return real_->ping(std::move(server));
    }
    void cancelPings() override { real_->cancelPings(); }
    QCoro::Task<std::string> coreVersion() override { return real_->coreVersion(); }
    std::string logs() const override { return real_->logs(); }
    std::string logFilePath() const override { return real_->logFilePath(); }
    std::string coreLocation() const override { return real_->coreLocation(); }

    void tick(const zelvan::CoreStatus& status) { report_(status); }

private:
    StatusCallback report_;
    std::unique_ptr<zelvan::VpnEngine> real_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        restartUnderXvfb(argc, argv);
    }
    int servers = 500;
    int idleSeconds = 10;
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string arg = argv[at];
        if (arg == "--servers") {
            servers = std::atoi(argv[at + 1]);
        } else if (arg == "--idle") {
            idleSeconds = std::atoi(argv[at + 1]);
        } else {
            fail("usage: bench_window_cpu [--servers N] [--idle S]");
        }
    }
    if (servers < 1 || idleSeconds < 1) {
        fail("usage: bench_window_cpu [--servers N] [--idle S]");
    }

    QTemporaryDir work;
    const QDir root(work.path());
    root.mkpath("core");
    if (!QFile::link(QStringLiteral(FAKE_CORE_PATH), root.filePath("core/xray"))) {
        fail("cannot link the fake core");
    }
    const QString checkUrl = QString(kCheckBase) + "generate_204";
    qputenv("ZELVAN_CORE_DIR", root.filePath("core").toUtf8());
    qputenv("ZELVAN_CHECK_URL", checkUrl.toUtf8());
    qputenv("ZELVAN_FALLBACK_CHECK_URL", checkUrl.toUtf8());
    // Every core this run starts is a probe: read the configuration, say it started, answer.
    qputenv("FAKE_CORE_SCRIPT", "stdin;out:Xray 1.8.0 started;proxy");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qunsetenv("QT_QUICK_BACKEND");
    QGuiApplication app(argc, argv);

    seed(root.filePath("data"), servers);
    AppController::Options options;
    options.dataFolder = root.filePath("data").toStdString();
    options.backgroundRefresh = false;
    options.pushPolling = false;
    BenchEngine* tunnel = nullptr;
    options.engineFactory = [&tunnel](zelvan::VpnEngine::StatusCallback report,
                                      zelvan::VpnEngine::SettingsSource settings) {
        auto made = std::make_unique<BenchEngine>(std::move(report), std::move(settings));
        tunnel = made.get();
        return made;
    };
    AppController controller(std::move(options));
    zelvan::ui::AppState state(controller);
    zelvan::ui::AppState::setInstance(&state);
    QCoro::waitFor(controller.init());

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Zelvan/Ui/Main.qml")));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        fail("the window could not be loaded");
    }
    int frames = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
    window->show();
    spin(2000);  // first frame, the screens after it, their show animations
    auto* home =
        engine.singletonInstance<zelvan::ui::HomeViewModel*>(qmlTypeId("Zelvan.Ui", 1, 0, "Home"));
    if (home == nullptr || home->rows()->rowCount() < servers) {
        fail("the home screen does not list every server");
    }
    std::printf("bench_window_cpu: %d servers, DISPLAY=%s\n", servers,
                qgetenv("DISPLAY").constData());

    // --- idle connected
    {
        zelvan::CoreStatus status;
        status.state = zelvan::ConnectionState::Connected;
        QCoro::waitFor(controller.tunnel().connectTunnel());
        spin(1500);  // the change to "connected" animates; the ticks that follow must not
        int second = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++second;
            status.duration = "00:00:" + std::to_string(10 + second % 50);
            status.downloadSpeed = 1000 + second * 7;
            status.uploadSpeed = 100 + second * 3;
            tunnel->tick(status);
        });
        ticker.start(1000);
        const int framesBefore = frames;
        const Meter meter;
        spin(idleSeconds * 1000);
        std::printf("idle connected   %5.2f %% of a core over %.0f s, %.1f frames/s\n",
                    meter.percent(), meter.wallUsed(), (frames - framesBefore) / meter.wallUsed());
        ticker.stop();
        QCoro::waitFor(controller.tunnel().disconnectTunnel());
        spin(1000);
    }

    // --- probes waiting
    {
        QCoro::waitFor(
            controller.updateSettings(withCheckUrl(controller.settings(), "delay/4000")));
        zelvan::detach(controller.latency().pingAll(), "ping: ");
        spin(1500);  // the first probes' cores start and wait
        const int framesStart = frames;
        const Meter meter;
        spin(2000);
        std::printf("probes waiting   %5.2f %% of a core over %.0f s, %.1f frames/s\n",
                    meter.percent(), meter.wallUsed(), (frames - framesStart) / meter.wallUsed());
        controller.latency().cancelPing();
        while (controller.latency().pinging()) {
            spin(50);
        }
    }

    // --- measuring run, end to end
    {
        QCoro::waitFor(
            controller.updateSettings(withCheckUrl(controller.settings(), "generate_204")));
        const Meter meter;
        QCoro::waitFor(controller.latency().pingAll());
        int measured = 0;
        for (const zelvan::Subscription& sub : controller.list().all()) {
            for (const zelvan::ServerItem& server : sub.servers) {
                measured += server.ping.measured() ? 1 : 0;
            }
        }
        std::printf(
            "measuring run    %d of %d measured in %.1f s; %.3f ms CPU per result "
            "(%.1f %% of a core)\n",
            measured, servers, meter.wallUsed(), 1000.0 * meter.cpuUsed() / servers,
            meter.percent());
    }

    // --- the yardstick: what a frame once a second costs any window of this size here
    window->hide();
    spin(500);
    {
        QQmlApplicationEngine bare;
        bare.loadData(kYardstickWindow);
        auto* yardstick = bare.rootObjects().isEmpty()
                              ? nullptr
                              : qobject_cast<QQuickWindow*>(bare.rootObjects().first());
        if (yardstick == nullptr) {
            fail("the yardstick window could not be loaded");
        }
        yardstick->resize(window->size());
        yardstick->show();
        spin(1500);
        const Meter meter;
        spin(idleSeconds * 1000);
        std::printf(
            "yardstick        %5.2f %% of a core over %.0f s: a window of the same size, "
            "one opaque picture and a label changing once a second\n",
            meter.percent(), meter.wallUsed());
    }
    zelvan::ui::AppState::setInstance(nullptr);
    controller.dispose();
    return 0;
}
