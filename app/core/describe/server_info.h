#pragma once
// Describes a server for people: a one-line label for the list, labelled detail rows and the
// configuration as indented JSON. Works on the proxy outbound of the server's base configuration.
//
// Values that are present but of an unexpected shape (a "settings", "streamSettings", transport
// or security entry that is not an object) are read as empty objects: the description then shows
// only the rows that can be read, and never fails.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/server_item.h"
#include "text/json_util.h"

namespace zelvan {

class ServerInfo {
public:
    using Row = std::pair<std::string, std::string>;  // label, value

    // The outbound that describes the server: the first one that is not a helper outbound
    // (freedom, blackhole, dns, loopback), else the first one. Absent when there is none or the
    // configuration cannot be built.
    static std::optional<Json> outbound(const ServerItem& item);

    // "ShadowSocks", "WireGuard", "?" for an empty name, else the name in capitals.
    static std::string protoName(std::string_view protocol);

    // "VLESS / TCP / REALITY", computed once per item and kept in its labelCache.
    static const std::string& label(const ServerItem& item);
    // The item's description when it has one, else its label.
    static std::string subtitle(const ServerItem& item);
    // Labelled details in the interface language; empty without an outbound.
    static std::vector<Row> fields(const ServerItem& item);
    // The configuration indented by two spaces; the raw JSON text when it cannot be read.
    static std::string prettyJson(const ServerItem& item);

    // The transport's name, normalised: "raw" is "tcp", "splithttp" is "xhttp", "h2" is "http".
    static std::string networkOf(const Json& streamSettings);
    static std::string labelOf(const ServerItem& item);
};

}  // namespace zelvan
