// The home list's view-model over n stored servers (5,000 and 50,000) in subscriptions of 100:
// what building the rows costs, and what one change costs while the list is long. Every refresh,
// selection or collapse is such a change, and a refresh of all subscriptions makes two per
// subscription, so its cost must follow the rows that changed rather than the whole list.
//
//   BM_FirstBuild/n      the view-model made over the list: every row built
//   BM_Collapse/n        one subscription collapsed and opened again: 100 rows out and back in
//   BM_Select/n          the selection moved to another subscription's server
//   BM_RefreshAll/n      a refresh of every subscription from a server on loopback, the bodies
//                        unchanged: the thread CPU the view-model spends on the refresh's
//                        notifications (its own time, not the downloads'); per_subscription is
//                        that time divided by the subscriptions refreshed
//
// A reset of the list aborts the run.
#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "sample_links.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/local_http_server.h"
#include "ui/home_view_model.h"

namespace {

using zelvan::AppController;
using zelvan::testing::HttpResponse;
using zelvan::testing::LocalHttpServer;
using zelvan::ui::HomeRowsModel;
using zelvan::ui::HomeViewModel;

[[noreturn]] void abortWith(const char* what) {
    std::fprintf(stderr, "bench_home_rows: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

constexpr int kPerSubscription = 100;

// Subscription s's body on the server of a refresh: its servers as share links.
std::string subscriptionBody(int s) {
    std::string body;
    for (int i = 0; i < kPerSubscription; ++i) {
        body += zelvan::bench::sampleLink(s, i) + "\n";
    }
    return body;
}

// n servers in subscriptions of 100 behind a started controller; no engine. Their URLs lead
// under `urlBase` ("<urlBase><s>"); the default is a closed port, never asked.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller;
    int servers = 0;

    explicit Fixture(int n, const std::string& urlBase = "http://127.0.0.1:9/sub/") : servers(n) {
        std::vector<zelvan::Subscription> list;
        for (int s = 0; s * kPerSubscription < n; ++s) {
            zelvan::Subscription sub;
            sub.id = "benchsub" + std::to_string(s);
            sub.url = urlBase + std::to_string(s);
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
        options.subscriptionOptions.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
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

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_RefreshAll(benchmark::State& bench) {
    const int n = static_cast<int>(bench.range(0));
    LocalHttpServer server([](const zelvan::testing::HttpRequest& request) {
        const std::string prefix = "/sub/";
        return HttpResponse::ok(subscriptionBody(std::stoi(request.target.substr(prefix.size()))));
    });
    Fixture f(n, server.url("/sub/"));
    // Slots run in the order they were connected: the view-model's own handling of each
    // notification lies between these two.
    double started = 0;
    double spent = 0;
    QObject::connect(f.controller.get(), &AppController::changed,
                     [&] { started = threadSeconds(); });
    HomeViewModel home(*f.controller);
    QObject::connect(f.controller.get(), &AppController::changed,
                     [&] { spent += threadSeconds() - started; });
    NoReset watch(home.rows());
    // The first refresh takes the servers' names from their links; the runs measured change
    // nothing, as most refreshes.
    QCoro::waitFor(f.controller->updates().refreshAll());
    const int subscriptions = static_cast<int>(f.controller->list().all().size());
    for (auto _ : bench) {
        spent = 0;
        QCoro::waitFor(f.controller->updates().refreshAll());
        bench.SetIterationTime(spent);
    }
    if (home.rows()->rowCount() != n + subscriptions) {
        abortWith("a subscription lost its rows");
    }
    report(bench, n);
    bench.counters["per_subscription"] = benchmark::Counter(
        static_cast<double>(subscriptions),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FirstBuild)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collapse)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAll)
    ->Arg(5'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
