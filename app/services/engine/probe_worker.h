#pragma once
// The timed part of a latency probe: a warm-up GET and a timed GET of the check URL through the
// probe core's HTTP proxy, run on a thread of its own. The application's thread may be busy for
// tens of milliseconds at a time (a list of thousands of servers being rebuilt); a stopwatch read
// there would count that wait as latency. The worker shares nothing: it takes its request by
// value, keeps its own network client and event loop, and hands back only its outcome.

#include <QFuture>
#include <QThread>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvan {

struct ProbeRequest {
    int proxyPort = 0;
    std::string url;
    std::string fallbackUrl;
    std::chrono::steady_clock::time_point deadline;
    // The fallback is tried only when at least this much time is left after a failed warm-up.
    std::chrono::milliseconds fallbackMinRemaining{0};
};

// Why a GET failed, in a form that crosses threads; the engine turns it into its error.
struct ProbeFailure {
    enum class Kind { NoResponse, HttpStatus, Other };
    Kind kind = Kind::Other;
    int status = 0;    // HttpStatus
    std::string text;  // Other
};

struct ProbeOutcome {
    // The timed GET's round trip, when it succeeded.
    std::optional<std::int64_t> elapsedMs;
    // Why the probe failed, when it did.
    std::optional<ProbeFailure> failure;
    // The warm-up's failure on the first URL when the probe went on with the fallback URL.
    std::optional<ProbeFailure> fellBackAfter;
};

class ProbeWorker {
public:
    ProbeWorker();
    // Abandons the exchanges still running; their futures end with a failure.
    ~ProbeWorker();
    ProbeWorker(const ProbeWorker&) = delete;
    ProbeWorker& operator=(const ProbeWorker&) = delete;

    // Runs the exchange on the worker's thread; the future always carries one outcome.
    QFuture<ProbeOutcome> measure(ProbeRequest request);

private:
    QThread thread_;
    // Parent of every exchange, living on the worker's thread.
    QObject* root_;
};

}  // namespace zelvan
