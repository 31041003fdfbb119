// Writing and reading the stored subscription list: 1,000 subscriptions of 50 servers each.
#include <benchmark/benchmark.h>

#include "models/subscription.h"

namespace {

// Times the two directions of the list codec on one synthetic list, built before the timed loops
// so that only encoding or decoding is measured. Values depend on the loop indices alone, so both
// benchmarks and repeated runs work on equal data.
std::vector<zelvan::Subscription> makeList() {
    std::vector<zelvan::Subscription> list;
    for (int s = 0; s < 1000; ++s) {
        zelvan::Subscription sub;
        sub.id = "sub-" + std::to_string(s);
        sub.url = "https://example.com/sub/" + std::to_string(s) + "?token=abcdef0123456789";
        sub.name = "Subscription " + std::to_string(s);
        sub.expiresAt = zelvan::DateTime::fromEpochSeconds(1767225600 + s);
        sub.updatedAt = zelvan::DateTime::fromEpochSeconds(1764547200 + s);
        sub.upload = 123456789;
        sub.download = 987654321;
        // 100 x 2^30, which does not fit in 32 bits.
        sub.total = 107374182400;
        sub.announce = "Скидка 20% до конца месяца";
        for (int i = 0; i < 50; ++i) {
            zelvan::ServerItem server;
            server.name = "🇳🇱 Amsterdam " + std::to_string(i);
            // Only i varies here, so the same 50 links recur in every subscription.
            server.link = "vless://5f0c3b1e-8d2a-4c1b-9f4e-2a7d6c8b9e0f@nl" + std::to_string(i) +
                          ".example.com:443?type=tcp&security=reality&pbk=AbCdEf&sid=0123&sni="
                          "www.example.org&fp=chrome&flow=xtls-rprx-vision#Amsterdam";
            server.description = "Fast and stable";
            server.ping = zelvan::Ping::measured(40 + i);
            sub.servers.push_back(std::move(server));
        }
        list.push_back(std::move(sub));
    }
    return list;
}

void BM_EncodeList(benchmark::State& state) {
    const std::vector<zelvan::Subscription> list = makeList();
    // Declared outside the loop because the counters below need the size after the last pass.
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = zelvan::Subscription::encodeList(list);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // A total over all passes, which the library divides by the time to give a rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeList)->Unit(benchmark::kMillisecond);

void BM_DecodeList(benchmark::State& state) {
    const std::string text = zelvan::Subscription::encodeList(makeList());
    for (auto _ : state) {
        // The list is destroyed at the end of each pass, so the time includes freeing its 50,000
        // servers.
        std::vector<zelvan::Subscription> list = zelvan::Subscription::decodeList(text);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeList)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
