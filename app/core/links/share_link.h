#pragma once
// The share-link converter: a vless://, vmess://, trojan://, ss://, socks:// or hysteria link
// in, a complete core configuration out.

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/lang.h"
#include "text/json_util.h"

namespace zelvan {

// Why a link could not be converted. what() is the converter's fixed English reason (for example
// "url is invalid"); shown() is the reason users read after the caller's prefix.
class LinkError : public LocalizedError {
public:
    enum class Kind {
        InvalidArgument,  // unknown scheme, wrong prefix, unreadable URI or vmess payload, no
                          // usable server address or port
        Type,             // a vmess field of the wrong JSON type
        Format,           // socks user info that is not Base64 or UTF-8
        Range,            // socks user info without ":"
        Unsupported,      // a transport, flow, plugin or obfuscation the core cannot run
    };
    LinkError(Kind kind, std::string_view ru, std::string_view en)
        : LocalizedError(std::string(en), tr(ru, en)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The link as the readers take it: "&amp;" between query items read as "&", a vmess link's
// "#name" cut off, a Shadowsocks link written wholly in Base64 spelled out. The configuration
// builder reads the link's parameters from this text too.
std::string normalizedShareLink(std::string_view link);

// The proxy outbound for `link`, pruned of nulls and empties. Throws LinkError.
Json shareLinkOutbound(std::string_view link);

// The full configuration around a proxy outbound: the fixed template (pruned) with the outbound
// in front of its own.
Json configAround(Json proxy);

// The full configuration for `link`: configAround(shareLinkOutbound(link)). Throws LinkError.
Json shareLinkConfig(std::string_view link);

// The same configuration as JSON text indented by two spaces. Throws LinkError.
std::string convertShareLink(std::string_view link);

}  // namespace zelvan
