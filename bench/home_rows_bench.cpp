// The home list's view-model over n stored servers (5,000 and 50,000) in subscriptions of 100:
// what building the rows costs, and what one change costs while the list is long. Every refresh,
// selection or collapse is such a change, and a refresh of all subscriptions makes two per
// subscription, so its cost must follow the rows that changed rather than the whole list.
//
//   BM_FirstBuild/n      the view-model made over the list: every row built
//   BM_Collapse/n        one subscription collapsed and opened again: 100 rows out and back in
//   BM_Select/n          the selection moved to another subscription's server
//
// A reset of the list aborts the run.
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "sample_links.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "ui/home_view_model.h"

namespace {

using zelvan::AppController;
using zelvan::ui::HomeRowsModel;
using zelvan::ui::HomeViewModel;

[[noreturn]] void abortWith(const char* what) {
    std::fprintf(stderr, "bench_home_rows: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

constexpr int kPerSubscription = 100;

// n servers in subscriptions of 100 behind a started controller; never online, no engine.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    int servers = 0;

    explicit Fixture(int n) : servers(n) {
        std::vector<zelvan::Subscription> list;
        for (int s = 0; s * kPerSubscription < n; ++s) {
            zelvan::Subscription sub;
            sub.id = "benchsub" + std::to_string(s);
            sub.url = "http://127.0.0.1:9/sub/" + std::to_string(s);  // never fetched
            sub.name = "Seller " + std::to_string(s + 1);
            sub.total = 100LL << 30;
            sub.download = 12LL << 30;
            for (int i = 0; i < kPerSubscription && s * kPerSubscription + i < n; ++i) {
                zelvan::ServerItem server("Server " + std::to_string(s) + "-" + std::to_string(i),
                                          zelvan::bench::sampleLink(s, i));
                server.ping = zelvan::Ping::measured(40 + (i * 37) % 300);
                sub.servers.push_back(std::move(server));
            }
            list.push_back(std::move(sub));
        }
        zelvan::SecureStore store(folder.path().toStdString());
        store.writeNow(zelvan::store_keys::kSettings, R"({"language":"en"})");
        store.writeNow(zelvan::store_keys::kOnboarded, "1");
        store.writeNow(zelvan::store_keys::kSubscriptions, zelvan::Subscription::encodeList(list));
        store.writeNow(zelvan::store_keys::kSelected, "benchsub0|0");

        AppController::Options options;
        options.dataFolder = folder.path().toStdString();
        options.backgroundRefresh = false;
        options.pushPolling = false;
        controller = std::make_unique<AppController>(std::move(options));
        QCoro::waitFor(controller->init());
    }

    // A subscription in the middle of the list.
    std::string middle() const {
        return "benchsub" + std::to_string(servers / kPerSubscription / 2);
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

struct NoReset {
    explicit NoReset(HomeRowsModel* model) {
        QObject::connect(model, &HomeRowsModel::modelReset,
                         [] { abortWith("the list was reset"); });
    }
};

void report(benchmark::State& bench, int servers) {
    bench.counters["servers"] = servers;
}

void BM_FirstBuild(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        HomeViewModel home(*f.controller);
        if (home.rows()->rowCount() < f.servers) {
            abortWith("not every server has a row");
        }
    }
    report(bench, f.servers);
}

void BM_Collapse(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    HomeViewModel home(*f.controller);
    NoReset watch(home.rows());
    const int rows = home.rows()->rowCount();
    for (auto _ : bench) {
        f.controller->toggleCollapsed(f.middle());
        f.controller->toggleCollapsed(f.middle());
    }
    if (home.rows()->rowCount() != rows) {
        abortWith("the subscription did not come back");
    }
    report(bench, f.servers);
}

void BM_Select(benchmark::State& bench) {
    Fixture& f = fixture(static_cast<int>(bench.range(0)));
    HomeViewModel home(*f.controller);
    NoReset watch(home.rows());
    int turn = 0;
    for (auto _ : bench) {
        QCoro::waitFor(f.controller->select(++turn % 2 ? f.middle() : "benchsub0", 3));
    }
    report(bench, f.servers);
}

BENCHMARK(BM_FirstBuild)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collapse)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
