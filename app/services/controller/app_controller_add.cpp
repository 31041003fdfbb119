// Adding keys, links and subscriptions; removing subscriptions; the selected server's JSON.
#include <sodium.h>

#include <QPointer>
#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "async/detach.h"
#include "core/config/config_builder.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_parser.h"
#include "services/controller/app_controller.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

// Deep links that open a seller's locked link, and those that carry any addable text.
constexpr std::array<std::string_view, 2> kLockPrefixes = {"zelvan://lock/", "app://lock/"};
constexpr std::array<std::string_view, 2> kAddPrefixes = {"zelvan://add/", "happ://add/"};

// The prefix of `lower` among `prefixes`, tried in order; empty when none matches.
std::string_view matchingPrefix(const std::string& lower,
                                const std::array<std::string_view, 2>& prefixes) {
    for (std::string_view prefix : prefixes) {
        if (lower.starts_with(prefix)) {
            return prefix;
        }
    }
    return {};
}

// What makes two servers the same for duplicate detection.
const std::string& serverKey(const ServerItem& server) {
    if (server.link) {
        return *server.link;
    }
    if (server.json) {
        return *server.json;
    }
    return server.name;
}

std::string notAVpnLink() {
    return zelvan::tr("Это не ссылка на VPN", "This is not a VPN link");
}

}  // namespace

std::string AppController::newId() {
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady) {
        throw std::runtime_error("the secure random source is not available");
    }
    static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id(12, '0');
    for (char& c : id) {
        c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    }
    return id;
}

QCoro::Task<bool> AppController::addFromText(std::string input) {
    const std::string trimmed = text::trim(input);
    if (trimmed.empty()) {
        co_return false;
    }
    // Prefixes are matched without regard to case; what follows keeps its own.
    const std::string lower = text::toLower(trimmed);

    if (std::string_view prefix = matchingPrefix(lower, kLockPrefixes); !prefix.empty()) {
        const std::string rest = trimmed.substr(prefix.size());
        std::string code = rest.substr(0, rest.find_first_of("/?#"));
        co_return co_await addLockedLink(std::move(code));
    }

    if (std::string_view prefix = matchingPrefix(lower, kAddPrefixes); !prefix.empty()) {
        std::optional<std::string> inner = uri::decodeComponent(trimmed.substr(prefix.size()));
        if (!inner) {
            // Broken escapes make no link; a deep link opened from outside must never fail
            // with an error nobody catches.
            showMessage(notAVpnLink(), false);
            co_return false;
        }
        co_return co_await addFromText(std::move(*inner));
    }

    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        co_return co_await addSubscriptionUrl(trimmed);
    }

    if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
        std::vector<ServerItem> servers = SubscriptionParser::parse(trimmed);
        if (!servers.empty()) {
            co_return co_await addLocalServers(std::move(servers));
        }
        showMessage(
            zelvan::tr("Не удалось прочитать JSON: нужен конфиг Xray с «outbounds»",
                       "Could not read the JSON: an Xray config with \"outbounds\" is needed"),
            false);
        co_return false;
    }

    if (SubscriptionParser::isServerLink(trimmed)) {
        std::vector<ServerItem> servers = SubscriptionParser::parse(trimmed);
        if (!servers.empty()) {
            co_return co_await addLocalServers(std::move(servers));
        }
        showMessage(zelvan::tr("Не удалось прочитать ключ", "Could not read the key"), false);
        co_return false;
    }

    showMessage(notAVpnLink(), false);
    co_return false;
}

QCoro::Task<bool> AppController::addFromClipboard() {
    std::string pasted = text::trim(options_.clipboardText ? options_.clipboardText() : "");
    if (pasted.empty()) {
        showMessage(zelvan::tr("Буфер обмена пуст", "The clipboard is empty"), false);
        co_return false;
    }
    co_return co_await addFromText(std::move(pasted));
}

