/*
 * Splits link text into its parts, writes the parts back as text, and percent-encodes or decodes
 * single components. Parsing narrows one string view step by step: the scheme comes off the front,
 * the fragment and query off the back, then the authority, and what remains is the path. Percent
 * escapes stay as written in the parsed parts, so toString can repeat them, and decoding waits
 * until a query item is asked for. Unreadable input gives an absent result, while a query piece
 * that cannot be decoded falls back to its raw text.
 */
#include "text/uri.h"

#include "text/text.h"

namespace zelvan::uri {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Plain comparisons do not depend on the locale and accept negative char values (bytes from 0x80
// up), which std::isalpha must not be given.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The view over the literal leaves out its terminating zero, so a NUL byte is not found here and
// gets encoded as %00.
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) ||
           std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
}

// Every "%" starts a two-digit hexadecimal escape.
bool hasValidEscapes(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so i + 2 = 2 is already past
            // the end, while "%41" has size 3 and passes.
            if (i + 2 >= s.size()) {
                return false;
            }
            if (hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}

bool isValidScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s.front())) {
        return false;
    }
    for (const char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Lower-cases ASCII letters except inside percent escapes, which keep their spelling.
std::string lowerHost(std::string_view host) {
    std::string out;
    out.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        // parseAuthority has already checked its escapes, but withHost passes any text, so a "%"
        // too near the end is copied as an ordinary character.
        if (host[i] == '%' && i + 2 < host.size()) {
            out.append(host.substr(i, 3));
            i += 2;
        } else {
            const char c = host[i];
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    return out;
}

// A port of decimal digits only, at most 65535; leading zeros are allowed.
std::optional<int> parsePort(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : s) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value never exceeds 655359 and cannot overflow int
        // however long the text is. "65536" reaches 6553, then 65536, and is refused.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return value;
}

// Reads "userinfo@host:port" into `uri`; false when it cannot be read.
bool parseAuthority(std::string_view authority, Uri& uri) {
    // Checked over the whole authority before anything is stored, so user info, host and port are
    // all covered.
    if (!hasValidEscapes(authority)) {
        return false;
    }
    // Passwords may hold "@", so the host begins after the last one.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        // For "user:p@ss@host:443" this stores "user:p@ss" and leaves "host:443".
        uri.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    bool hasPortSeparator = false;
    // Bracketed hosts are handled apart because an IPv6 literal holds colons itself. In
    // "[::1]:443" the closing bracket is at 4, the host is "::1" and the rest ":443" gives port
    // "443". Anything but a colon after the bracket is an error.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            hasPortSeparator = true;
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        hasPortSeparator = true;
        port = authority.substr(colon + 1);
    }
    uri.host = lowerHost(host);
    // A colon with nothing after it ("host:") is accepted and leaves the port absent, so toString
    // writes "host" without the colon.
    if (hasPortSeparator && !port.empty()) {
        uri.port = parsePort(port);
        if (!uri.port) {
            return false;
        }
    }
    return true;
}

// Never fails: a malformed escape or decoded bytes that are not UTF-8 give the text as written,
// where "+" also stays "+". "100%" comes back as "100%".
std::string decodeOrRaw(std::string_view s) {
    return decodeComponent(s, true).value_or(std::string(s));
}

}  // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string encodeComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c)) {
            out.push_back(c);
        } else {
            // char may be signed; without the cast a byte such as 0xC3 could be negative and index
            // outside the digit table. As unsigned it splits into 12 and 3, giving "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::string queryText(const QueryItems& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        // The first item always adds "?", so an empty `out` marks the first item exactly. Names
        // are appended as given; only values are encoded.
        out += out.empty() ? "?" : "&";
        out += name + "=" + encodeComponent(value);
    }
    return out;
}

std::optional<std::string> decodeComponent(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // An escaped "%2B" is pushed straight out as "+", so it does not become a space even
            // with plusAsSpace.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // UTF-8 is checked only once all bytes are collected, since one character may span several
    // escapes: "%C3%A9" is valid together, "%C3" alone is not. The parameter `text` does not hide
    // the namespace, because a name before "::" is looked up only among namespaces, types and
    // templates.
    return text::decodeUtf8Strict(out);
}

