#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/json_util.h"

namespace zelvan {

// Everything the user can set. Stored as one JSON text; read tolerantly.
struct AppSettings {
    std::string language = "system";
    std::string theme = "dark";
    bool blockAds = false;
    bool directTm = false;
    std::string directDomains;
    std::string proxyDomains;
    std::string appsMode = "off";
    std::vector<std::string> apps;
    bool fragment = false;
    std::string fragmentPackets = "tlshello";
    std::string fragmentLength = "100-200";
    std::string fragmentInterval = "10-20";
    bool mux = false;
    std::int64_t muxConcurrency = 8;
    std::string ipMode = "auto";
    std::string dns = "1.1.1.1, 8.8.8.8";
    std::int64_t mtu = 1500;
    bool localProxy = false;
    std::int64_t socksPort = 10808;
    std::int64_t httpPort = 10809;
    bool allowLan = false;
    bool autoConnect = false;
    std::string pingUrl = defaultPingUrl();
    // Nothing leaves the machine outside the tunnel from connect until the user disconnects.
    bool lockdown = false;

    // The primary connectivity-check URL (a build-time setting).
    static std::string defaultPingUrl();

    // One field of the record: its JSON key and where it lives.
    using Member =
        std::variant<std::string AppSettings::*, bool AppSettings::*, std::int64_t AppSettings::*,
                     std::vector<std::string> AppSettings::*>;
    struct Field {
        std::string_view key;
        Member member;
    };
    // All fields in their written order.
    static const std::array<Field, 24>& fields();

    // Starts from the defaults; a key is taken only when it holds a value of the field's JSON
    // type. Throws DecodeError when "apps" is present and not an array.
    static AppSettings fromJson(const Json& object);
    Json toJson() const;
    // Never fails: an absent, empty or damaged text gives the defaults; `error` (when given)
    // then receives the reason the text was damaged.
    static AppSettings decode(const std::optional<std::string>& text, std::string* error = nullptr);
    std::string encode() const;

    // Sets one field from its text form: texts as given, flags "true"/"false", integers in
    // decimal, lists as a JSON array. Returns the reason when the key or the value is not valid,
    // and then changes nothing.
    std::optional<std::string> assign(std::string_view key, std::string_view value);

    // Public IPv4 DNS servers from `dns`; the two public defaults when none is usable.
    std::vector<std::string> dnsList() const;
    // `mtu` bounded to 1280..9000.
    std::int64_t mtuSafe() const;
    // Routing rules from a user list of sites and rules.
    static std::vector<std::string> domainRules(std::string_view text);
    // A dotted-quad IPv4 address that is not publicly routable.
    static bool isPrivate(std::string_view address);

    bool operator==(const AppSettings&) const = default;
};

}  // namespace zelvan
