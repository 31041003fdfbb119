/*
 * Turns pasted text into listed servers or subscriptions, and downloads listed subscriptions
 * again. The text is classified first, then a locked link, a URL or bare keys each take their own
 * path; a URL already in the list becomes a refresh instead. The operations are coroutines over
 * one shared list, so at a wait the list may change and this object may be deleted. Those that
 * touch members after a wait therefore hold a QPointer to themselves, and copy out the ids and
 * counts they need later. refreshingIds_ keeps a second refresh of the same subscription from
 * starting while one runs.
 */
#include "services/controller/subscription_updates.h"

#include <sodium.h>

#include <QPointer>
#include <stdexcept>

#include "async/detach.h"
#include "async/diagnostics.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_changes.h"
#include "text/text.h"

namespace zelvan {

SubscriptionUpdates::SubscriptionUpdates(Access access, QObject* parent)
    : QObject(parent), access_(std::move(access)) {}

// Throws while the service has not been made yet. Both callers ask inside a try block, so the
// error ends up in the outcome's text.
SubscriptionService& SubscriptionUpdates::downloads() {
    SubscriptionService* service = access_.downloads();
    if (service == nullptr) {
        throw std::logic_error("the controller is not initialised");
    }
    return *service;
}

std::string SubscriptionUpdates::newId() {
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, hence the test for >= 0. The static runs it once, so a failure holds for the rest
    // of the run.
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady) {
        throw std::runtime_error("the secure random source is not available");
    }
    static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id(12, '0');
    for (char& c : id) {
        // randombytes_uniform(36) gives 0 to 35 without the bias of a plain modulo, so each
        // character is equally likely. That makes 36^12, about 4.7e18, possible ids, which is what
        // keeps a clash unlikely.
        c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    }
    return id;
}

QCoro::Task<Outcome> SubscriptionUpdates::addFromText(std::string input) {
    PastedText pasted = classifyPastedText(input);
    switch (pasted.kind) {
        case PastedText::Kind::Blank:
            co_return Outcome::failed("");
        case PastedText::Kind::LockedLink:
            co_return co_await addLockedLink(std::move(pasted.value));
        case PastedText::Kind::SubscriptionUrl:
            co_return co_await addSubscriptionUrl(std::move(pasted.value));
        case PastedText::Kind::Servers:
            // The number of unreadable keys goes along, so a partly readable paste still adds what
            // it can and the message tells how many were left out.
            co_return co_await addLocalServers(std::move(pasted.servers), pasted.unreadable);
        case PastedText::Kind::UnreadableKey:
            co_return Outcome::failed(
                zelvan::tr("Не удалось прочитать ключ: ", "Could not read the key: ") +
                pasted.value);
        case PastedText::Kind::UnreadableJson:
            co_return Outcome::failed(
                zelvan::tr("Не удалось прочитать JSON: нужен конфиг Xray с «outbounds»",
                           "Could not read the JSON: an Xray config with \"outbounds\" is needed"));
        case PastedText::Kind::TooDeep:
            co_return Outcome::failed(
                zelvan::tr("Слишком много вложенных ссылок", "Too many links inside each other"));
        case PastedText::Kind::TooLarge:
            co_return Outcome::failed(zelvan::tr("Текст слишком длинный (больше 8 МБ)",
                                                 "The text is too long (over 8 MB)"));
        case PastedText::Kind::NotALink:
            break;
    }
    co_return Outcome::failed(zelvan::tr("Это не ссылка на VPN", "This is not a VPN link"));
}

QCoro::Task<Outcome> SubscriptionUpdates::addFromClipboard() {
    // Calling an empty std::function throws, so it is tested first; a missing clipboard then ends
    // in the same message as an empty one.
    std::string pasted = text::trim(access_.clipboardText ? access_.clipboardText() : "");
    if (pasted.empty()) {
        co_return Outcome::failed(zelvan::tr("Буфер обмена пуст", "The clipboard is empty"));
    }
    co_return co_await addFromText(std::move(pasted));
}

// The platform exchanges the code for a URL, and the rest is an ordinary addition marked as
// locked. Errors of either step, a missing platform included, become the outcome's text.
QCoro::Task<Outcome> SubscriptionUpdates::addLockedLink(std::string code) {
    QPointer<SubscriptionUpdates> self(this);
    access_.changed();
    Outcome outcome;
    try {
        ProviderPlatform* platform = access_.platform();
        if (platform == nullptr) {
            throw ApiException(platformMissingText());
        }
        std::string url = co_await platform->activateLink(std::move(code));
        if (!self) {
            co_return Outcome::failed("");
        }
        outcome = co_await addSubscriptionUrl(std::move(url), true);
    } catch (...) {
        outcome = Outcome::failed(errorText(std::current_exception()));
    }
    // The object may also have gone during the addition; the outcome is a local and can be
    // returned regardless.
    if (self) {
        access_.changed();
    }
    co_return outcome;
}

