#include "core/subscription/subscription_changes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "core/lang.h"
#include "core/links/core_acceptance.h"
#include "core/links/share_link.h"
#include "core/subscription/subscription_parser.h"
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

// Other programs' "install this subscription" links: `scheme://anything?url=URL` (the URL
// percent-encoded, or written as it is when it is the last thing before the name), and
// `scheme://import/URL`. Only read when pasted or given on the command line: the schemes are
// those programs' own.
constexpr std::array<std::string_view, 18> kOtherClientSchemes = {
    "clash",  "clashmeta", "clashx",    "mihomo", "flclash", "clash-verge",
    "stash",  "sing-box",  "sfa",       "sfi",    "hiddify", "v2rayng",
    "v2rayn", "v2raytun",  "streisand", "karing", "nekobox", "sn",
};

// Written as it is rather than percent-encoded.
bool isPlainHttpUrl(const std::string& text) {
    const std::string lower = text::toLower(text);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// The URL inside another program's install link; absent when `text` is none.
std::optional<std::string> otherClientPayload(const std::string& text, const std::string& lower) {
    const std::size_t colon = lower.find("://");
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view scheme = std::string_view(lower).substr(0, colon);
    if (std::find(kOtherClientSchemes.begin(), kOtherClientSchemes.end(), scheme) ==
        kOtherClientSchemes.end()) {
        return std::nullopt;
    }
    const std::size_t rest = colon + 3;
    if (lower.compare(rest, 7, "import/") == 0) {
        std::string url = text.substr(rest + 7);
        // "…/import/URL#name": the name is the link's, unless the URL is encoded as a whole.
        if (const std::size_t hash = url.find('#'); hash != std::string::npos) {
            url.resize(hash);
        }
        if (!isPlainHttpUrl(url)) {
            return uri::decodeComponent(url);
        }
        return url;
    }
    const std::size_t question = lower.find('?', rest);
    if (question == std::string::npos) {
        return std::nullopt;
    }
    // The "url" parameter: the first one, or one after "&".
    std::size_t at = std::string::npos;
    for (std::size_t from = question + 1; from < lower.size();) {
        if (lower.compare(from, 4, "url=") == 0) {
            at = from + 4;
            break;
        }
        const std::size_t amp = lower.find('&', from);
        if (amp == std::string::npos) {
            break;
        }
        from = amp + 1;
    }
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string value = text.substr(at);
    if (const std::size_t hash = value.find('#'); hash != std::string::npos) {
        value.resize(hash);
    }
    if (isPlainHttpUrl(value)) {
        // Written as it is: its own query may hold "&"; only a trailing "&name=…" is the link's.
        if (const std::size_t name = value.rfind("&name="); name != std::string::npos) {
            value.resize(name);
        }
        return value;
    }
    if (const std::size_t amp = value.find('&'); amp != std::string::npos) {
        value.resize(amp);
    }
    return uri::decodeComponent(value);
}

// What makes two keys the same for duplicate detection.
const std::string& serverKey(const ServerItem& server) {
    if (server.link) {
        return *server.link;
    }
    if (server.json) {
        return *server.json;
    }
    return server.name;
}

// The keys the converter can read and the core will load; the reason of the first that fails.
PastedText convertibleKeys(std::vector<ServerItem> keys) {
    PastedText result{PastedText::Kind::Servers, {}, {}};
    for (ServerItem& key : keys) {
        try {
            requireCoreAccepts(shareLinkConfig(key.link.value_or("")));
            result.servers.push_back(std::move(key));
        } catch (const LinkError& e) {
            if (result.unreadable++ == 0) {
                result.value = e.shown();
            }
        }
    }
    if (result.servers.empty()) {
        result.kind = PastedText::Kind::UnreadableKey;
    }
    return result;
}

}  // namespace

