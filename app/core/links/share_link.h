#pragma once
// The share-link converter: a vless://, vmess://, trojan://, ss://, socks:// or hysteria link
// in, a complete core configuration out.

#include <stdexcept>
#include <string>
#include <string_view>

#include "text/json_util.h"

namespace zelvan {

// Why a link could not be converted. The message is the one users see after the caller's
// prefix (for example "url is invalid").
class LinkError : public std::runtime_error {
public:
    enum class Kind {
        InvalidArgument,  // unknown scheme, wrong prefix, unreadable URI or vmess payload
        Type,             // a vmess field of the wrong JSON type
        Format,           // socks user info that is not Base64 or UTF-8
        Range,            // socks user info without ":"
    };
    LinkError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The full configuration for `link`: the proxy outbound plus the fixed template, pruned of
// nulls and empties. Throws LinkError.
Json shareLinkConfig(std::string_view link);

// The same configuration as JSON text indented by two spaces. Throws LinkError.
std::string convertShareLink(std::string_view link);

}  // namespace zelvan