// Downloads, attaches the provider's metadata, then lists and stores the subscription. Nothing new
// enters the list until the first two waits are over, so a failed download leaves the list and the
// selection as they were.
QCoro::Task<Outcome> SubscriptionUpdates::addSubscriptionUrl(std::string url, bool lockedLink) {
    QPointer<SubscriptionUpdates> self(this);
    if (const Subscription* existing = access_.list.findByUrl(url)) {
        access_.list.selectSubscription(existing->id);
        const std::string id = existing->id;
        co_return co_await refresh(id);
    }
    access_.changed();

    std::optional<std::string> alreadyAdded;
    std::exception_ptr failure;
    bool saving = false;  // the download is done: a failure from here on is the store's
    std::string id;
    Outcome added;
    try {
        SubscriptionResult result = co_await downloads().fetch(url);
        if (!self) {
            co_return Outcome::failed("");
        }
        // Read before result is moved into the subscription; the final message needs both numbers.
        const std::size_t unsupported = result.unsupported;
        const std::size_t overLimit = result.overLimit;
        Subscription sub =
            subscriptionFromDownload(std::move(result), newId(), url, lockedLink, DateTime::now());
        sub = co_await syncProvider(std::move(sub));
        if (!self) {
            co_return Outcome::failed("");
        }
        // An overlapping addition of the same URL (a double click, a deep link replayed at
        // start) may have added it while this one downloaded: refresh that one instead of
        // adding a twin.
        if (const Subscription* twin = access_.list.findByUrl(url)) {
            alreadyAdded = twin->id;
        } else {
            // The id and the server count are taken now because sub is moved into the list just
            // below.
            id = sub.id;
            const std::size_t count = sub.servers.size();
            access_.list.select(sub.id, 0);
            access_.list.append(std::move(sub));
            access_.view.markOnboarded();
            saving = true;
            co_await access_.list.save();
            if (!self) {
                co_return Outcome::failed("");
            }
            added = Outcome::done(zelvan::tr("Подписка добавлена: ", "Subscription added: ") +
                                  std::to_string(count) + zelvan::tr(" серв.", " servers") +
                                  leftOutNote(unsupported, overLimit));
            if (access_.measureAdded) {
                // Runs on its own: the addition's outcome does not wait for the measurements.
                detach(access_.latency.pingAll(id), "ping: ");
            }
        }
    } catch (...) {
        // Only kept here, because reporting it touches members, which has to wait for the check of
        // self below.
        failure = std::current_exception();
    }
    if (!self) {
        co_return Outcome::failed("");
    }
    if (failure) {
        // A subscription that could not be stored stays listed: the next write may keep it.
        access_.changed();
        if (isDeviceRefusal(failure)) {
            co_return Outcome::failed(errorText(failure));  // a message of its own
        }
        co_return Outcome::failed((saving ? zelvan::tr("Не удалось сохранить подписку: ",
                                                       "Could not save the subscription: ")
                                          : zelvan::tr("Не удалось загрузить подписку: ",
                                                       "Could not load the subscription: ")) +
                                  errorText(failure));
    }
    // Stands outside the try block, so an error thrown by this refresh goes to the caller and is
    // not reported as a failed load of the new URL.
    if (alreadyAdded) {
        access_.list.selectSubscription(*alreadyAdded);
        co_return co_await refresh(*alreadyAdded);
    }
    access_.changed();
    co_return added;
}