PastedText classifyPastedText(std::string_view text) {
    if (text.size() > kMaxPastedBytes) {
        return {PastedText::Kind::TooLarge, {}, {}};
    }
    std::string trimmed = text::trim(text);
    // An add link may wrap another one: unwrap until something else is left.
    for (int depth = 0;; ++depth) {
        if (trimmed.empty()) {
            return {};
        }
        const std::string lower = text::toLower(trimmed);
        if (std::string_view prefix = matchingPrefix(lower, kLockPrefixes); !prefix.empty()) {
            const std::string rest = trimmed.substr(prefix.size());
            return {PastedText::Kind::LockedLink, rest.substr(0, rest.find_first_of("/?#")), {}};
        }
        if (std::string_view prefix = matchingPrefix(lower, kAddPrefixes); !prefix.empty()) {
            if (depth == kMaxAddLinkDepth) {
                return {PastedText::Kind::TooDeep, {}, {}};
            }
            std::optional<std::string> inner = uri::decodeComponent(trimmed.substr(prefix.size()));
            if (!inner) {
                return {PastedText::Kind::NotALink, {}, {}};
            }
            trimmed = text::trim(*inner);
            continue;
        }
        if (std::optional<std::string> inner = otherClientPayload(trimmed, lower)) {
            if (depth == kMaxAddLinkDepth) {
                return {PastedText::Kind::TooDeep, {}, {}};
            }
            const std::string url = text::trim(*inner);
            const std::string innerLower = text::toLower(url);
            // Only subscriptions come this way; anything else inside is no link of ours.
            if (!innerLower.starts_with("http://") && !innerLower.starts_with("https://")) {
                return {PastedText::Kind::NotALink, {}, {}};
            }
            trimmed = url;
            continue;
        }
        if (lower.starts_with("http://") || lower.starts_with("https://")) {
            return {PastedText::Kind::SubscriptionUrl, std::move(trimmed), {}};
        }
        if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
            std::vector<ServerItem> servers = SubscriptionParser::parse(trimmed);
            if (servers.empty()) {
                return {PastedText::Kind::UnreadableJson, {}, {}};
            }
            return {PastedText::Kind::Servers, {}, std::move(servers)};
        }
        if (SubscriptionParser::isServerLink(trimmed)) {
            return convertibleKeys(SubscriptionParser::parse(trimmed));
        }
        return {PastedText::Kind::NotALink, {}, {}};
    }
}

Subscription subscriptionFromDownload(SubscriptionResult result, std::string id, std::string url,
                                      bool lockedLink, const DateTime& now) {
    Subscription sub;
    sub.id = std::move(id);
    sub.lockedLink = lockedLink;
    const bool titled = result.title.has_value();
    std::optional<std::string> fileName = result.fileName;
    mergeDownload(sub, std::move(result), std::move(url), now);
    if (!titled) {
        sub.name = fileName ? std::move(*fileName) : sub.host();
    }
    return sub;
}

void mergeDownload(Subscription& subscription, SubscriptionResult result, std::string url,
                   const DateTime& now) {
    std::map<std::string, Ping, std::less<>> pings;
    for (const ServerItem& server : subscription.servers) {
        if (server.ping.known()) {
            pings[server.name] = server.ping;
        }
    }
    for (ServerItem& server : result.servers) {
        if (!server.ping.known()) {
            if (auto known = pings.find(server.name); known != pings.end()) {
                server.ping = known->second;
            }
        }
    }
    subscription.url = std::move(url);
    subscription.servers = std::move(result.servers);
    if (result.expiresAt) {
        subscription.expiresAt = result.expiresAt;
    }
    subscription.upload = result.upload;
    subscription.download = result.download;
    subscription.total = result.total;
    subscription.announce = std::move(result.announce);
    subscription.supportUrl = std::move(result.supportUrl);
    subscription.announceUrl = std::move(result.announceUrl);
    subscription.webPageUrl = std::move(result.webPageUrl);
    subscription.refillAt = result.refillAt;
    subscription.updateHours = result.updateHours;
    subscription.updatedAt = now;
    if (result.title) {
        subscription.name = std::move(*result.title);
    }
}

