/*
 * Turns subscription records into JSON and back, and answers questions about one record: traffic
 * used, expiry, host, and the support and renewal links. Writing goes through two halves, the
 * fields before the servers and those after them; toJson joins them as a document, encodeList as
 * text. Reading a list tries readStoredList first and falls back to a parsed document handed to
 * fromJson element by element. A field added or changed therefore has to agree in fromJson, in one
 * of the two halves and in that direct reader.
 */
#include "models/subscription.h"

#include <algorithm>
#include <limits>

#include "models/json_reader.h"
#include "models/stored_list_reader.h"
#include "text/uri.h"

namespace zelvan {
namespace {

// An unknown date is still written, as null, so the key is present in every record.
Json dateOrNull(const std::optional<DateTime>& value) {
    return value ? Json(value->toIso()) : Json(nullptr);
}

// A missing key, a null, a number and other non-text values all give an absent date; unlike a
// wrongly typed id, they raise no error.
std::optional<DateTime> readDateKey(const Json& object, std::string_view key) {
    const Json* value = json::find(object, key);
    return value != nullptr ? readDate(*value) : std::nullopt;
}

}  // namespace

std::optional<DateTime> readDate(const Json& value) {
    return value.is_string() ? DateTime::parse(value.get<std::string>()) : std::nullopt;
}

// id and url are required; other keys fall back to a default or stay absent. Exceptions from the
// helpers are not caught here, so one bad server or provider rejects the whole record.
Subscription Subscription::fromJson(const Json& object) {
    using namespace models;
    requireObject(object, "a subscription");
    Subscription sub;
    sub.id = requireText(object, "id");
    sub.url = requireText(object, "url");
    sub.name = optText(object, "name").value_or("");
    sub.lockedLink = optFlag(object, "lockedLink").value_or(false);
    sub.expiresAt = readDateKey(object, "expiresAt");
    sub.upload = optInteger(object, "upload").value_or(0);
    sub.download = optInteger(object, "download").value_or(0);
    sub.total = optInteger(object, "total").value_or(0);
    sub.updatedAt = readDateKey(object, "updatedAt");
    // A missing or null "servers" leaves the vector empty. Only a present value of another type,
    // such as an object or text, is an error.
    if (const Json* servers = json::find(object, "servers"); servers && !servers->is_null()) {
        if (!servers->is_array()) {
            throw DecodeError("\"servers\" must be an array");
        }
        sub.servers.reserve(servers->size());
        for (const Json& server : *servers) {
            sub.servers.push_back(ServerItem::fromJson(server));
        }
    }
    sub.announce = optText(object, "announce");
    sub.supportUrl = optText(object, "supportUrl");
    // toJson writes null for an absent provider, so null has to read back as absent and must not
    // reach fromPayload.
    if (const Json* provider = json::find(object, "provider"); provider && !provider->is_null()) {
        sub.provider = ProviderConfig::fromPayload(*provider);
    }
    sub.announceUrl = optText(object, "announceUrl");
    sub.webPageUrl = optText(object, "webPageUrl");
    sub.refillAt = readDateKey(object, "refillAt");
    sub.updateHours = optInteger(object, "updateHours");
    return sub;
}

// The record's fields before its servers and after them, in the order they are written.
Json Subscription::fieldsBeforeServers() const {
    Json object = Json::object();
    // Nine keys are set here; "servers" and the three keys always written after it make 13. The up
    // to four optional keys come on top.
    json::reserve(object, 13);
    object["id"] = id;
    object["url"] = url;
    object["name"] = name;
    object["lockedLink"] = lockedLink;
    object["expiresAt"] = dateOrNull(expiresAt);
    object["upload"] = upload;
    object["download"] = download;
    object["total"] = total;
    object["updatedAt"] = dateOrNull(updatedAt);
    return object;
}

Json Subscription::fieldsAfterServers() const {
    using models::textOrNull;
    Json object = Json::object();
    json::reserve(object, 3);
    object["announce"] = textOrNull(announce);
    object["supportUrl"] = textOrNull(supportUrl);
    object["provider"] = provider ? provider->toJson() : Json(nullptr);
    // From here on an absent value leaves its key out, while the three above are written as null.
    if (announceUrl) {
        object["announceUrl"] = *announceUrl;
    }
    if (webPageUrl) {
        object["webPageUrl"] = *webPageUrl;
    }
    if (refillAt) {
        object["refillAt"] = refillAt->toIso();
    }
    if (updateHours) {
        object["updateHours"] = *updateHours;
    }
    return object;
}

Json Subscription::toJson() const {
    Json object = fieldsBeforeServers();
    // A reference into object, so the array is filled before more keys are added to object.
    Json& serverList = object["servers"] = Json::array();
    for (const ServerItem& server : servers) {
        serverList.push_back(server.toJson());
    }
    Json after = fieldsAfterServers();
    for (auto& [key, value] : after.items()) {
        object[key] = std::move(value);
    }
    return object;
}

// Written piece by piece, byte for byte what one document would give: a long list never exists
// as a document beside its records (a document costs about ten times the text).
std::string Subscription::encodeList(const std::vector<Subscription>& list) {
    // The text joins only because both halves are never empty: nine keys come before the servers
    // and at least three after. For example {"id":"a",...,"updatedAt":null} loses its last
    // character, the server array follows, and {"announce":null,...} loses its first. Emptying
    // either half would leave a stray comma.
    std::string out = "[";
    for (const Subscription& sub : list) {
        // Longer than the opening bracket means a record has already been written, so a comma is
        // due.
        if (out.size() > 1) {
            out += ',';
        }
        std::string before = json::compact(sub.fieldsBeforeServers());
        out.append(before, 0, before.size() - 1);  // without its closing brace
        out += ",\"servers\":[";
        for (std::size_t i = 0; i < sub.servers.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += json::compact(sub.servers[i].toJson());
        }
        out += "],";
        const std::string after = json::compact(sub.fieldsAfterServers());
        out.append(after, 1);  // without its opening brace
    }
    return out + "]";
}

std::vector<Subscription> Subscription::decodeList(const std::optional<std::string>& text,
                                                   std::string* error) {
    // Absent or empty text is a valid empty list: error is not set.
    if (!text || text->empty()) {
        return {};
    }
    // The list as the records write it is read directly; anything else (and every error) by
    // way of the document, which also words the error.
    if (std::optional<std::vector<Subscription>> read = models::readStoredList(*text)) {
        return std::move(*read);
    }
    // Sets the reason only if the caller asked for one. On success error is left as it was, so a
    // caller reusing a string must clear it first.
    auto fail = [error](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::vector<Subscription>{};
    };
    std::optional<Json> parsed = json::parse(*text);
    if (!parsed) {
        return fail("not JSON");
    }
    if (!parsed->is_array()) {
        return fail("not a list");
    }
    std::vector<Subscription> list;
    list.reserve(parsed->size());
    try {
        for (const Json& element : *parsed) {
            list.push_back(fromJson(element));
        }
    } catch (const DecodeError& e) {
        // Records decoded before the bad one are dropped too, so a caller gets the whole list or
        // nothing. Other exception types pass through.
        return fail(e.what());
    }
    return list;
}

std::int64_t Subscription::usedBytes() const {
    const std::int64_t up = std::max<std::int64_t>(upload, 0);
    const std::int64_t down = std::max<std::int64_t>(download, 0);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Compares before adding, because signed overflow is undefined; kMax - down cannot overflow as
    // down is at least 0. With upload -5 and download 10 the result is 10; with upload kMax and
    // download 1, kMax > kMax - 1 gives kMax.
    return up > kMax - down ? kMax : up + down;
}

bool Subscription::expired(const DateTime& now) const {
    // Without a date a subscription never expires, and one ending exactly at now has not expired
    // yet.
    return expiresAt.has_value() && *expiresAt < now;
}

std::string Subscription::host() const {
    std::optional<uri::Uri> parsed = uri::parse(url);
    return parsed ? parsed->host : std::string();
}

std::optional<std::string> Subscription::supportLink() const {
    // The record's own supportUrl is not enough: without a provider that allows support, no link
    // is given.
    if (!provider || !provider->supportAllowed) {
        return std::nullopt;
    }
    // An empty provider link counts as unset, so the record's own link takes its place.
    const std::optional<std::string>& link =
        provider->supportUrl && !provider->supportUrl->empty() ? provider->supportUrl : supportUrl;
    if (!link || link->empty()) {
        return std::nullopt;
    }
    return link;
}

std::optional<std::string> Subscription::renewLink() const {
    if (provider && provider->renewUrl && !provider->renewUrl->empty()) {
        return provider->renewUrl;
    }
    return webPageUrl;
}

}  // namespace zelvan
