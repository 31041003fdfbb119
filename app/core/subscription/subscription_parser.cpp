/*
 * Turns the body of a subscription or a pasted text into server entries, and handles the HTTP
 * headers around a download. parseBody trims the text and sends JSON to parseJsonBody; everything
 * else is read line by line as share links, after a Base64 attempt when no "://" is present. Clash
 * documents arrive already parsed through parseClash. Sing-box and Clash entries both go through
 * addProxy, which turns them into share links, while other JSON configurations are kept whole.
 * Names and descriptions of links come from splitFragment, which separates the text after "#" into
 * a name and parameters.
 */
#include "core/subscription/subscription_parser.h"

#include <algorithm>
#include <stdexcept>

#include "core/lang.h"
#include "text/base64.h"
#include "text/json_util.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

// Counted in code points, with the closing "…" included.
constexpr std::size_t kShortDescLimit = 30;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isWordOrDash(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One fragment parameter: a letter, then letters, digits, "_" or "-", then "=" and any value.
bool isParam(std::string_view piece) {
    if (piece.empty() || !isAsciiLetter(piece.front())) {
        return false;
    }
    std::size_t k = 1;
    while (k < piece.size() && isWordOrDash(piece[k])) {
        ++k;
    }
    // A name that runs to the end, or stops at another character, is no parameter: "abc" and "a
    // b=1" fail, "a=" passes with an empty value.
    return k < piece.size() && piece[k] == '=';
}

// Length of the line terminator at `at` ("\n", "\r", U+2028, U+2029), 0 when there is none.
std::size_t lineTerminatorAt(std::string_view s, std::size_t at) {
    // `at` must be inside `s`, since the byte is read without a check.
    if (s[at] == '\n' || s[at] == '\r') {
        return 1;
    }
    // Both separators take three bytes in UTF-8. Near the end substr gives a shorter piece, which
    // simply does not match.
    if (s.substr(at, 3) == "\xE2\x80\xA8" || s.substr(at, 3) == "\xE2\x80\xA9") {
        return 3;
    }
    return 0;
}

// Where the parameter list of a decoded fragment begins: the first "?" such that the text
// before it holds no line break and the text after it is "name=value" pieces joined by "&".
// This is the regular expression ^(.*?)\?(P(?:&P)*)$ with P = [A-Za-z][\w-]*=[^&]*, read in
// linear time so a hostile link cannot make it slow.
std::optional<std::size_t> paramListStart(std::string_view s) {
    // valid[k]: every piece after the k-th "&" is a parameter.
    std::vector<std::size_t> amps;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            amps.push_back(i);
        }
    }
    std::vector<bool> validAfter(amps.size(), false);
    bool rest = true;
    // Going backwards checks each piece once and lets one bad piece spoil all the entries before
    // it. In "a?x=1&bad&y=2" the entry for the second "&" is true and the one for the first is
    // false, so the "?" is refused and the whole text stays a name.
    for (std::size_t k = amps.size(); k-- > 0;) {
        const std::size_t end = k + 1 < amps.size() ? amps[k + 1] : s.size();
        rest = rest && isParam(s.substr(amps[k] + 1, end - amps[k] - 1));
        validAfter[k] = rest;
    }
    std::size_t nextAmp = 0;  // index into amps of the first "&" after the candidate
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only breaks before the chosen "?" matter: the loop returns as soon as it finds one that
        // fits, so a parameter's value may hold a line break.
        if (lineTerminatorAt(s, i) != 0) {
            return std::nullopt;  // "." never crosses a line break
        }
        if (s[i] != '?') {
            continue;
        }
        // The index only moves forward along with `i`, which keeps the whole scan linear however
        // many "?" there are.
        while (nextAmp < amps.size() && amps[nextAmp] < i) {
            ++nextAmp;
        }
        const std::size_t end = nextAmp < amps.size() ? amps[nextAmp] : s.size();
        // The first piece ends at the next "&"; validAfter answers for the rest. In "A?b?c=1" the
        // first "?" is followed by "b?c=1", which is no parameter, so the second is taken and the
        // name becomes "A?b".
        if (isParam(s.substr(i + 1, end - i - 1)) &&
            (nextAmp == amps.size() || validAfter[nextAmp])) {
            return i;
        }
    }
    return std::nullopt;
}

// The header value of the operating system: the controller's "windows" or "linux" written
// as a name; the product's own platform when nothing is known.
std::string osHeader(const DeviceInfo& deviceInfo) {
    const auto os = deviceInfo.find("os");
    if (os == deviceInfo.end() || os->second.empty()) {
        return "Windows";
    }
    std::string name = os->second;
    // Only a lower-case ASCII first letter changes: "linux" becomes "Linux", and a name already
    // capitalised stays as it is.
    if (name.front() >= 'a' && name.front() <= 'z') {
        name.front() = static_cast<char>(name.front() - 'a' + 'A');
    }
    return name;
}