// Puts the keys into the local group, making the group on first use. There is no wait before the
// save, so the pointer to the group is used only while the list cannot change under it, and the
// message is finished by then.
QCoro::Task<Outcome> SubscriptionUpdates::addLocalServers(std::vector<ServerItem> items,
                                                          std::size_t unreadable) {
    QPointer<SubscriptionUpdates> self(this);
    Subscription* group = access_.list.localGroup();
    if (group == nullptr) {
        // The new group gets no URL, which is what makes refresh skip it later.
        Subscription made;
        made.id = newId();
        made.name = zelvan::tr("Мои ключи", "My keys");
        group = &access_.list.append(std::move(made));
    }
    const std::string groupId = group->id;
    const std::string groupName = group->name;

    access_.view.markOnboarded();
    access_.view.expand(groupId);

    const LocalAddition addition = addToLocalGroup(*group, std::move(items));
    // Runs even when no key was new: the selection follows selectedIndex either way.
    access_.list.select(groupId, addition.selectedIndex);
    std::string message;
    if (addition.added == 1) {
        message = zelvan::tr("Добавлен сервер: ", "Server added: ") +
                  group->servers[static_cast<std::size_t>(addition.selectedIndex)].name;
    } else if (addition.added > 1) {
        message =
            zelvan::tr("Добавлено серверов: ", "Servers added: ") + std::to_string(addition.added);
    } else {
        message = zelvan::tr("Этот ключ уже есть в «", "This key is already in \"") + groupName +
                  zelvan::tr("»", "\"");
    }
    // Three new keys and two unreadable ones give "Servers added: 3 (unreadable: 2)".
    if (unreadable > 0) {
        message +=
            zelvan::tr(" (не прочитано: ", " (unreadable: ") + std::to_string(unreadable) + ")";
    }
    // Held until the change has been announced: the keys are in the list whether or not the save
    // worked.
    std::exception_ptr failure;
    try {
        co_await access_.list.save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        access_.changed();
    }
    if (failure) {
        // The key stays listed for the next write.
        co_return Outcome::failed(
            zelvan::tr("Не удалось сохранить ключ: ", "Could not save the key: ") +
            errorText(failure));
    }
    co_return Outcome::done(std::move(message));
}

// Wraps downloadAgain with the bookkeeping: the refreshing id, the notifications and the
// interrupted ping. No wait lies between the check of refreshingIds_ and the insert, so of two
// overlapping calls for one id only the first gets through.
QCoro::Task<Outcome> SubscriptionUpdates::refresh(std::string subscriptionId, bool quiet) {
    QPointer<SubscriptionUpdates> self(this);
    const Subscription* sub = access_.list.find(subscriptionId);
    // The local group of keys has nowhere to be downloaded from.
    if (sub == nullptr || sub->url.empty()) {
        co_return Outcome::done();
    }
    if (refreshingIds_.contains(subscriptionId)) {
        co_return Outcome::done(
            zelvan::tr("Подписка уже обновляется", "The subscription is being updated already"));
    }
    // The servers are about to be replaced: measure the new ones afterwards instead.
    const bool wasPinging = access_.latency.pingingIds().contains(subscriptionId);
    if (wasPinging) {
        access_.latency.cancelPing(subscriptionId);
    }
    refreshingIds_.insert(subscriptionId);
    access_.changed();

    std::exception_ptr failure;
    Outcome outcome;
    try {
        outcome = co_await downloadAgain(subscriptionId, quiet);
    } catch (...) {
        // Kept so that the id leaves refreshingIds_ on failure too. If it stayed, later refreshes
        // of this subscription would answer that one is already running.
        failure = std::current_exception();
    }
    if (!self) {
        co_return Outcome::failed("");
    }
    refreshingIds_.erase(subscriptionId);
    access_.changed();
    // Download errors come back as a failed outcome; what arrives here as an exception is, for
    // example, a failed save.
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The lookup is needed because a revoked subscription has just been removed. After a failed
    // download the old servers are still listed and get measured again, since their run was
    // cancelled above.
    if (wasPinging && access_.list.find(subscriptionId) != nullptr) {
        detach(access_.latency.pingAll(subscriptionId), "ping: ");
    }
    co_return outcome;
}

// The ids are collected first because the list may change during each refresh, which would upset a
// loop over it. An id removed meanwhile does no harm: refresh finds nothing and returns done.
QCoro::Task<> SubscriptionUpdates::refreshAll(bool dueOnly) {
    QPointer<SubscriptionUpdates> self(this);
    std::vector<std::string> ids;
    const DateTime now = DateTime::now();
    for (const Subscription& sub : access_.list.all()) {
        if (!dueOnly || refreshDue(sub, now, access_.refreshInterval)) {
            ids.push_back(sub.id);
        }
    }
    for (std::string& id : ids) {
        co_await refresh(std::move(id), true);
        if (!self) {
            co_return;
        }
    }
}

