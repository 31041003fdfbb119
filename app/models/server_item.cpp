/*
 * Converts a server record to and from its stored JSON, derives its protocol name and compares
 * records. Absent texts are written as null and read back as absent, while a missing name becomes
 * empty text.
 */
#include "models/server_item.h"

#include "models/json_reader.h"
#include "text/text.h"

namespace zelvan {

ServerItem ServerItem::fromJson(const Json& object) {
    using namespace models;
    requireObject(object, "a server");
    ServerItem item;
    item.name = optText(object, "name").value_or("");
    item.link = optText(object, "link");
    item.json = optText(object, "json");
    item.description = optText(object, "description");
    item.ping = Ping::fromStored(optInteger(object, "ping"));
    return item;
}

Json ServerItem::toJson() const {
    using models::textOrNull;
    Json object = Json::object();
    json::reserve(object, 5);
    object["name"] = name;
    object["link"] = textOrNull(link);
    object["json"] = textOrNull(json);
    object["description"] = textOrNull(description);
    // A run under way has no stored number, so it is written as null and reads back as
    // NotMeasured.
    const std::optional<std::int64_t> stored = ping.stored();
    object["ping"] = stored ? Json(*stored) : Json(nullptr);
    return object;
}

std::string ServerItem::protocol() const {
    if (!link) {
        return "json";
    }
    const std::size_t end = link->find("://");
    return text::toLower(end == std::string::npos ? *link : link->substr(0, end));
}

// Written out by hand because a defaulted comparison would include labelCache, making equal
// records differ once one label was computed. A new stored field must be added here too.
bool ServerItem::operator==(const ServerItem& other) const {
    return name == other.name && link == other.link && json == other.json &&
           description == other.description && ping == other.ping;
}

}  // namespace zelvan
