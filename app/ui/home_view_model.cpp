/*
 * Turns the controller's state into the home screen's properties and rows, and passes the screen's
 * requests back to it. A change notification runs sync, which rebuilds the rows only when the
 * content revision or the language differs; the expiry timer calls rebuildRows directly, since
 * passing time changes neither. `built_` remembers what each subscription's rows were made from,
 * so unchanged ones go to the model as blocks without rows. A latency result bypasses the rebuild
 * and goes straight to one row.
 */
#include "ui/home_view_model.h"

#include <QJSEngine>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "async/detach.h"
#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

// The longest single wait of the expiry timer; a later expiry is looked for again then.
constexpr std::chrono::milliseconds kLongestExpiryWait = std::chrono::hours(24);

}  // namespace

HomeViewModel::HomeViewModel(AppController& controller, QObject* parent)
    : QObject(parent), controller_(controller), rows_(this) {
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &HomeViewModel::rebuildRows);
    connect(&controller_, &AppController::changed, this, &HomeViewModel::sync);
    connect(&controller_.latency(), &LatencyScheduler::resultArrived, this,
            &HomeViewModel::serverPingChanged);
    sync();
}

HomeViewModel* HomeViewModel::create(QQmlEngine*, QJSEngine*) {
    return new HomeViewModel(singletonController());
}

void HomeViewModel::sync() {
    const AppController& c = controller_;
    if (assign(subscriptionCount_, static_cast<int>(c.list().all().size()))) {
        emit subscriptionCountChanged();
    }
    if (assign(pinging_, c.latency().pinging())) {
        emit pingingChanged();
    }
    if (assign(showCatalog_, c.list().showCatalog())) {
        emit showCatalogChanged();
    }
    updateBusy();
    const RowsSource source{c.contentRevision(), Lang::code()};
    // An empty `rowsSource_` differs from any value, so the constructor's call builds the first
    // rows.
    if (rowsSource_ != source) {
        // Every text of every row is in the language.
        const bool retranslate = rowsSource_ && rowsSource_->language != source.language;
        if (retranslate) {
            // Entries made afresh hold revision 0, which no list revision equals, so each
            // subscription's rows are built again though its own revision stood still.
            built_.clear();
        }
        rowsSource_ = source;
        rebuildRows();
        if (retranslate) {
            rows_.remakeTexts();
        }
    }
}

void HomeViewModel::updateBusy() {
    const bool busy = refreshingAll_ || !controller_.latency().pingingIds().empty() ||
                      !controller_.updates().refreshingIds().empty();
    if (assign(busy_, busy)) {
        emit busyChanged();
    }
}

void HomeViewModel::rebuildRows() {
    const DateTime now = DateTime::now();
    const SubscriptionList& list = controller_.list();
    const std::vector<Subscription>& subs = list.all();
    // Looked up once: not null while there are subscriptions to walk.
    const Subscription* selected = list.selected();
    std::vector<HomeRowsModel::Block> blocks;
    blocks.reserve(subs.size());
    // Updated in place: a notification that changes one subscription allocates nothing for the
    // others.
    ++pass_;
    std::size_t distinct = 0;
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const Subscription& sub = subs[s];
        const RowsState state =
            rowsState(controller_, sub, static_cast<int>(s), now, sub.id == selected->id);
        HomeRowsModel::Block& block = blocks.emplace_back();
        block.subId = QString::fromStdString(sub.id);
        // A new id gets an entry with revision 0 and pass 0; `pass_` is at least 1 here, so the id
        // counts neither as a repeat nor as unchanged.
        Built& last = built_[sub.id];
        if (last.pass == pass_) {
            // A repeated id (which the controller does not make) gets rows of its own each time.
            block.rows = subscriptionRows(std::make_shared<const Subscription>(sub), state);
            continue;
        }
        ++distinct;
        last.pass = pass_;
        const std::uint64_t revision = list.revision(s);
        if (last.revision == revision && last.state == state) {
            continue;
        }
        block.rows = subscriptionRows(std::make_shared<const Subscription>(sub), state);
        last.revision = revision;
        last.state = state;
    }
    // Each id met in this pass has an entry, so a larger map holds subscriptions that are gone:
    // with three entries and two distinct ids, the one with an older pass is erased.
    if (built_.size() > distinct) {
        std::erase_if(built_, [&](const auto& entry) { return entry.second.pass != pass_; });
    }
    rows_.updateBlocks(std::move(blocks));

    std::optional<std::int64_t> next;
    for (const Subscription& sub : controller_.list().all()) {
        // Expiries already past are left out, or the timer would keep firing for them.
        if (sub.expiresAt && *sub.expiresAt > now) {
            next =
                std::min(next.value_or(sub.expiresAt->epochMicros()), sub.expiresAt->epochMicros());
        }
    }
    if (!next) {
        expiry_.stop();
        return;
    }
    // The cast rounds down, so a millisecond is added: 2500 µs left gives 2 + 1 = 3 ms, not a wait
    // that ends short of the expiry. Should the timer still fire early, the rebuild works out the
    // rest of the wait.
    const std::chrono::milliseconds wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::microseconds(*next - now.epochMicros())) +
        std::chrono::milliseconds(1);
    expiry_.start(std::min(wait, kLongestExpiryWait));
}

