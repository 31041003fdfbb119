#pragma once
// Measuring servers' latency through the servers themselves: runs per subscription, each with a
// generation so a cancelled or superseded run writes nothing, over a shared gate of probe slots
// (each probe runs a core process), each probe within a time limit.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/semaphore.h"
#include "models/subscription.h"
#include "services/engine/vpn_engine.h"

namespace zelvan {

class LatencyScheduler : public QObject {
    Q_OBJECT

public:
    // Probes running at once over all measurement runs.
    static constexpr int kSlots = 6;
    // A latency probe that has not answered by then counts as failed.
    static constexpr std::chrono::milliseconds kProbeLimit{7'000};

    // What the scheduler reads and changes of the controller's state.
    struct Access {
        // The engine; null when there is none (nothing is measured then).
        std::function<VpnEngine*()> engine;
        // The engine when it has been made, to stop its probes; null otherwise.
        std::function<VpnEngine*()> engineIfMade;
        // A subscription by id; null when there is none (any more).
        std::function<Subscription*(const std::string&)> find;
        // The subscriptions measured when none is named.
        std::function<std::vector<std::string>()> defaultTargets;
        // Stores the measured values.
        std::function<QCoro::Task<>()> save;
    };

    LatencyScheduler(Access access, std::chrono::milliseconds probeLimit,
                     QObject* parent = nullptr);

    // Subscriptions whose servers are being measured.
    const std::set<std::string>& pingingIds() const { return pingingIds_; }
    bool pinging() const { return !pingingIds_.empty(); }

    // Measures one subscription's servers, or those of the default targets. A new run of a
    // subscription supersedes its running one. The values are stored at the end.
    QCoro::Task<> pingAll(std::optional<std::string> subscriptionId = std::nullopt);
    // Cancels one subscription's run, or every run; values measured so far stay.
    void cancelPing(std::optional<std::string> subscriptionId = std::nullopt);

signals:
    // A run started or ended: pingingIds changed, and its servers are being measured (or no
    // longer).
    void runsChanged();
    // One probe result: the server at `index` of that subscription has a new value.
    void resultArrived(const std::string& subscriptionId, int index);

private:
    QCoro::Task<> runSubscription(std::string subscriptionId, std::int64_t generation);
    QCoro::Task<> probe(std::string subscriptionId, std::int64_t generation, std::size_t index,
                        ServerItem server);
    // The engine's latency for `server`: no answer past the limit, a probe error when the
    // probe raised one.
    QCoro::Task<Ping> measure(ServerItem server);
    std::int64_t generationOf(const std::string& subscriptionId) const;

    Access access_;
    std::chrono::milliseconds probeLimit_;
    Semaphore slots_{kSlots};
    std::set<std::string> pingingIds_;
    std::map<std::string, std::int64_t> generations_;
};

}  // namespace zelvan
