/*
 * Runs latency probes for the servers of one or more subscriptions and writes the results into
 * those subscriptions. pingAll() marks the servers as measuring and starts a runSubscription() per
 * subscription, which starts a probe() per server; the probes of all runs queue for the same
 * slots. cancelPing() or a newer run raises a subscription's generation number, and older probes
 * that see a different number write nothing. The values are saved once the runs have ended.
 */
#include "services/controller/latency_scheduler.h"

#include <QPointer>

#include "async/diagnostics.h"
#include "async/time_limit.h"
#include "core/errors.h"

namespace zelvan {
namespace {

// An index alone does not find a server again, as the list may have changed during its probe, so
// the contents are compared too.
bool sameServer(const ServerItem& a, const ServerItem& b) {
    return a.name == b.name && a.link == b.link && a.json == b.json;
}

// Servers a run did not reach are not measured after all.
void endMeasuring(Subscription* subscription) {
    if (subscription == nullptr) {
        return;
    }
    for (ServerItem& server : subscription->servers) {
        if (server.ping.state() == Ping::State::Measuring) {
            server.ping = Ping();
        }
    }
}

}  // namespace

LatencyScheduler::LatencyScheduler(Access access, std::chrono::milliseconds probeLimit,
                                   QObject* parent)
    : QObject(parent), access_(std::move(access)), probeLimit_(probeLimit) {}

QCoro::Task<> LatencyScheduler::pingAll(std::optional<std::string> subscriptionId) {
    QPointer<LatencyScheduler> self(this);
    if (access_.engine() == nullptr) {
        // Nothing to measure with: the values stay as they are rather than turning into
        // errors.
        co_return;
    }
    std::vector<std::string> targets =
        subscriptionId ? std::vector<std::string>{*subscriptionId} : access_.defaultTargets();
    std::erase_if(targets, [&](const std::string& id) {
        const Subscription* sub = access_.find(id);
        return sub == nullptr || sub->servers.empty();
    });
    if (targets.empty()) {
        co_return;
    }

    std::vector<std::int64_t> generations;
    for (const std::string& id : targets) {
        // The first run gets 1, since a new map entry starts at 0. If run 1 is still going when
        // run 2 begins, its probes compare 1 with 2 and drop out.
        generations.push_back(++generations_[id]);
        pingingIds_.insert(id);
        // find() needs no null check here: erase_if dropped the unknown ids, and nothing has been
        // awaited since.
        for (ServerItem& server : access_.find(id)->servers) {
            server.ping = Ping::measuring();
        }
    }
    emit runsChanged();

    std::vector<QCoro::Task<>> runs;
    runs.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A QCoro task starts running when it is created, so the runs overlap; the loop below only
        // waits for their ends.
        runs.push_back(runSubscription(targets[i], generations[i]));
    }
    for (QCoro::Task<>& run : runs) {
        co_await std::move(run);
    }
    if (!self) {
        co_return;
    }
    co_await access_.save();
}

QCoro::Task<> LatencyScheduler::runSubscription(std::string subscriptionId,
                                                std::int64_t generation) {
    QPointer<LatencyScheduler> self(this);
    // A copy: probes that finish at once write into the list while it is being walked.
    std::vector<ServerItem> servers;
    if (const Subscription* sub = access_.find(subscriptionId)) {
        servers = sub->servers;
    }
    // Every probe asks for its slot as it starts, so slots go out in list order.
    std::vector<QCoro::Task<>> probes;
    probes.reserve(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        probes.push_back(probe(subscriptionId, generation, i, std::move(servers[i])));
    }
    for (QCoro::Task<>& running : probes) {
        co_await std::move(running);
    }
    if (!self) {
        co_return;
    }
    // A superseded run leaves the id alone, as it now belongs to the newer run.
    if (generationOf(subscriptionId) == generation) {
        pingingIds_.erase(subscriptionId);
        endMeasuring(access_.find(subscriptionId));
        emit runsChanged();
    }
}

QCoro::Task<> LatencyScheduler::probe(std::string subscriptionId, std::int64_t generation,
                                      std::size_t index, ServerItem server) {
    QPointer<LatencyScheduler> self(this);
    // With 10 servers and all 6 slots free, the first 6 probes go ahead and the other 4 wait here.
    co_await slots_.acquire();
    if (!self) {
        co_return;  // the gate went with the scheduler
    }
    // A cancelled or superseded run passes its slot on without probing.
    if (generationOf(subscriptionId) == generation) {
        const Ping value = co_await measure(server);
        if (!self) {
            co_return;
        }
        Subscription* sub = access_.find(subscriptionId);
        // Everything is looked up again after the wait: the run may be cancelled, the subscription
        // gone, or its list shorter or reordered.
        if (generationOf(subscriptionId) == generation && sub != nullptr &&
            index < sub->servers.size() && sameServer(sub->servers[index], server)) {
            sub->servers[index].ping = value;
            emit resultArrived(subscriptionId, static_cast<int>(index));
        }
    }
    // measure() turns exceptions into values, so a probe whose engine call throws still gets here
    // and gives its slot back.
    slots_.release();
}

QCoro::Task<Ping> LatencyScheduler::measure(ServerItem server) {
    try {
        VpnEngine* engine = access_.engine();
        if (engine == nullptr) {
            co_return Ping::probeError();
        }
        const std::optional<std::int64_t> value =
            co_await withinLimit(engine->ping(std::move(server)), probeLimit_);
        // The engine's own failures are -1, as is the time limit passing.
        co_return value ? Ping::measured(*value) : Ping::noAnswer();
    } catch (...) {
        debugLine("ping: " + errorText(std::current_exception()));
        co_return Ping::probeError();
    }
}

std::int64_t LatencyScheduler::generationOf(const std::string& subscriptionId) const {
    auto found = generations_.find(subscriptionId);
    return found != generations_.end() ? found->second : 0;
}

void LatencyScheduler::cancelPing(std::optional<std::string> subscriptionId) {
    const std::vector<std::string> ids =
        subscriptionId ? std::vector<std::string>{*subscriptionId}
                       : std::vector<std::string>(pingingIds_.begin(), pingingIds_.end());
    bool removed = false;
    for (const std::string& id : ids) {
        // Raising the number is what cancels: waiting probes skip measuring, and running ones
        // discard their value.
        ++generations_[id];
        if (pingingIds_.erase(id) > 0) {
            endMeasuring(access_.find(id));
            removed = true;
        }
    }
    // cancelPings() takes no id and would hit other subscriptions' probes too, so it waits until
    // no run is listed. engineIfMade() avoids building an engine just to cancel.
    if (pingingIds_.empty()) {
        if (VpnEngine* engine = access_.engineIfMade()) {
            engine->cancelPings();
        }
    }
    if (removed) {
        emit runsChanged();
    }
}

}  // namespace zelvan