// Syncs the seller's metadata, then tries the candidate addresses in order until one delivers. An
// empty failed outcome means that the subscription or this object went away meanwhile.
QCoro::Task<Outcome> SubscriptionUpdates::downloadAgain(std::string subscriptionId, bool quiet) {
    QPointer<SubscriptionUpdates> self(this);
    const Outcome gone = Outcome::failed("");
    // The list may change at every wait: the subscription is looked up again after each.
    const Subscription* before = access_.list.find(subscriptionId);
    if (before == nullptr) {
        co_return gone;
    }
    Subscription synced = co_await syncProvider(*before);
    if (!self) {
        co_return gone;
    }
    Subscription* sub = access_.list.find(subscriptionId);
    if (sub == nullptr) {
        co_return gone;
    }
    // Only the provider part of the synced copy is taken back, so other changes made to the listed
    // subscription during the wait are kept.
    sub->provider = std::move(synced.provider);

    // A revoked subscription ends here, before any address is asked for servers.
    if (sub->provider && sub->provider->revoked) {
        access_.list.remove(subscriptionId);
        co_await access_.list.save();
        if (!self) {
            co_return gone;
        }
        const std::string disabled = zelvan::tr("Продавец отключил эту подписку",
                                                "The seller has disabled this subscription");
        // Told even when nobody asked: the user must learn why the servers are gone.
        if (quiet) {
            access_.tell(disabled);
        }
        co_return Outcome::failed(disabled);
    }

    // Must come before refreshCandidates, which reads the subscription as this call leaves it.
    applyDomainChange(*sub);
    const std::vector<std::string> candidates = refreshCandidates(*sub);

    std::exception_ptr lastError;
    for (const std::string& candidate : candidates) {
        SubscriptionResult result;
        // lastError alone cannot tell whether this address delivered: when the first one times out
        // and the second answers, it still holds the first one's error while fetched is true.
        bool fetched = false;
        try {
            result = co_await downloads().fetch(candidate);
            fetched = true;
        } catch (...) {
            lastError = std::current_exception();
        }
        if (!self) {
            co_return gone;
        }
        if (isDeviceRefusal(lastError)) {
            // The seller's other domains are the same panel: asking there counts the device again.
            access_.list.setRefusal(subscriptionId, errorText(lastError));
            access_.changed();
            co_return Outcome::failed(errorText(lastError));
        }
        if (!fetched) {
            // The next address gets its turn. If none delivers, the message carries the last
            // address's error.
            continue;
        }
        sub = access_.list.find(subscriptionId);
        if (sub == nullptr) {
            co_return gone;  // removed while it was downloading
        }

        // Looked up before the merge changes the servers it may point into; the name is copied for
        // the same reason.
        const ServerItem* current = access_.list.currentServer();
        const std::optional<std::string> selectedName =
            current != nullptr ? std::optional(current->name) : std::nullopt;
        const std::size_t unsupported = result.unsupported;
        const std::size_t overLimit = result.overLimit;
        mergeDownload(*sub, std::move(result), candidate, DateTime::now());
        access_.list.setRefusal(subscriptionId, std::nullopt);
        // The selection stays on the server of the same name, wherever it moved.
        if (access_.list.selected() == sub && selectedName) {
            // Reached only when this subscription is the selected one; a selection elsewhere is
            // left alone.
            access_.list.selectIndex(indexOfServerNamed(sub->servers, *selectedName));
        }
        // Copied before the save: after that wait sub may no longer point at a listed
        // subscription.
        const std::size_t count = sub->servers.size();

        // A failed save is not caught here. It goes up through refresh to the caller, while the
        // merged servers stay in the list.
        co_await access_.list.save();
        if (!self) {
            co_return gone;
        }
        access_.changed();
        co_return Outcome::done(zelvan::tr("Подписка обновлена: ", "Subscription updated: ") +
                                std::to_string(count) + zelvan::tr(" серв.", " servers") +
                                leftOutNote(unsupported, overLimit));
    }
    if (!lastError) {
        co_return Outcome::done();  // no address to download from
    }
    co_return Outcome::failed(
        zelvan::tr("Не удалось обновить подписку: ", "Could not update the subscription: ") +
        errorText(lastError));
}

// Takes and returns the subscription by value, so after the wait only the coroutine's own copy is
// used; checking that the object still lives is left to the callers.
QCoro::Task<Subscription> SubscriptionUpdates::syncProvider(Subscription subscription) {
    const std::string host = subscription.host();
    ProviderPlatform* platform = access_.platform();
    if (platform == nullptr || host.empty()) {
        co_return subscription;
    }
    try {
        // The assignment happens only once sync has returned, so a throw cannot leave the metadata
        // half replaced.
        subscription.provider = co_await platform->sync(host, subscription.expiresAt);
    } catch (...) {
        // The metadata already kept stays; the user is not bothered.
        debugLine("sync: " + errorText(std::current_exception()));
    }
    co_return subscription;
}

}  // namespace zelvan
