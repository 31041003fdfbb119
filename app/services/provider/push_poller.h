#pragma once
// Push messages from the provider platform: asked for once on demand, or waited for in a long
// poll for the poller's whole life. Messages are shown as notifications; commands go to the
// owner, after the highest id seen is stored, so a command that fails is not run again. A message
// that cannot be shown is brought again by the next poll, and holds back no command; the
// messages shown beside it are not shown again. The platform is not trusted to be sensible: an
// answer is read up to kMaxBatch items (the newest), titles up to kMaxTitle characters, and a
// long poll that answers at once waits before it asks again.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "models/push_message.h"
#include "services/provider/notifications.h"
#include "services/provider/provider_platform.h"
#include "services/store/storage.h"

namespace zelvan {

class Latch;

class PushPoller : public QObject {
    Q_OBJECT

public:
    struct Timing {
        // Without the platform's long poll, messages are asked for this often.
        std::chrono::milliseconds pollInterval{300'000};
        // A failed long poll waits this long times the failures in a row before the next, up
        // to retryLimit.
        std::chrono::milliseconds retryStep{5'000};
        std::chrono::milliseconds retryLimit{60'000};
        // A long poll round (asking and handling) that ends sooner waits out the rest before
        // the next one asks.
        std::chrono::milliseconds quickestRound{5'000};
    };
    // The most items of one answer handled; older ones beyond it are passed over.
    static constexpr std::size_t kMaxBatch = 20;
    // The longest title shown, in characters; a longer one is cut.
    static constexpr std::size_t kMaxTitle = 100;
    using CommandRunner = std::function<QCoro::Task<>(PushMessage)>;

    // `platform`, `notifications` and `store` outlive the poller.
    PushPoller(ProviderPlatform& platform, Notifications& notifications, SecureStore& store,
               CommandRunner runCommand, Timing timing);
    ~PushPoller() override;

    // Reads the highest id seen so far from the store.
    QCoro::Task<> load();
    // Asks once for new messages and handles them; failures only reach the debug output.
    QCoro::Task<> pollOnce();
    // The same, returning the user messages it showed; failures are thrown.
    QCoro::Task<std::vector<PushMessage>> poll();
    // Starts the long poll, unless it runs already; it ends with stop() or the poller.
    void start();
    // Ends the long poll at its next step and the work under way with it.
    void stop();

    bool running() const { return running_; }
    std::int64_t lastPushId() const { return lastPushId_; }

private:
    QCoro::Task<> loop();
    // The highest id seen, also by another run that wrote it to the store meanwhile.
    QCoro::Task<std::int64_t> knownPushId();
    // Shows the messages, stores the highest id, runs the commands; returns what it showed.
    QCoro::Task<std::vector<PushMessage>> handle(std::vector<PushMessage> messages);
    // Waits `delay` or until stop(), whichever comes first.
    QCoro::Task<> pause(std::chrono::milliseconds delay);

    ProviderPlatform& platform_;
    Notifications& notifications_;
    SecureStore& store_;
    CommandRunner runCommand_;
    Timing timing_;
    std::int64_t lastPushId_ = 0;
    bool running_ = false;
    bool stopped_ = false;
    // Ids of the commands run, so a batch that comes again runs none of them twice.
    std::set<std::int64_t> ranCommands_;
    // Ids of the messages shown above lastPushId_ (which a message that could not be shown
    // holds back), so a batch that comes again shows none of them twice.
    std::set<std::int64_t> shown_;
    // Released by stop() to end the loop's pause early.
    std::shared_ptr<Latch> wake_;
};

}  // namespace zelvan