// An absent key stays absent here; asciiOnly then makes an empty header value of it.
std::optional<std::string> lookup(const DeviceInfo& deviceInfo, const std::string& key) {
    const auto found = deviceInfo.find(key);
    if (found == deviceInfo.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A sing-box configuration: its outbounds name their protocol by "type", an Xray one's by
// "protocol".
bool isSingBox(const Json& document) {
    const Json* outbounds = document.is_object() ? json::present(document, "outbounds") : nullptr;
    if (outbounds == nullptr || !outbounds->is_array()) {
        return false;
    }
    bool typed = false;
    for (const Json& outbound : *outbounds) {
        // One element that is no object, or that has "protocol", settles it against sing-box,
        // whatever the others hold. An empty list is not sing-box either, because nothing in it
        // has a "type".
        if (!outbound.is_object() || json::has(outbound, "protocol")) {
            return false;
        }
        typed = typed || json::has(outbound, "type");
    }
    return typed;
}

}  // namespace

// Drops the count of unsupported proxies; callers that report it need parseBody.
std::vector<ServerItem> SubscriptionParser::parse(std::string_view text) {
    return parseBody(text).servers;
}

SubscriptionParser::Body SubscriptionParser::parseBody(std::string_view text) {
    std::string content = text::trim(text);
    if (content.starts_with('[') || content.starts_with('{')) {
        return parseJsonBody(content);
    }
    // A share link contains "://", and ":" is not in the Base64 alphabet, so only text without it
    // can be an encoded list. If decoding fails the text goes on unchanged; if it succeeds the
    // result goes straight to the line loop.
    if (content.find("://") == std::string::npos) {
        if (std::optional<std::string> decoded = tryBase64(content)) {
            content = std::move(*decoded);
        }
    }
    std::vector<ServerItem> items;
    for (const std::string& rawLine : text::splitLines(content)) {
        std::string line = text::trim(rawLine);
        // Blank lines, remarks and unknown schemes are passed over without being counted as
        // unsupported.
        if (!isServerLink(line)) {
            continue;
        }
        // Name and description must be read before `line` is moved into the item below.
        std::string name = linkName(line);
        std::optional<std::string> description = linkDescription(line);
        items.emplace_back(std::move(name), std::move(line), std::nullopt, std::move(description));
    }
    return {std::move(items), 0};
}

// A cheap look at the text before any real parsing. The key must start its line, so an indented
// "proxies:" does not count.
bool SubscriptionParser::looksLikeClash(std::string_view text) {
    for (const std::string& line : text::splitLines(text)) {
        if (line.starts_with("proxies:")) {
            return true;
        }
    }
    return false;
}

// A document without a "proxies" list gives an empty body rather than an error.
SubscriptionParser::Body SubscriptionParser::parseClash(const Json& document) {
    Body body;
    const Json* proxies = document.is_object() ? json::present(document, "proxies") : nullptr;
    if (proxies == nullptr || !proxies->is_array()) {
        return body;
    }
    for (const Json& proxy : *proxies) {
        addProxy(body, clashProxy(proxy));
    }
    return body;
}

// Unsupported proxies are counted so that the user can be told about them; selectors, direct
// routes and the like vanish without a trace.
void SubscriptionParser::addProxy(Body& body, ProxyEntry entry) {
    if (entry.kind == ProxyEntry::Kind::Unsupported) {
        ++body.unsupported;
        return;
    }
    if (entry.kind != ProxyEntry::Kind::Proxy) {
        return;
    }
    // The name is read back from the finished link, not taken from the fields, so the entry is
    // named just as the same link would be if pasted.
    std::string link = shareLinkOf(entry.fields);
    std::string name = linkName(link);
    body.servers.emplace_back(std::move(name), std::move(link));
}

bool SubscriptionParser::isServerLink(std::string_view text) {
    const std::string lower = text::toLower(text::trim(text));
    for (const std::string_view prefix : kLinkPrefixes) {
        if (lower.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Tries the sources in order: the fragment, the "ps" field of a VMess payload, the host, and last
// a general word.
std::string SubscriptionParser::linkName(std::string_view link) {
    std::string name = text::trim(splitFragment(link).name);
    if (!name.empty()) {
        return name;
    }
    constexpr std::string_view kVmess = "vmess://";
    if (link.starts_with(kVmess)) {
        if (const std::optional<std::string> payload = tryBase64(link.substr(kVmess.size()))) {
            const std::optional<Json> object = json::parse(*payload);
            if (object && object->is_object()) {
                // A readable payload ends the search even without "ps": the part after the scheme
                // is then Base64 and offers no host to show. A payload that is not a JSON object
                // falls through to the URI form below.
                return json::has(*object, "ps") ? json::textForm(object->at("ps")) : "VMess";
            }
        }
    }
    if (const std::optional<uri::Uri> parsed = uri::parse(link)) {
        return parsed->host;
    }
    return tr("Сервер", "Server");
}

std::optional<std::string> SubscriptionParser::linkDescription(std::string_view link) {
    const Fragment fragment = splitFragment(link);
    const auto param = fragment.params.find("serverDescription");
    if (param == fragment.params.end() || param->second.empty()) {
        return std::nullopt;
    }
    std::string description = param->second;
    // The description may be plain or Base64. The bytes EF BF BD are U+FFFD, the character that
    // replaces bytes which are not valid UTF-8.
    if (std::optional<std::string> decoded = tryBase64(description)) {
        // Text that only looks like Base64 decodes to garbage; keep it as written then.
        if (decoded->find("\xEF\xBF\xBD") == std::string::npos) {
            description = std::move(*decoded);
        }
    }
    // Shortening comes after decoding, since cutting the Base64 form first would damage the text.
    return shortDesc(description);
}

// Throws std::invalid_argument for an unreadable URL, so the caller must be ready for it.
std::string SubscriptionParser::withHost(std::string_view url, std::string_view host) {
    const std::optional<uri::Uri> parsed = uri::parse(url);
    if (!parsed) {
        throw std::invalid_argument("the URL cannot be read");
    }
    return parsed->withHost(host).toString();
}

// Version and model are free text from the system, so they pass through asciiOnly. A missing one
// is still listed, with an empty value.
SubscriptionParser::HeaderList SubscriptionParser::requestHeaders(std::string_view userAgent,
                                                                  std::string_view hwid,
                                                                  const DeviceInfo& deviceInfo) {
    return {
        {"User-Agent", std::string(userAgent)},
        {"x-hwid", std::string(hwid)},
        {"x-device-os", osHeader(deviceInfo)},
        {"x-ver-os", asciiOnly(lookup(deviceInfo, "os_version"))},
        {"x-device-model", asciiOnly(lookup(deviceInfo, "model"))},
    };
}

// Reads "name=number" pieces separated by ";". From "upload=10; download=20; total=-5; expire=0"
// come upload 10, download 20, total 0 and no expiry. For a repeated name the last piece wins.
SubscriptionParser::UserInfo SubscriptionParser::parseUserInfo(
    const std::optional<std::string>& value) {
    UserInfo info;
    if (!value) {
        return info;
    }
    std::map<std::string, std::int64_t, std::less<>> values;
    for (const std::string& piece : text::split(*value, ";")) {
        const std::vector<std::string> parts = text::split(piece, "=");
        // Also skips the empty piece that a trailing ";" leaves.
        if (parts.size() != 2) {
            continue;
        }
        // Traffic is never negative; a server that says so means nothing.
        values[text::trim(parts[0])] =
            std::max<std::int64_t>(0, text::parseInt(text::trim(parts[1])).value_or(0));
    }
    const auto get = [&](std::string_view key) -> std::int64_t {
        const auto found = values.find(key);
        return found == values.end() ? 0 : found->second;
    };
    info.upload = get("upload");
    info.download = get("download");
    info.total = get("total");
    // Zero, which is also what a missing or unreadable value gives, means no expiry date; from 1
    // on it is seconds since the epoch.
    if (const std::int64_t expire = get("expire"); expire >= 1) {
        info.expiresAt = DateTime::fromEpochSeconds(expire);
    }
    return info;
}

std::optional<std::string> SubscriptionParser::parseTitle(
    const std::optional<std::string>& rawValue) {
    if (!rawValue || rawValue->empty()) {
        return std::nullopt;
    }
    constexpr std::string_view kBase64Prefix = "base64:";
    const std::string_view value = *rawValue;
    if (value.starts_with(kBase64Prefix)) {
        // With the prefix present, a failed decoding gives no title; the raw text is not used
        // instead.
        return tryBase64(value.substr(kBase64Prefix.size()));
    }
    // Strict UTF-8 has to be tried first: every byte sequence is valid Latin-1, so the other order
    // would never reach UTF-8.
    if (std::optional<std::string> utf8 = text::decodeUtf8Strict(value)) {
        return utf8;
    }
    return text::decodeLatin1(value);
}

// The lower-case copy serves only the comparison; the URL is returned trimmed, in its own case. An
// absent value or one with another scheme gives nothing.
std::optional<std::string> SubscriptionParser::safeUrl(const std::optional<std::string>& value) {
    std::string trimmed = text::trim(value.value_or(""));
    const std::string lower = text::toLower(trimmed);
    for (const std::string_view scheme : {"https://", "http://", "tg://"}) {
        if (lower.starts_with(scheme)) {
            return trimmed;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SubscriptionParser::tryBase64(std::string_view text) {
    return base64::decodeLenientText(text);
}

std::vector<ServerItem> SubscriptionParser::parseJson(std::string_view text) {
    return parseJsonBody(text).servers;
}

SubscriptionParser::Body SubscriptionParser::parseJsonBody(std::string_view text) {
    Body body;
    std::vector<ServerItem>& items = body.servers;
    std::optional<Json> parsed = json::parse(text);
    if (!parsed) {
        return body;
    }
    // isSingBox has already checked that "outbounds" exists and is an array, so at() cannot fail
    // here.
    if (isSingBox(*parsed)) {
        for (const Json& outbound : parsed->at("outbounds")) {
            addProxy(body, singBoxOutbound(outbound));
        }
        return body;
    }
    // A single configuration becomes a list of one, so the loop below serves both shapes.
    if (!parsed->is_array()) {
        parsed = Json::array({std::move(*parsed)});
    }
    std::size_t position = 0;
    for (const Json& element : *parsed) {
        // Counted before the check, so the number in a made-up name is the place in the list: if
        // the first element is skipped, the next one is still "Server 2".
        ++position;
        if (!element.is_object() || !json::has(element, "outbounds")) {
            continue;
        }
        std::string name;
        if (json::has(element, "remarks")) {
            name = json::textForm(element.at("remarks"));
        } else if (json::has(element, "remark")) {
            name = json::textForm(element.at("remark"));
        } else {
            name = tr("Сервер ", "Server ") + std::to_string(position);
        }
        std::optional<std::string> description;
        if (const Json* meta = json::find(element, "meta"); meta != nullptr && meta->is_object()) {
            if (json::has(*meta, "serverDescription")) {
                description = shortDesc(json::textForm(meta->at("serverDescription")));
            }
        }
        // The element is stored whole as JSON, and its link stays absent.
        items.emplace_back(std::move(name), std::nullopt, json::compact(element),
                           std::move(description));
    }
    return body;
}

SubscriptionParser::Fragment SubscriptionParser::splitFragment(std::string_view link) {
    Fragment fragment;
    const std::size_t hash = link.find('#');
    if (hash == std::string_view::npos || hash + 1 == link.size()) {
        return fragment;
    }
    const std::string_view raw = link.substr(hash + 1);
    // The fragment is decoded before it is split, so an escaped "?" or "&" separates just like a
    // plain one. With broken escapes the text is used as written.
    // "#My%20server?serverDescription=abc" gives the name "My server" and one parameter.
    const std::string decoded = uri::decodeComponent(raw).value_or(std::string(raw));
    const std::optional<std::size_t> question = paramListStart(decoded);
    if (!question) {
        fragment.name = decoded;
        return fragment;
    }
    fragment.name = decoded.substr(0, *question);
    for (const std::string& piece :
         text::split(std::string_view(decoded).substr(*question + 1), "&")) {
        // Splitting at the first "=" keeps later ones in the value, such as Base64 padding. A
        // repeated name takes its last value.
        const std::size_t eq = piece.find('=');
        if (eq != std::string::npos && eq >= 1) {
            fragment.params.insert_or_assign(piece.substr(0, eq), piece.substr(eq + 1));
        }
    }
    return fragment;
}

std::optional<std::string> SubscriptionParser::shortDesc(const std::optional<std::string>& text) {
    const std::string trimmed = text::trim(text.value_or(""));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Length is measured in code points rather than bytes, so the cut cannot fall inside a UTF-8
    // sequence.
    const std::u32string points = text::codePoints(trimmed);
    if (points.size() <= kShortDescLimit) {
        return trimmed;
    }
    // One place is given up for the ellipsis: 31 code points become 29 and "…", while exactly 30
    // stay whole.
    return text::encodeUtf8(std::u32string_view(points).substr(0, kShortDescLimit - 1)) + "…";
}

std::string SubscriptionParser::asciiOnly(const std::optional<std::string>& text) {
    std::string out;
    for (const char c : text.value_or("")) {
        const auto byte = static_cast<unsigned char>(c);
        // Only printable ASCII passes, so line breaks and tabs cannot end up in a header value.
        if (byte < 0x20 || byte > 0x7E) {
            continue;  // also every byte of a non-ASCII character
        }
        // Dropped characters can bring two spaces together: "PC Имя 5" would otherwise keep both
        // spaces around the missing word, and becomes "PC 5".
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out.push_back(c);
    }
    return text::trim(out);
}

}  // namespace zelvan
