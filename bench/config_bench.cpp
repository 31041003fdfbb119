// Reading a large subscription and building configurations: the work done when a subscription
// of thousands of servers is added or displayed, and at every connect.
#include <benchmark/benchmark.h>

#include "core/config/config_builder.h"
#include "core/describe/server_info.h"
#include "core/subscription/subscription_parser.h"
#include "text/base64.h"

namespace {

// A realistic mix of schemes, transports and securities, as sellers publish them.
std::string linkNumber(int i) {
    const std::string n = std::to_string(i);
    // The remainder picks the kind of link, so 7 gives a trojan one and 10,000 links hold 2,000 of
    // each kind. The number also goes into the host and the name, which keeps the links distinct.
    switch (i % 5) {
        case 0:
            return "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@nl" + n +
                   ".example.com:443?type=tcp&security=reality&pbk=AbCdEfGhIjKlMnOp&sid=0123&"
                   "sni=www.example.org&fp=chrome&flow=xtls-rprx-vision#%F0%9F%87%B3%F0%9F%87%"
                   "B1%20Amsterdam%20" +
                   n + "?serverDescription=RmFzdCBhbmQgc3RhYmxl";
        case 1:
            return "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@de" + n +
                   ".example.com:443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example.com&"
                   "security=tls&sni=cdn.example.com&fp=chrome&alpn=h2%2Chttp%2F1.1#Frankfurt%20" +
                   n;
        case 2:
            return "trojan://secret-password-" + n + "@fi" + n +
                   ".example.com:443?type=grpc&serviceName=grpc&security=tls&sni=fi.example.com#"
                   "Helsinki%20" +
                   n;
        case 3:
            // The user part is method and password in base64. It is encoded for each link because
            // the password contains the number.
            return "ss://" + zelvan::base64::encode("chacha20-ietf-poly1305:password" + n) + "@us" +
                   n + ".example.com:8388#New%20York%20" + n;
        default:
            return "hysteria2://auth-" + n + "@jp" + n +
                   ".example.com:443?sni=jp.example.com&obfs=none#Tokyo%20" + n;
    }
}

std::string subscriptionBody(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += linkNumber(i) + "\n";
    }
    // The whole list, one link per line, is encoded once more, so decoding it is part of what the
    // parsing benchmark times.
    return zelvan::base64::encode(body);
}

void BM_ParseAndLabel10000(benchmark::State& state) {
    // Built outside the loop, so making the links is not timed.
    const std::string body = subscriptionBody(10000);
    for (auto _ : state) {
        // Parsed anew in every pass, so label() is given freshly made items each time.
        std::vector<zelvan::ServerItem> servers = zelvan::SubscriptionParser::parse(body);
        for (const zelvan::ServerItem& server : servers) {
            benchmark::DoNotOptimize(zelvan::ServerInfo::label(server));
        }
        // Dropped links would mean less work and a better time, so a short result is reported as
        // an error instead of a measurement.
        if (servers.size() != 10000) {
            state.SkipWithError("not every link was read");
        }
    }
}
BENCHMARK(BM_ParseAndLabel10000)->Unit(benchmark::kMillisecond);

// The labels of 100,000 servers, as zelvan-cli list prints them: every label made anew (a label
// is kept in memory only, so each run of the command makes them all).
void BM_Labels100000(benchmark::State& state) {
    // Filled before the timed loop: only making the labels is measured, not building the links or
    // the items.
    std::vector<zelvan::ServerItem> servers;
    servers.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        servers.emplace_back("s", linkNumber(i));
    }
    for (auto _ : state) {
        for (const zelvan::ServerItem& server : servers) {
            // The result is otherwise unused; this keeps the compiler from removing the work that
            // makes it.
            benchmark::DoNotOptimize(zelvan::ServerInfo::labelOf(server));
        }
    }
}
BENCHMARK(BM_Labels100000)->Unit(benchmark::kMillisecond);

void BM_TunnelConfigPerServer(benchmark::State& state) {
    std::vector<zelvan::ServerItem> servers;
    for (int i = 0; i < 100; ++i) {
        servers.emplace_back("s", linkNumber(i));
    }
    zelvan::AppSettings settings;
    settings.blockAds = true;
    settings.directTm = true;
    // Three spellings, one per line: a plain domain, a wildcard and a full URL with a path.
    settings.directDomains = "example.ru\n*.yandex.ru\nhttps://vk.com/feed";
    settings.fragment = true;
    // Carries on from pass to pass: the first takes server 0, the hundredth server 99, the next
    // server 0 again. The time is thus an average over the five kinds of link.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zelvan::ConfigBuilder::forWindowsTun(servers[i++ % servers.size()], 10085, settings));
    }
}
// One pass builds one configuration, so this is the time for a single server, while the benchmarks
// above report a whole list.
BENCHMARK(BM_TunnelConfigPerServer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
