#pragma once
// Percent-encoding and a reader for links and URLs (RFC 3986 shapes, read leniently).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan::uri {

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexValue(char c);

// Leaves letters, digits and - _ . ! ~ * ' ( ) unchanged; every other byte becomes %XX (upper
// case hex) of its UTF-8 bytes.
std::string encodeComponent(std::string_view text);

// Decodes %XX escapes; with plusAsSpace "+" becomes a space. Absent when an escape is malformed
// or the decoded bytes are not valid UTF-8.
std::optional<std::string> decodeComponent(std::string_view text, bool plusAsSpace = false);

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// "?name=value&…" with every value percent-encoded; empty for no items.
std::string queryText(const QueryItems& items);

struct Uri {
    std::string scheme;                   // lower-cased; empty for a relative reference
    bool hasAuthority = false;            // "//" followed the scheme
    std::optional<std::string> userInfo;  // raw, exactly as written, without "@"
    std::string host;                     // lower-cased; an IPv6 literal without brackets
    std::optional<int> port;              // absent when not written
    std::string path;                     // raw
    std::optional<std::string> query;     // raw, without "?"
    std::optional<std::string> fragment;  // raw, without "#"

    // Query items in order, names and values percent-decoded with "+" read as a space; an item
    // whose escapes are malformed keeps its raw text.
    QueryItems queryItems() const;
    // The first item of that name.
    std::optional<std::string> queryParameter(std::string_view name) const;
    bool hasQueryParameters() const { return query.has_value() && !query->empty(); }

    // The URI written back as text (IPv6 hosts in brackets again).
    std::string toString() const;
    // A copy with another host, lower-cased; brackets around an IPv6 literal are dropped.
    Uri withHost(std::string_view newHost) const;
};

// Reads a URI. Absent when it cannot be read: an invalid scheme, a port that is not a number
// in 0..65535, an unclosed IPv6 bracket, or a malformed percent escape in the authority.
std::optional<Uri> parse(std::string_view text);

}  // namespace zelvan::uri