// The result may name a subscription or server that has since gone, so both are looked up again;
// with three servers, index 3 is dropped. The ping is read from the list, which must hold it
// before the signal arrives.
void HomeViewModel::serverPingChanged(const std::string& subId, int index) {
    const Subscription* sub = controller_.list().find(subId);
    if (sub == nullptr || index < 0 || static_cast<std::size_t>(index) >= sub->servers.size()) {
        return;
    }
    rows_.setPing(QString::fromStdString(subId), index,
                  sub->servers[static_cast<std::size_t>(index)].ping);
}

int HomeViewModel::selectedRow() const {
    const Subscription* sub = controller_.list().selected();
    return sub != nullptr ? rows_.serverRow(QString::fromStdString(sub->id),
                                            controller_.list().selectedIndex())
                          : -1;
}

void HomeViewModel::select(const QString& subId, int index) {
    detach(controller_.select(subId.toStdString(), index), "select: ");
}

void HomeViewModel::pingAll(const QString& subId) {
    detach(controller_.latency().pingAll(optionalId(subId)), "ping: ");
}

void HomeViewModel::cancelPing(const QString& subId) {
    controller_.latency().cancelPing(optionalId(subId));
}

void HomeViewModel::refresh(const QString& subId) {
    reportOutcome(this, controller_.updates().refresh(subId.toStdString()), "refresh: ");
}

void HomeViewModel::refreshAll() {
    if (refreshingAll_) {
        return;
    }
    // Set before the coroutine starts: a QCoro task runs at once up to its first suspension, so
    // `finished` may already have cleared the flag when the call returns. Set afterwards, it would
    // stay true and block later refreshes.
    refreshingAll_ = true;
    emit refreshingAllChanged();
    updateBusy();
    detach(runRefreshAll(), "refresh: ");
}

QCoro::Task<> HomeViewModel::runRefreshAll() {
    // The view model may be destroyed while the refresh is awaited, so after that point its
    // members are reached only through this pointer. `finished` runs on failure too, before the
    // exception goes on to the caller.
    QPointer<HomeViewModel> self(this);
    auto finished = [self] {
        if (self) {
            self->refreshingAll_ = false;
            emit self->refreshingAllChanged();
            self->updateBusy();
        }
    };
    try {
        co_await controller_.updates().refreshAll();
    } catch (...) {
        finished();
        throw;
    }
    finished();
}

void HomeViewModel::toggleCollapsed(const QString& subId) {
    controller_.toggleCollapsed(subId.toStdString());
}

void HomeViewModel::removeSubscription(const QString& subId) {
    detach(controller_.removeSubscription(subId.toStdString()), "remove: ");
}

}  // namespace zelvan::ui
