// Adding keys, links and subscriptions; removing subscriptions; the selected server's JSON.
#include <sodium.h>

#include <QPointer>
#include <algorithm>
#include <stdexcept>

#include "async/detach.h"
#include "core/config/config_builder.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_changes.h"
#include "services/controller/app_controller.h"
#include "text/text.h"

namespace zelvan {

// Turns whatever the user pastes into entries of the subscription list, and also removes entries
// and exports the selected server as JSON. Text is classified first: a locked link is exchanged
// for a URL, a URL is downloaded into a new subscription, and bare keys join one local group. The
// list is changed in memory and then saved, so a failed save leaves the new entry listed. The
// controller may be destroyed during a wait, so the coroutines hold a QPointer to it and test that
// before touching members again.
std::string AppController::newId() {
    // Runs once per process. sodium_init() returns 0 on first success and 1 when the library was
    // set up already, so both count as ready; -1 is a failure.
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady) {
        throw std::runtime_error("the secure random source is not available");
    }
    static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id(12, '0');
    for (char& c : id) {
        // randombytes_uniform(36) gives 0 to 35 without favouring any character: 9 becomes '9', 10
        // becomes 'a', 35 becomes 'z'.
        c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    }
    return id;
}

QCoro::Task<Outcome> AppController::addFromText(std::string input) {
    PastedText pasted = classifyPastedText(input);
    switch (pasted.kind) {
        case PastedText::Kind::Blank:
            // The empty text means there is no message to give; the same value is returned further
            // down when the controller is gone.
            co_return Outcome::failed("");
        case PastedText::Kind::LockedLink:
            co_return co_await addLockedLink(std::move(pasted.value));
        case PastedText::Kind::SubscriptionUrl:
            co_return co_await addSubscriptionUrl(std::move(pasted.value));
        case PastedText::Kind::Servers:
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
        // Leaves the switch for the general refusal below it.
        case PastedText::Kind::NotALink:
            break;
    }
    co_return Outcome::failed(zelvan::tr("Это не ссылка на VPN", "This is not a VPN link"));
}

QCoro::Task<Outcome> AppController::addFromClipboard() {
    // Trimming here makes a clipboard of nothing but spaces report itself as empty, instead of
    // reaching the blank case of addFromText(), which fails without a message.
    std::string pasted = text::trim(options_.clipboardText ? options_.clipboardText() : "");
    if (pasted.empty()) {
        co_return Outcome::failed(zelvan::tr("Буфер обмена пуст", "The clipboard is empty"));
    }
    co_return co_await addFromText(std::move(pasted));
}

// Activation yields an ordinary subscription URL, and the rest is the same path as a pasted one.
// Failures come back as an Outcome, not as an exception.
QCoro::Task<Outcome> AppController::addLockedLink(std::string code) {
    QPointer<AppController> self(this);
    notifyListeners();
    Outcome outcome;
    try {
        // Thrown inside the try so that a missing platform is worded by the same handler as a
        // failed activation.
        if (!api_) {
            throw ApiException(platformMissing());
        }
        std::string url = co_await api_->activateLink(std::move(code));
        if (!self) {
            co_return Outcome::failed("");
        }
        // The flag marks the new subscription as locked, which later makes selectedServerJson()
        // withhold its configuration.
        outcome = co_await addSubscriptionUrl(std::move(url), true);
    } catch (...) {
        outcome = Outcome::failed(errorText(std::current_exception()));
    }
    if (self) {
        notifyListeners();
    }
    co_return outcome;
}

