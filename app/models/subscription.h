#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/provider_config.h"
#include "models/server_item.h"
#include "text/date_time.h"
#include "text/json_util.h"

namespace zelvan {

// One source of servers: a subscription URL, or (with an empty url) the local group of keys.
struct Subscription {
    std::string id;
    std::string url;
    std::string name;
    bool lockedLink = false;
    std::optional<DateTime> expiresAt;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    std::optional<DateTime> updatedAt;
    std::vector<ServerItem> servers;
    std::optional<std::string> announce;
    std::optional<std::string> supportUrl;
    std::optional<ProviderConfig> provider;
    // What the seller's panel said besides the above; each written only when known, so a record
    // without them reads and writes as before.
    std::optional<std::string> announceUrl;   // where the announcement leads
    std::optional<std::string> webPageUrl;    // the account page, to renew or look at it
    std::optional<DateTime> refillAt;         // when the traffic allowance starts again
    std::optional<std::int64_t> updateHours;  // the seller's refresh period

    // Throws DecodeError when a key holds a value of the wrong JSON type.
    static Subscription fromJson(const Json& object);
    Json toJson() const;

    static std::string encodeList(const std::vector<Subscription>& list);
    // Any decoding error yields the empty list; `error` (when given) then receives the reason.
    static std::vector<Subscription> decodeList(const std::optional<std::string>& text,
                                                std::string* error = nullptr);

    // Upload and download together, negatives as 0, at most the largest integer.
    std::int64_t usedBytes() const;
    // The paid period ended before `now`.
    bool expired(const DateTime& now = DateTime::now()) const;
    // The URL's host, lower-cased; "" when the URL cannot be read.
    std::string host() const;
    // The support link shown to the user, when the seller allows one.
    std::optional<std::string> supportLink() const;
    // Where "Renew" leads: the seller platform's renewal page, else the panel's account page.
    std::optional<std::string> renewLink() const;
    bool isLocalGroup() const { return url.empty(); }

    bool operator==(const Subscription&) const = default;

private:
    Json fieldsBeforeServers() const;
    Json fieldsAfterServers() const;
};

// ISO-8601 text of a date (as stored), absent for anything that is not such a text.
std::optional<DateTime> readDate(const Json& value);

}  // namespace zelvan
