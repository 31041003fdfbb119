/*
 * Shared checks and building blocks for the scheme readers. Address, port and flow checks either
 * hand back a usable value or throw LinkError, so a reader can put their results straight into its
 * JSON. The small optional helpers decide whether a blank or absent value becomes text, null or
 * nothing. proxyOutbound comes last: it wraps the finished settings and stream into one tagged
 * outbound.
 */
#include "core/links/share_link_outbound.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "core/links/share_link.h"
#include "text/uri.h"

namespace zelvan::share_link {
namespace {

// Empty text is not a number here, which the && order settles before all_of, since all_of is true
// for an empty range.
bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An IPv6 literal (brackets already gone), a dotted IPv4 address, or a name whose labels DNS can
// carry: 1 to 63 bytes each, 253 in all. Numbers alone are read as an IPv4 address, so
// "300.1.1.1" is no name either.
bool isHost(std::string_view address) {
    // A single colon selects the IPv6 reading, which checks characters and not grouping: "fe80::1"
    // passes, "host:80" fails at its first letter.
    if (address.find(':') != std::string_view::npos) {
        return std::all_of(address.begin(), address.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        });
    }
    // One final dot is the root of a fully qualified name. Left in place, it would make
    // "example.com." end in an empty label and be refused; "example.com.." still is.
    if (address.ends_with('.')) {
        address.remove_suffix(1);
    }
    if (address.empty() || address.size() > 253) {
        return false;
    }
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = address.find('.', start);
        // Without a further dot, npos - start exceeds what is left, and substr clamps it to the
        // end of the text.
        labels.push_back(address.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (std::any_of(labels.begin(), labels.end(),
                    [](std::string_view label) { return label.empty() || label.size() > 63; })) {
        return false;
    }
    if (std::all_of(labels.begin(), labels.end(), isDigits)) {
        // The length test runs before std::stoi, so a long run of digits cannot make it throw
        // out_of_range. "1.2.3" fails on the label count.
        return labels.size() == 4 && std::all_of(labels.begin(), labels.end(), [](auto label) {
                   return label.size() <= 3 && std::stoi(std::string(label)) <= 255;
               });
    }
    // Only lengths were checked for a name, so underscores and the raw UTF-8 bytes of an
    // international name pass.
    return true;
}

}  // namespace

void failInvalidUrl() {
    throw LinkError(LinkError::Kind::InvalidArgument, "ссылка не читается", "url is invalid");
}

void failUnsupportedTransport() {
    throw LinkError(LinkError::Kind::Unsupported, "ядро не поддерживает этот транспорт",
                    "this transport is not supported by the core");
}

void failUnsupported(const std::string& ru, const std::string& en) {
    throw LinkError(LinkError::Kind::Unsupported, ru, en);
}

std::string serverAddress(std::string address) {
    if (address.empty()) {
        throw LinkError(LinkError::Kind::InvalidArgument, "нет адреса сервера",
                        "the server address is missing");
    }
    const auto unusable = [](std::string_view text) {
        for (const char c : text) {
            // Where char is signed, bytes from 0x80 up would compare as negative, and every
            // non-ASCII name would look like a control character.
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte == 0x7F) {
                return true;
            }
        }
        return false;
    };
    // A host is never percent-decoded on its way to the core, but an escaped space or NUL is
    // just as unreachable as a written one.
    const bool escaped = address.find('%') != std::string::npos;
    // Decoding serves this test alone; the address is returned as written. "a%20b" is refused
    // here, and text that cannot be decoded falls back to the raw form, which has already passed.
    if (unusable(address) ||
        (escaped && unusable(uri::decodeComponent(address).value_or(address)))) {
        throw LinkError(LinkError::Kind::InvalidArgument,
                        "в адресе сервера пробел или управляющий символ",
                        "the server address holds a space or a control character");
    }
    if (!isHost(address)) {
        throw LinkError(LinkError::Kind::InvalidArgument,
                        "адрес сервера — не имя хоста и не IP-адрес",
                        "the server address is neither a host name nor an IP address");
    }
    return address;
}

int serverPort(std::optional<std::int64_t> port) {
    // No value means the link left the port out. A reader that found an unreadable port must call
    // failPort itself, or the link would silently get 443.
    if (!port) {
        return kDefaultPort;
    }
    // The range is tested on the 64-bit value, before narrowing: 4294967739 cast to a 32-bit int
    // first would typically turn into 443.
    if (*port < 1 || *port > 65535) {
        failPort();
    }
    return static_cast<int>(*port);
}

void failPort() {
    throw LinkError(LinkError::Kind::InvalidArgument, "порт должен быть целым числом от 1 до 65535",
                    "the port must be a whole number from 1 to 65535");
}

void requireCurrentFlow(const std::optional<std::string>& flow) {
    constexpr std::string_view kFamily = "xtls-rprx-";
    if (!flow || !flow->starts_with(kFamily)) {
        return;
    }
    // "xtls-rprx-vision" leaves "vision" and passes; "xtls-rprx-direct" leaves "direct" and
    // throws.
    const std::string_view kind = std::string_view(*flow).substr(kFamily.size());
    if (kind != "vision" && kind != "vision-udp443") {
        failUnsupportedTransport();
    }
}

Json orNull(const std::optional<std::string>& value) {
    // Empty text is still a value and gives "", not null; run it through nonEmpty first where
    // blank should mean absent.
    return value ? Json(*value) : Json();
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

Json proxyOutbound(std::string_view protocol, Json settings, Json stream) {
    Json outbound = Json::object();
    json::reserve(outbound, 5);
    outbound["tag"] = "proxy";
    outbound["protocol"] = std::string(protocol);
    outbound["settings"] = std::move(settings);
    outbound["streamSettings"] = std::move(stream);
    // Carrying a mux block keeps the user's multiplexing setting off link servers.
    outbound["mux"] = Json::object({{"enabled", false}, {"concurrency", 8}});
    return outbound;
}

}  // namespace zelvan::share_link
