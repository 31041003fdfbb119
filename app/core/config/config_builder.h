#pragma once
// Turns a server entry and the user's settings into core configurations: the editable base
// configuration, the tunnel configuration and the latency-probe configuration.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "models/app_settings.h"
#include "models/server_item.h"
#include "text/json_util.h"

namespace zelvan {

// The name of the tunnel's network interface, as the core creates it.
inline constexpr std::string_view kTunnelInterface = "Zelvan";

// A JSON server's configuration cannot be used: it is not readable JSON, or a value the builder
// has to edit has the wrong type. The message names the value, e.g. "\"outbounds\" must be a
// list". Conversion errors of share links stay LinkError.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stateless operations on a configuration held as an insertion-ordered JSON object.
class ConfigBuilder {
public:
    // The IPv4 prefixes routed into the tunnel adapter: all IPv4 space below 224.0.0.0 except
    // the private, loopback, link-local and shared ranges, smallest set in ascending order. The
    // tunnel takes the global IPv6 space (2000::/3) besides.
    static const std::array<std::string_view, 49>& tunRoutes();

    // The starting configuration of a server: a JSON server's own object, or the share-link
    // converter's configuration after its repair steps. A new object each call. Throws
    // ConfigError or LinkError.
    static Json base(const ServerItem& server);
    // The proxy outbound of a share link after the repair steps: what base() puts in front of the
    // converter's template, without building the rest. Throws ConfigError or LinkError.
    static Json linkOutbound(std::string_view link);

    // Adds DNS, fragmentation, multiplexing and (with `routing`) the user's routing rules.
    // Throws ConfigError when a value it edits has the wrong type.
    static void applySettings(Json& config, const ServerItem& server, const AppSettings& settings,
                              bool routing = true);

    // Makes sure an outbound tagged "direct" exists. Throws ConfigError.
    static void ensureDirectOutbound(Json& config);

    // The address (a name or an IP address) the first outbound connects to; absent when the
    // configuration names none or cannot be read.
    static std::optional<std::string> serverHost(const ServerItem& server);

    // Whether the outbound tagged `tag` carries no tunnel traffic: "direct", "block",
    // "blackhole", and the outbounds this builder adds for the user's rules.
    static bool bypassesTunnel(std::string_view tag);

    // The first outbound's tag; gives it the tag "proxy" when it has none. Throws ConfigError.
    static std::string proxyTag(Json& config);

    // The live routing rules of `config`, creating "routing" and "rules" as needed. Throws
    // ConfigError.
    static Json& routingRules(Json& config);

    // The compact tunnel configuration; the core serves its counters on `statsPort`.
    static std::string forWindowsTun(const ServerItem& server, int statsPort,
                                     const AppSettings& settings);

    // The compact probe configuration: one HTTP proxy listener on `port`, everything through the
    // first outbound, and nothing else of the server's that listens or runs beside it.
    static std::string forProbe(const ServerItem& server, int port, const AppSettings& settings);

private:
    static void fixHttpUpgrade(Json& config, std::string_view link);
    static void applyFinalMask(Json& config, std::string_view link);
    static void fixLinkStream(Json& config);
    static bool isIp(std::string_view text);
    static std::optional<std::string> serverAddress(const Json& outbound);
    static void addStats(Json& config, int port);
};

}  // namespace zelvan
