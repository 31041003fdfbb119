// One status report of a running connection (new duration and speeds, once a second) with 5,000
// servers listed: from the controller through the view-models (App, Connection, Home) to the
// home list's model. No row may change: a reset, an insertion, a removal or a row update during
// the ticks aborts the run.
//
//   BM_StatusTick            the view-models alone
//   BM_StatusTickWithWindow  the real window on the home screen, each tick up to its next
//                            swapped frame: bindings, delegates and the frame (CPU time is the
//                            figure; wall time includes waiting for the frame)
//
// Runs on the offscreen platform with the software renderer (which draws on the main thread, so
// the CPU column holds the whole frame) unless QT_QPA_PLATFORM and QT_QUICK_BACKEND say otherwise.
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sample_links.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/fake_engine.h"
#include "ui/app_state.h"
#include "ui/connection_view_model.h"
#include "ui/home_view_model.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

using zelvan::AppController;
using zelvan::ConnectionState;
using zelvan::CoreStatus;
using zelvan::ui::AppState;
using zelvan::ui::ConnectionViewModel;
using zelvan::ui::HomeRowsModel;
using zelvan::ui::HomeViewModel;

constexpr int kSubscriptions = 50;
constexpr int kServersEach = 100;

[[noreturn]] void abortWith(const char* what) {
    std::fprintf(stderr, "bench_status_tick: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// 50 subscriptions of 100 local servers each, read by a controller that never goes online,
// shown through the view-models; connected before the first measured tick.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ConnectionViewModel> connection;
    zelvan::testing::FakeEngine* engine = nullptr;
    std::unique_ptr<HomeViewModel> home;
    int structuralChanges = 0;
    int rowUpdates = 0;
    int ticks = 0;

    Fixture() {
        std::vector<zelvan::Subscription> subscriptions;
        for (int s = 0; s < kSubscriptions; ++s) {
            zelvan::Subscription sub;
            sub.id = "benchsub" + std::to_string(s);
            sub.url = "http://127.0.0.1:9/sub/" + std::to_string(s);  // never fetched
            sub.name = "Seller " + std::to_string(s + 1);
            sub.total = 100LL << 30;
            sub.download = 12LL << 30;
            for (int i = 0; i < kServersEach; ++i) {
                zelvan::ServerItem server("Server " + std::to_string(s) + "-" + std::to_string(i),
                                          zelvan::bench::sampleLink(s, i));
                server.ping = zelvan::Ping::measured(40 + (i * 37) % 300);
                sub.servers.push_back(std::move(server));
            }
            subscriptions.push_back(std::move(sub));
        }
        zelvan::SecureStore store(folder.path().toStdString());
        store.writeNow(zelvan::store_keys::kSettings, R"({"language":"en"})");
        store.writeNow(zelvan::store_keys::kSubscriptions,
                       zelvan::Subscription::encodeList(subscriptions));
        store.writeNow(zelvan::store_keys::kSelected, "benchsub0|3");

        AppController::Options options;
        options.dataFolder = folder.path().toStdString();
        options.backgroundRefresh = false;
        options.engineFactory = [this](zelvan::VpnEngine::StatusCallback report,
                                       zelvan::VpnEngine::SettingsSource settings) {
            auto made = std::make_unique<zelvan::testing::FakeEngine>(std::move(report),
                                                                      std::move(settings));
            engine = made.get();
            return made;
        };
        controller = std::make_unique<AppController>(std::move(options));
        QCoro::waitFor(controller->init());
        state = std::make_unique<AppState>(*controller);
        AppState::setInstance(state.get());
        connection = std::make_unique<ConnectionViewModel>(*controller);
        home = std::make_unique<HomeViewModel>(*controller);
        if (home->rows()->rowCount() != kSubscriptions * (kServersEach + 1)) {
            abortWith("the list does not show every server");
        }

        HomeRowsModel* model = home->rows();
        auto structural = [this] { ++structuralChanges; };
        QObject::connect(model, &HomeRowsModel::modelReset, structural);
        QObject::connect(model, &HomeRowsModel::rowsInserted, structural);
        QObject::connect(model, &HomeRowsModel::rowsRemoved, structural);
        QObject::connect(model, &HomeRowsModel::rowsMoved, structural);
        QObject::connect(model, &HomeRowsModel::layoutChanged, structural);
        QObject::connect(model, &HomeRowsModel::dataChanged, [this] { ++rowUpdates; });
        // The change to "connected" itself is not a tick.
        const zelvan::Outcome connected = QCoro::waitFor(controller->tunnel().connectTunnel());
        if (!connected.ok || engine == nullptr) {
            abortWith("the tunnel did not connect");
        }
        tick();
    }

    void tick() {
        ++ticks;
        CoreStatus status;
        status.state = zelvan::ConnectionState::Connected;
        const int s = ticks % 86'400;
        char duration[16];
        std::snprintf(duration, sizeof duration, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        status.duration = duration;
        status.downloadSpeed = 1'000'000 + (ticks * 7919) % 500'000;
        status.uploadSpeed = 20'000 + (ticks * 104'729) % 9'000;
        engine->report(status);
    }

    // Starts counting for one measured run.
    void resetCounters() {
        structuralChanges = 0;
        rowUpdates = 0;
    }

    void check(benchmark::State& bench) const {
        if (structuralChanges != 0 || rowUpdates != 0) {
            abortWith("a status tick changed the list (reset, insertion, removal, move or row)");
        }
        if (connection->duration() !=
            QString::fromStdString(controller->tunnel().traffic().duration)) {
            abortWith("the last tick did not reach the connection's view-model");
        }
        bench.counters["servers"] = kSubscriptions * kServersEach;
        bench.counters["row_updates"] = rowUpdates;
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_StatusTick(benchmark::State& bench) {
    Fixture& f = fixture();
    f.resetCounters();
    for (auto _ : bench) {
        f.tick();
    }
    f.check(bench);
}

void BM_StatusTickWithWindow(benchmark::State& bench) {
    Fixture& f = fixture();
    // Made here and dropped at the end, so the other benchmark runs without a window.
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Zelvan/Ui/Main.qml")));
    QQuickWindow* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        abortWith("the window could not be loaded");
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    QEventLoop waiter;
    QObject::connect(window, &QQuickWindow::frameSwapped, &waiter, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &waiter, &QEventLoop::quit);
    auto waitForFrame = [&] {
        const int before = frames;
        limit.start(2000);
        while (frames == before && limit.isActive()) {
            waiter.exec();
        }
        if (frames == before) {
            abortWith("no frame was drawn within 2 s");
        }
    };
    window->show();
    waitForFrame();
    // Let the list's delegates and the show animations settle first.
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, &waiter, &QEventLoop::quit);
    settle.start(500);
    while (settle.isActive()) {
        waiter.exec();
    }

    f.resetCounters();
    const int framesBefore = frames;
    for (auto _ : bench) {
        f.tick();
        waitForFrame();
    }
    bench.counters["frames_per_tick"] =
        static_cast<double>(frames - framesBefore) / static_cast<double>(bench.iterations());
    f.check(bench);
}

BENCHMARK(BM_StatusTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusTickWithWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
    // A requested frame is drawn at once, not after the platform's default 5 ms pause.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME")) {
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