std::optional<Uri> parse(std::string_view text) {
    Uri uri;
    std::string_view rest = text;

    // A scheme is present when a ":" comes before any "/", "?" or "#".
    const std::size_t colon = rest.find(':');
    // With no delimiter find_first_of gives npos, the largest value, so the comparison still
    // holds. "example.com:8080/x" therefore reads as scheme "example.com" and path "8080/x"; a
    // host needs "//" before it.
    if (colon != std::string_view::npos && colon < rest.find_first_of("/?#")) {
        const std::string_view scheme = rest.substr(0, colon);
        if (!isValidScheme(scheme)) {
            return std::nullopt;
        }
        uri.scheme = text::toLower(scheme);
        rest.remove_prefix(colon + 1);
    }

    // The fragment is cut before the query because it may hold "?" itself: "a#b?c" has the
    // fragment "b?c" and no query. Both are gone before the authority is read, so "//host?x" ends
    // the host at "?".
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        uri.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        uri.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        uri.hasAuthority = true;
        if (!parseAuthority(authority, uri)) {
            return std::nullopt;
        }
        // The slash stays with the path, so "//host/a" gives "/a" and "//host" gives an empty
        // path.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    uri.path = std::string(rest);
    return uri;
}

QueryItems Uri::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    if (!query) {
        return items;
    }
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its name or
    // value and does not act as a separator.
    for (const std::string& piece : text::split(*query, "&")) {
        if (piece.empty()) {
            continue;
        }
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            items.emplace_back(decodeOrRaw(piece), std::string());
        } else {
            const std::string_view view(piece);
            items.emplace_back(decodeOrRaw(view.substr(0, eq)), decodeOrRaw(view.substr(eq + 1)));
        }
    }
    return items;
}

std::optional<std::string> Uri::queryParameter(std::string_view name) const {
    // Decodes only what it must: names without escapes compare as written, and only the value
    // asked for is decoded.
    if (!query) {
        return std::nullopt;
    }
    std::string_view rest = *query;
    // Walks views into the stored query without building a list. `rest` moves on before any
    // `continue`, so empty or unmatched pieces cannot stall the loop.
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const std::size_t eq = piece.find('=');
        const std::string_view rawName = piece.substr(0, eq);
        const bool escaped = rawName.find_first_of("%+") != std::string_view::npos;
        // `name` is the decoded form: "my%20key=1" and "my+key=1" both match "my key".
        if (escaped ? decodeOrRaw(rawName) != name : rawName != name) {
            continue;
        }
        // A name without "=" is present with an empty value, which differs from the absent result
        // for a name not found.
        return eq == std::string_view::npos ? std::string() : decodeOrRaw(piece.substr(eq + 1));
    }
    return std::nullopt;
}

std::string Uri::toString() const {
    std::string out;
    if (!scheme.empty()) {
        out.append(scheme).push_back(':');
    }
    if (hasAuthority) {
        out.append("//");
        if (userInfo) {
            out.append(*userInfo).push_back('@');
        }
        // Puts back the brackets that parsing dropped; without them the colons of an IPv6 host
        // would read as a port separator.
        if (host.find(':') != std::string::npos) {
            out.append("[").append(host).append("]");
        } else {
            out.append(host);
        }
        if (port) {
            out.append(":").append(std::to_string(*port));
        }
        if (!path.empty() && path.front() != '/') {
            out.push_back('/');
        }
    }
    out.append(path);
    if (query) {
        out.append("?").append(*query);
    }
    if (fragment) {
        out.append("#").append(*fragment);
    }
    return out;
}

Uri Uri::withHost(std::string_view newHost) const {
    Uri copy = *this;
    // The size test keeps a lone "[" from being treated as a pair and makes size() - 2 unable to
    // wrap around.
    if (newHost.size() >= 2 && newHost.front() == '[' && newHost.back() == ']') {
        newHost = newHost.substr(1, newHost.size() - 2);
    }
    copy.host = lowerHost(newHost);
    copy.hasAuthority = true;
    return copy;
}

}  // namespace zelvan::uri
