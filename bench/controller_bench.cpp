// Adding and refreshing a subscription of thousands of servers through the controller: the
// download from a server on loopback, reading the body, building the record and storing the
// whole list.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include "services/controller/app_controller.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "text/base64.h"

namespace {

using zelvan::AppController;
using zelvan::testing::HttpResponse;
using zelvan::testing::LocalHttpServer;
using zelvan::testing::runTask;

// Both benchmarks feed generated share links through a loopback server into a real controller and
// time its updates. The links are joined into one encoded body, which the server's handler returns
// for each request. The add benchmark gives every iteration a new folder and controller, while the
// refresh benchmark keeps one controller and alternates what the server answers. The count below
// sizes the bodies, checks the stored list and is reported as a counter.
constexpr int kServers = 5000;

// A realistic mix of schemes and transports, as sellers publish them.
std::string linkNumber(int i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
        case 0:
            return "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@nl" + n +
                   ".example.com:443?type=tcp&security=reality&pbk=AbCdEfGhIjKlMnOp&sid=0123&"
                   "sni=www.example.org&fp=chrome&flow=xtls-rprx-vision#%F0%9F%87%B3%F0%9F%87%"
                   "B1%20Amsterdam%20" +
                   n + "?serverDescription=RmFzdCBhbmQgc3RhYmxl";
        case 1:
            return "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@de" + n +
                   ".example.com:443?type=ws&path=%2Fws&host=cdn.example.com&security=tls&"
                   "sni=cdn.example.com#Frankfurt%20" +
                   n;
        case 2:
            return "trojan://secret-password-" + n + "@fi" + n +
                   ".example.com:443?type=grpc&serviceName=grpc&security=tls#Helsinki%20" + n;
        // Remainder 3, so i = 3 encodes "chacha20-ietf-poly1305:password3" as the user part of the
        // link.
        default:
            return "ss://" + zelvan::base64::encode("chacha20-ietf-poly1305:password" + n) + "@us" +
                   n + ".example.com:8388#New%20York%20" + n;
    }
}

// The salt shifts the numbering without changing the count: 5000 links with salt 7 run from 7 to
// 5006, so 4993 of them also occur with salt 0, each 7 places later there.
std::string subscriptionBody(int count, int salt) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += linkNumber(i + salt) + "\n";
    }
    return zelvan::base64::encode(body);
}

// The folder must outlive the returned controller, which has already finished its init.
std::unique_ptr<AppController> makeController(const QString& folder) {
    AppController::Options options;
    options.dataFolder = folder.toStdString();
    options.deviceOs = "linux";
    options.deviceFacts = [] { return zelvan::DeviceFacts{"Bench", "1", "1", "host"}; };
    options.backgroundRefresh = false;
    // Requests go straight to the loopback server, whatever proxy the application has set.
    options.subscriptionOptions.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    auto controller = std::make_unique<AppController>(std::move(options));
    runTask(controller->init());
    return controller;
}

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB. It is the peak of the whole process
    // and never falls, so a later benchmark also reports what an earlier one reached.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["servers"] = kServers;
}

void BM_AddSubscription5000(benchmark::State& state) {
    const std::string body = subscriptionBody(kServers, 0);
    LocalHttpServer server([&](const auto&) { return HttpResponse::ok(body); });
    for (auto _ : state) {
        // Setup stays out of the measured time. The folder is declared before the controller so
        // that it is destroyed after it.
        state.PauseTiming();
        QTemporaryDir folder;
        std::unique_ptr<AppController> controller = makeController(folder.path());
        state.ResumeTiming();
        const bool added = runTask(controller->updates().addSubscriptionUrl(server.url("/sub"))).ok;
        // The list is read only if the add succeeded, so at(0) is not reached after a failure. The
        // size check also catches links that were dropped.
        if (!added || controller->list().all().at(0).servers.size() != kServers) {
            state.SkipWithError("the subscription was not added");
            break;
        }
    }
    reportPeakMemory(state);
}

void BM_RefreshSubscription5000(benchmark::State& state) {
    // Two bodies in turn, so every refresh replaces the servers and carries values over.
    const std::string bodies[] = {subscriptionBody(kServers, 0), subscriptionBody(kServers, 7)};
    int turn = 0;
    // With turn still 0, the first add gets bodies[0]. Each iteration increments turn before
    // refreshing, so the first refresh gets bodies[1], the second bodies[0].
    LocalHttpServer server([&](const auto&) { return HttpResponse::ok(bodies[turn % 2]); });
    QTemporaryDir folder;
    std::unique_ptr<AppController> controller = makeController(folder.path());
    if (!runTask(controller->updates().addSubscriptionUrl(server.url("/sub"))).ok) {
        state.SkipWithError("the subscription was not added");
        return;
    }
    // Read once and used for every refresh, so the subscription must keep its id when its servers
    // are replaced.
    const std::string id = controller->list().all().at(0).id;
    for (auto _ : state) {
        ++turn;
        if (!runTask(controller->updates().refresh(id)).ok) {
            state.SkipWithError("the refresh failed");
            break;
        }
    }
    reportPeakMemory(state);
}

BENCHMARK(BM_AddSubscription5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshSubscription5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; anything left over ends the program
    // before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
