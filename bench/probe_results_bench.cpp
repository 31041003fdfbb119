// A measuring run over n listed servers (500, 2,000, 5,000), each probe answered at once by a
// fake engine, so the figure is what the application spends per result: the controller, the
// home list's view-models and (in the window variant) the rows and frames. Every run gives every
// server a new value, so each result really changes its row.
//
//   BM_RunControllerOnly/n  the controller alone: the baseline
//   BM_RunViewModels/n      plus the view-models (Home, Connection) the window shows it through
//   BM_RunWithWindow/n      plus the real window on the home screen, up to the next frame
//
// The items/s column is results per second: its inverse is the cost of one result. With the
// view-models and the window that cost must stay flat as n grows (one row per result, found
// without a search). A reset, an insertion or a removal during a run aborts it.
//
// Runs on the offscreen platform with the software renderer unless QT_QPA_PLATFORM and
// QT_QUICK_BACKEND say otherwise.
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
#include <map>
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
using zelvan::testing::FakeEngine;
using zelvan::ui::HomeRowsModel;

[[noreturn]] void abortWith(const char* what) {
    std::fprintf(stderr, "bench_probe_results: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// One subscription of n local servers behind a controller whose engine answers every probe at
// once; never online.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    FakeEngine* engine = nullptr;
    int servers = 0;
    int runs = 0;

    explicit Fixture(int n) : servers(n) {
        zelvan::Subscription sub;
        sub.id = "benchsub0";
        sub.url = "http://127.0.0.1:9/sub/0";  // never fetched
        sub.name = "Seller 1";
        for (int i = 0; i < n; ++i) {
            sub.servers.emplace_back("Server " + std::to_string(i),
                                     zelvan::bench::sampleLink(0, i));
        }
        zelvan::SecureStore store(folder.path().toStdString());
        store.writeNow(zelvan::store_keys::kSettings, R"({"language":"en"})");
        store.writeNow(zelvan::store_keys::kOnboarded, "1");
        store.writeNow(zelvan::store_keys::kSubscriptions, zelvan::Subscription::encodeList({sub}));

        AppController::Options options;
        options.dataFolder = folder.path().toStdString();
        options.backgroundRefresh = false;
        options.engineFactory = [this](zelvan::VpnEngine::StatusCallback report,
                                       zelvan::VpnEngine::SettingsSource settings) {
            auto made = std::make_unique<FakeEngine>(std::move(report), std::move(settings));
            engine = made.get();
            return made;
        };
        controller = std::make_unique<AppController>(std::move(options));
        QCoro::waitFor(controller->init());
    }

    // One measuring run over every server; each gets a value it did not have.
    void run() {
        controller->coreLogs();  // the engine is made on first use
        engine->defaultPing.value = 40 + (++runs % 2);
        QCoro::waitFor(controller->latency().pingAll(std::string("benchsub0")));
        const auto& measured = controller->list().all().front().servers;
        if (measured.back().ping != zelvan::Ping::measured(engine->defaultPing.value)) {
            abortWith("the run did not measure every server");
        }
    }
};

Fixture& fixture(int n) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& made = fixtures[n];
    if (!made) {
        made = std::make_unique<Fixture>(n);
    }
    return *made;
}

// Aborts when the list is rebuilt during a run, and counts ping updates.
struct ListWatch {
    int structural = 0;
    int pingUpdates = 0;
    explicit ListWatch(HomeRowsModel* model) {
        auto rebuilt = [this] { ++structural; };
        QObject::connect(model, &HomeRowsModel::modelReset, rebuilt);
        QObject::connect(model, &HomeRowsModel::rowsInserted, rebuilt);
        QObject::connect(model, &HomeRowsModel::rowsRemoved, rebuilt);
        QObject::connect(model, &HomeRowsModel::rowsMoved, rebuilt);
        // A result is one row's ping alone; the run's start and end change the spinners.
        QObject::connect(
            model, &HomeRowsModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (roles == QList<int>{HomeRowsModel::PingRole}) {
                    pingUpdates += from == to ? 1 : 1'000'000;
                }
            });
    }
    void check(benchmark::State& bench, int servers) const {
        if (structural != 0) {
            abortWith("a measuring run rebuilt the list (reset, insertion, removal or move)");
        }
        if (pingUpdates != servers * static_cast<int>(bench.iterations())) {
            abortWith("not every result reached its row");
        }
    }
};

void report(benchmark::State& bench, int servers) {
    bench.SetItemsProcessed(bench.iterations() * servers);
    bench.counters["servers"] = servers;
}

void BM_RunControllerOnly(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        f.run();
    }
    report(bench, f.servers);
}

void BM_RunViewModels(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    zelvan::ui::HomeViewModel home(*f.controller);
    zelvan::ui::ConnectionViewModel connection(*f.controller);
    ListWatch watch(home.rows());
    for (auto _ : bench) {
        f.run();
    }
    watch.check(bench, f.servers);
    report(bench, f.servers);
}

void waitFor(QQuickWindow* window, int frames) {
    int seen = 0;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (++seen >= frames) {
            loop.quit();
        }
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    if (seen < frames) {
        abortWith("no frame was drawn within 3 s");
    }
}

void BM_RunWithWindow(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    zelvan::ui::AppState app(*f.controller);
    zelvan::ui::AppState::setInstance(&app);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Zelvan/Ui/Main.qml")));
    QQuickWindow* window = engine.rootObjects().isEmpty()
                               ? nullptr
                               : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        abortWith("the window could not be loaded");
    }
    window->show();
    waitFor(window, 1);
    // The screens load after the first frame; let them and their show animations settle.
    QEventLoop settle;
    QTimer::singleShot(800, &settle, &QEventLoop::quit);
    settle.exec();
    auto* home =
        engine.singletonInstance<zelvan::ui::HomeViewModel*>(qmlTypeId("Zelvan.Ui", 1, 0, "Home"));
    if (home == nullptr || home->rows()->rowCount() != f.servers + 1) {
        abortWith("the home screen does not list every server");
    }
    ListWatch watch(home->rows());
    for (auto _ : bench) {
        f.run();
        waitFor(window, 1);
    }
    watch.check(bench, f.servers);
    report(bench, f.servers);
    zelvan::ui::AppState::setInstance(nullptr);
}

BENCHMARK(BM_RunControllerOnly)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunViewModels)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithWindow)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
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