QCoro::Task<Outcome> AppController::addSubscriptionUrl(std::string url, bool lockedLink) {
    QPointer<AppController> self(this);
    // A URL that is already listed is selected and refreshed, so pasting it twice gives one
    // subscription.
    if (const Subscription* existing = list_.findByUrl(url)) {
        list_.selectSubscription(existing->id);
        const std::string id = existing->id;
        co_return co_await refresh(id);
    }
    notifyListeners();

    std::optional<std::string> alreadyAdded;
    std::exception_ptr failure;
    bool saving = false;  // the download is done: a failure from here on is the store's
    std::string id;
    Outcome added;
    try {
        if (!subs_) {
            throw std::logic_error("the controller is not initialised");
        }
        SubscriptionResult result = co_await subs_->fetch(url);
        if (!self) {
            co_return Outcome::failed("");
        }
        // Read now, because the next statement moves the result away.
        const std::size_t unsupported = result.unsupported;
        Subscription sub =
            subscriptionFromDownload(std::move(result), newId(), url, lockedLink, DateTime::now());
        // A failed provider lookup does not stop the addition: syncProvider() logs the error and
        // hands the subscription back. It is still a wait, so the controller is tested again.
        sub = co_await syncProvider(std::move(sub));
        if (!self) {
            co_return Outcome::failed("");
        }
        // An overlapping addition of the same URL (a double click, a deep link replayed at
        // start) may have added it while this one downloaded: refresh that one instead of
        // adding a twin.
        if (const Subscription* twin = list_.findByUrl(url)) {
            alreadyAdded = twin->id;
        } else {
            // The id, the count and the selection are taken before append() moves the subscription
            // out of sub.
            id = sub.id;
            const std::size_t count = sub.servers.size();
            list_.select(sub.id, 0);
            list_.append(std::move(sub));
            view_.markOnboarded();
            saving = true;
            co_await list_.save();
            if (!self) {
                co_return Outcome::failed("");
            }
            added = Outcome::done(zelvan::tr("Подписка добавлена: ", "Subscription added: ") +
                                  std::to_string(count) + zelvan::tr(" серв.", " servers") +
                                  unsupportedNote(unsupported));
            if (options_.measureAdded) {
                // Detached so that the answer to the user does not wait for the latency probes.
                detach(pingAll(id), "ping: ");
            }
        }
    } catch (...) {
        // Kept for later: the controller must be known to exist before the code below notifies
        // listeners.
        failure = std::current_exception();
    }
    if (!self) {
        co_return Outcome::failed("");
    }
    if (failure) {
        // A subscription that could not be stored stays listed: the next write may keep it.
        notifyListeners();
        if (isDeviceRefusal(failure)) {
            co_return Outcome::failed(errorText(failure));  // a message of its own
        }
        co_return Outcome::failed((saving ? zelvan::tr("Не удалось сохранить подписку: ",
                                                       "Could not save the subscription: ")
                                          : zelvan::tr("Не удалось загрузить подписку: ",
                                                       "Could not load the subscription: ")) +
                                  errorText(failure));
    }
    // Outside the try on purpose: an error thrown by this refresh goes to the caller and is not
    // reworded as a failed download or save.
    if (alreadyAdded) {
        list_.selectSubscription(*alreadyAdded);
        co_return co_await refresh(*alreadyAdded);
    }
    notifyListeners();
    co_return added;
}

QCoro::Task<Outcome> AppController::addLocalServers(std::vector<ServerItem> items,
                                                    std::size_t unreadable) {
    QPointer<AppController> self(this);
    Subscription* group = list_.localGroup();
    if (group == nullptr) {
        Subscription made;
        // No url is set, and that is how refresh() recognises the local group and leaves it alone.
        made.id = newId();
        made.name = zelvan::tr("Мои ключи", "My keys");
        // Points at the stored element, since made has been moved from; the changes below must
        // reach the list's own copy.
        group = &list_.append(std::move(made));
    }
    const std::string groupId = group->id;
    const std::string groupName = group->name;

    view_.markOnboarded();
    view_.expand(groupId);

    const LocalAddition addition = addToLocalGroup(*group, std::move(items));
    list_.select(groupId, addition.selectedIndex);
    std::string message;
    // The wording follows the number really added. With two new servers and one unreadable entry
    // the text is "Servers added: 2 (unreadable: 1)". Adding none still counts as success, and the
    // selection has been set by then as well.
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
    if (unreadable > 0) {
        message +=
            zelvan::tr(" (не прочитано: ", " (unreadable: ") + std::to_string(unreadable) + ")";
    }
    std::exception_ptr failure;
    try {
        co_await list_.save();
    } catch (...) {
        failure = std::current_exception();
    }
    // Listeners are told even after a failed save, because the group and the selection have
    // already changed in memory.
    if (self) {
        notifyListeners();
    }
    if (failure) {
        // The key stays listed for the next write.
        co_return Outcome::failed(
            zelvan::tr("Не удалось сохранить ключ: ", "Could not save the key: ") +
            errorText(failure));
    }
    co_return Outcome::done(std::move(message));
}

QCoro::Task<> AppController::removeSubscription(std::string subscriptionId) {
    QPointer<AppController> self(this);
    // Measuring stops before the servers it works on leave the list.
    cancelPing(subscriptionId);
    const Subscription* selected = selectedSub();
    // The tunnel is closed while its subscription is still listed. Removing a subscription that is
    // not selected leaves a running tunnel untouched.
    if (selected != nullptr && selected->id == subscriptionId && tunnelActive(tunnel())) {
        co_await disconnectTunnel();
        if (!self) {
            co_return;
        }
    }
    list_.remove(subscriptionId);
    co_await list_.save();
    if (self) {
        notifyListeners();
    }
}

std::optional<std::string> AppController::selectedServerJson() const {
    const Subscription* sub = selectedSub();
    const ServerItem* server = currentServer();
    if (sub == nullptr || server == nullptr || sub->lockedLink ||
        (sub->provider && sub->provider->lock)) {
        return std::nullopt;
    }
    try {
        Json config = ConfigBuilder::base(*server);
        const Json* remarks = json::find(config, "remarks");
        // A missing or null remark is replaced by the server's name; any other value, even an
        // empty string, stays.
        if (remarks == nullptr || remarks->is_null()) {
            config["remarks"] = server->name;
        }
        return json::pretty(config);
    } catch (const std::exception&) {
        // A server whose configuration cannot be built gives the same absent result as having no
        // server, so callers need no error handling.
        return std::nullopt;
    }
}

}  // namespace zelvan