std::string leftOutNote(std::size_t unsupported, std::size_t overLimit) {
    std::string note;
    if (unsupported > 0) {
        const std::string count = std::to_string(unsupported);
        note += tr(", ещё " + count + " — тип, который Zelvan не поддерживает",
                   ", " + count + " of a type Zelvan does not support");
    }
    if (overLimit > 0) {
        const std::string count = std::to_string(overLimit);
        const std::string limit = std::to_string(kMaxServersPerSubscription);
        note +=
            tr(", ещё " + count + " не сохранено: подписка хранит не больше " + limit + " серверов",
               ", " + count + " more left out: a subscription keeps at most " + limit + " servers");
    }
    return note;
}

bool refreshDue(const Subscription& subscription, const DateTime& now,
                std::chrono::milliseconds tick) {
    if (!subscription.updatedAt || !subscription.updateHours) {
        return true;
    }
    const std::chrono::microseconds period = std::chrono::hours(*subscription.updateHours);
    const std::chrono::microseconds since(now.epochMicros() -
                                          subscription.updatedAt->epochMicros());
    // Ticks come every `tick`: the one nearest to the end of the period takes it, so a download
    // that ended a moment after its tick does not wait a whole tick longer.
    return since + tick / 2 >= period;
}

std::int64_t indexOfServerNamed(const std::vector<ServerItem>& servers, std::string_view name) {
    auto same = std::find_if(servers.begin(), servers.end(),
                             [&](const ServerItem& server) { return server.name == name; });
    return same != servers.end() ? same - servers.begin() : 0;
}

bool isPlainDomainName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    const std::vector<std::string> labels = text::split(host, ".");
    for (const std::string& label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (!letter && !digit && c != '-') {
                return false;
            }
        }
    }
    // An all-digit last label makes an IPv4 address (or something a resolver reads as one).
    const std::string& last = labels.back();
    return !std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> movedToDomain(std::string_view url, std::string_view domain) {
    if (!isPlainDomainName(domain)) {
        return std::nullopt;
    }
    const std::optional<uri::Uri> before = uri::parse(url);
    if (!before || before->host.empty()) {
        return std::nullopt;
    }
    std::string moved = before->withHost(domain).toString();
    // Read back, the moved URL must name the same scheme on the new host and nothing else.
    const std::optional<uri::Uri> after = uri::parse(moved);
    if (!after || after->scheme != before->scheme || after->host != text::toLower(domain) ||
        (before->scheme == "https" && after->scheme != "https")) {
        return std::nullopt;
    }
    return moved;
}

std::vector<std::string> refreshCandidates(const Subscription& subscription) {
    std::vector<std::string> candidates{subscription.url};
    if (!subscription.provider) {
        return candidates;
    }
    for (const std::string& domain : subscription.provider->domains) {
        std::optional<std::string> moved = movedToDomain(subscription.url, domain);
        if (moved && std::find(candidates.begin(), candidates.end(), *moved) == candidates.end()) {
            candidates.push_back(std::move(*moved));
        }
    }
    return candidates;
}

void applyDomainChange(Subscription& subscription) {
    if (!subscription.provider || subscription.provider->domains.empty()) {
        return;
    }
    const std::string host = subscription.host();
    const std::string& first = subscription.provider->domains.front();
    if (host.empty() || host == text::toLower(first)) {
        return;
    }
    if (std::optional<std::string> moved = movedToDomain(subscription.url, first)) {
        subscription.url = std::move(*moved);
    }
}

LocalAddition addToLocalGroup(Subscription& group, std::vector<ServerItem> items) {
    if (items.empty()) {
        return {};
    }
    // Only keys already in the group count: two equal new keys of one input are both added.
    std::set<std::string, std::less<>> known;
    for (const ServerItem& server : group.servers) {
        known.insert(serverKey(server));
    }
    const auto firstNew = static_cast<std::int64_t>(group.servers.size());
    const std::string wanted = serverKey(items.front());
    std::size_t added = 0;
    for (ServerItem& item : items) {
        if (!known.contains(serverKey(item))) {
            group.servers.push_back(std::move(item));
            ++added;
        }
    }
    if (added > 0) {
        return {added, firstNew};
    }
    auto match =
        std::find_if(group.servers.begin(), group.servers.end(),
                     [&](const ServerItem& server) { return serverKey(server) == wanted; });
    return {0, match != group.servers.end() ? match - group.servers.begin() : 0};
}

}  // namespace zelvan