QCoro::Task<bool> AppController::addLockedLink(std::string code) {
    QPointer<AppController> self(this);
    notifyListeners();
    bool added = false;
    std::exception_ptr failure;
    try {
        if (!api_) {
            throw ApiException(zelvan::tr("Платформа продавцов недоступна",
                                          "The seller platform is not available"));
        }
        std::string url = co_await api_->activateLink(std::move(code));
        if (!self) {
            co_return false;
        }
        added = co_await addSubscriptionUrl(std::move(url), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        showMessage(errorText(failure), false);
    }
    notifyListeners();
    co_return added;
}

QCoro::Task<bool> AppController::addSubscriptionUrl(std::string url, bool lockedLink) {
    QPointer<AppController> self(this);
    if (const Subscription* existing = findSubscriptionByUrl(url)) {
        selectedId_ = existing->id;
        const std::string id = existing->id;
        co_await refresh(id);
        co_return true;
    }
    notifyListeners();

    std::optional<std::string> alreadyAdded;
    std::exception_ptr failure;
    std::string id;
    try {
        if (!subs_) {
            throw std::logic_error("the controller is not initialised");
        }
        SubscriptionResult result = co_await subs_->fetch(url);
        if (!self) {
            co_return false;
        }
        Subscription sub;
        sub.id = newId();
        sub.url = url;
        sub.name = result.title.value_or("");
        if (!result.title) {
            sub.name = sub.host();
        }
        sub.lockedLink = lockedLink;
        sub.expiresAt = result.expiresAt;
        sub.upload = result.upload;
        sub.download = result.download;
        sub.total = result.total;
        sub.announce = std::move(result.announce);
        sub.supportUrl = std::move(result.supportUrl);
        sub.servers = std::move(result.servers);
        sub.updatedAt = DateTime::now();
        sub = co_await syncProvider(std::move(sub));
        if (!self) {
            co_return false;
        }
        // An overlapping addition of the same URL (a double click, a deep link replayed at
        // start) may have added it while this one downloaded: refresh that one instead of
        // adding a twin.
        if (const Subscription* twin = findSubscriptionByUrl(url)) {
            alreadyAdded = twin->id;
        } else {
            id = sub.id;
            const std::size_t count = sub.servers.size();
            addAndSelect(std::move(sub));
            co_await saveAll();
            if (!self) {
                co_return false;
            }
            showMessage(zelvan::tr("Подписка добавлена: ", "Subscription added: ") +
                            std::to_string(count) + zelvan::tr(" серв.", " servers"),
                        true);
            if (options_.measureAdded) {
                detach(pingAll(id), "ping: ");
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        showMessage(
            zelvan::tr("Не удалось загрузить подписку: ", "Could not load the subscription: ") +
                errorText(failure),
            false);
        notifyListeners();
        co_return false;
    }
    if (alreadyAdded) {
        selectedId_ = *alreadyAdded;
        co_await refresh(*alreadyAdded);
        co_return true;
    }
    notifyListeners();
    co_return true;
}

const Subscription* AppController::findSubscriptionByUrl(const std::string& url) const {
    auto match = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                              [&](const Subscription& sub) { return sub.url == url; });
    return match != subscriptions_.end() ? &*match : nullptr;
}

void AppController::addAndSelect(Subscription subscription) {
    selectedId_ = subscription.id;
    selectedIndex_ = 0;
    subscriptions_.push_back(std::move(subscription));
    onboarded_ = true;
    writeLater(store_keys::kOnboarded, "1");
}

Subscription* AppController::localGroup() {
    auto match = std::find_if(subscriptions_.begin(), subscriptions_.end(), [](const auto& sub) {
        return sub.url.empty() && !sub.lockedLink && !(sub.provider && sub.provider->lock);
    });
    return match != subscriptions_.end() ? &*match : nullptr;
}

QCoro::Task<bool> AppController::addLocalServers(std::vector<ServerItem> items) {
    QPointer<AppController> self(this);
    Subscription* group = localGroup();
    if (group == nullptr) {
        Subscription made;
        made.id = newId();
        made.name = zelvan::tr("Мои ключи", "My keys");
        subscriptions_.push_back(std::move(made));
        group = &subscriptions_.back();
    }
    const std::string groupId = group->id;
    const std::string groupName = group->name;

    // Only keys already in the group count: two equal new items of one input are both added.
    std::set<std::string, std::less<>> known;
    for (const ServerItem& server : group->servers) {
        known.insert(serverKey(server));
    }
    std::vector<ServerItem> fresh;
    for (const ServerItem& item : items) {
        if (!known.contains(serverKey(item))) {
            fresh.push_back(item);
        }
    }

    selectedId_ = groupId;
    onboarded_ = true;
    writeLater(store_keys::kOnboarded, "1");
    if (isCollapsed(groupId)) {
        std::erase(collapsedIds_, groupId);
        storeCollapsed();
    }

    std::string message;
    if (!fresh.empty()) {
        selectedIndex_ = static_cast<std::int64_t>(group->servers.size());
        message = fresh.size() == 1
                      ? zelvan::tr("Добавлен сервер: ", "Server added: ") + fresh[0].name
                      : zelvan::tr("Добавлено серверов: ", "Servers added: ") +
                            std::to_string(fresh.size());
        std::move(fresh.begin(), fresh.end(), std::back_inserter(group->servers));
    } else {
        const std::string& wanted = serverKey(items.front());
        auto match =
            std::find_if(group->servers.begin(), group->servers.end(),
                         [&](const ServerItem& server) { return serverKey(server) == wanted; });
        selectedIndex_ = match != group->servers.end() ? match - group->servers.begin() : 0;
        message = zelvan::tr("Этот ключ уже есть в «", "This key is already in \"") + groupName +
                  zelvan::tr("»", "\"");
    }
    co_await saveAll();
    if (!self) {
        co_return true;
    }
    showMessage(std::move(message), true);
    notifyListeners();
    co_return true;
}

QCoro::Task<> AppController::removeSubscription(std::string subscriptionId) {
    QPointer<AppController> self(this);
    cancelPing(subscriptionId);
    const Subscription* selected = selectedSub();
    if (selected != nullptr && selected->id == subscriptionId && status().active()) {
        co_await disconnectTunnel();
        if (!self) {
            co_return;
        }
    }
    std::erase_if(subscriptions_,
                  [&](const Subscription& sub) { return sub.id == subscriptionId; });
    if (selectedId_ == subscriptionId) {
        selectedId_ =
            subscriptions_.empty() ? std::nullopt : std::optional(subscriptions_.front().id);
        selectedIndex_ = 0;
    }
    co_await saveAll();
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
        if (remarks == nullptr || remarks->is_null()) {
            config["remarks"] = server->name;
        }
        return json::pretty(config);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace zelvan
