/*
 * Reads the panel's answer headers into a PanelHeaders record. readPanelHeaders looks each header
 * up by name and hands its value to a small reader, which returns an absent value for anything it
 * cannot use, so one bad header does not affect the others. Values arrive as raw bytes: links are
 * trimmed and filtered, numbers are checked against limits, and file names go through unquoting,
 * character decoding and clean-up in that order. deviceRefusalText later words the refusal found
 * here for the user.
 */
#include "core/subscription/panel_headers.h"

#include <algorithm>
#include <array>

#include "core/external_link.h"
#include "core/lang.h"
#include "text/text.h"
#include "text/uri.h"

namespace zelvan {
namespace {

// The lookup is exact, so both the map's keys and the name asked for must be in lower case.
std::optional<std::string> find(const HeaderMap& headers, std::string_view name) {
    const auto found = headers.find(name);
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> openableLink(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    std::string link = text::trim(*value);
    // The trimmed link is the one that is checked and returned, so callers get exactly the text
    // that passed.
    if (!isOpenableLink(link)) {
        return std::nullopt;
    }
    return link;
}

// Header bytes as text: strict UTF-8, else each byte as one Latin-1 character.
std::string headerText(std::string_view bytes) {
    // A lone byte 0xE9 is not valid UTF-8, for example, and comes out as "é" by way of Latin-1.
    if (std::optional<std::string> utf8 = text::decodeUtf8Strict(bytes)) {
        return *utf8;
    }
    return text::decodeLatin1(bytes);
}

// The value of one "name=value" parameter: quotes removed (with their backslash escapes).
std::string parameterValue(std::string_view raw) {
    const std::string value = text::trim(raw);
    // The length test matters for a value that is a single quote character, which would otherwise
    // count as both the opening and the closing quote.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return value;
    }
    std::string unquoted;
    // Runs between the outer quotes. In "a\"b" the backslash is skipped and the quote after it
    // kept, giving a"b. The i + 2 test stops a backslash just before the closing quote from
    // escaping it; that backslash is kept as an ordinary character.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        unquoted.push_back(value[i]);
    }
    return unquoted;
}

// A file name as a subscription's name: the last path piece, without the extension a
// subscription file usually has; absent when empty or holding a control character.
std::optional<std::string> asName(std::string name) {
    // Cuts at either kind of slash, so a Windows path such as C:\subs\my.txt leaves my.txt, and
    // then "my" once the extension is gone.
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    static constexpr std::array<std::string_view, 6> kExtensions = {".txt",  ".yaml", ".yml",
                                                                    ".json", ".conf", ".list"};
    const std::string lower = text::toLower(name);
    for (const std::string_view extension : kExtensions) {
        if (lower.ends_with(extension)) {
            name.resize(name.size() - extension.size());
            // Only one extension is removed: "home.yaml.txt" becomes "home.yaml".
            break;
        }
    }
    name = text::trim(name);
    for (const char c : name) {
        // The cast is needed because char may be signed: the bytes of non-ASCII letters would be
        // negative and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    // Tested after the extension and the spaces are gone, so a file called just ".txt" gives no
    // name.
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

bool isTruthyHeader(std::string_view value) {
    const std::string word = text::toLower(text::trim(value));
    return word == "true" || word == "1" || word == "yes" || word == "on";
}

std::optional<std::chrono::hours> readUpdateInterval(std::string_view value) {
    const std::optional<std::int64_t> hours = text::parseInt(text::trim(value));
    if (!hours || *hours <= 0) {
        return std::nullopt;
    }
    // The plain number is compared before it becomes a duration, so a huge value cannot overflow
    // one. With a maximum of 168 hours, 12 stays 12 and 500 becomes 168.
    if (*hours > kMaxUpdateInterval.count()) {
        return kMaxUpdateInterval;
    }
    return std::max(kMinUpdateInterval, std::chrono::hours(*hours));
}

std::optional<std::string> readDispositionName(std::string_view value) {
    std::optional<std::string> plain;
    std::optional<std::string> extended;
    for (const std::string& piece : text::split(value, ";")) {
        const std::size_t eq = piece.find('=');
        // Skips pieces without a value, such as the leading "attachment".
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = text::toLower(text::trim(std::string_view(piece).substr(0, eq)));
        const std::string raw = parameterValue(std::string_view(piece).substr(eq + 1));
        if (key == "filename") {
            plain = headerText(raw);
        } else if (key == "filename*") {
            // charset'language'percent-encoded; only UTF-8 (and its ASCII subset) is read.
            const std::size_t first = raw.find('\'');
            // In UTF-8''My%20VPN.txt the quotes are at 5 and 6: the charset is the text before the
            // first, the language between them is empty, and the rest decodes to "My VPN.txt".
            // With fewer than two quotes the parameter is ignored.
            const std::size_t second =
                first == std::string::npos ? std::string::npos : raw.find('\'', first + 1);
            if (second == std::string::npos) {
                continue;
            }
            const std::string charset = text::toLower(raw.substr(0, first));
            if (charset != "utf-8" && charset != "us-ascii") {
                continue;
            }
            std::optional<std::string> decoded = uri::decodeComponent(raw.substr(second + 1));
            // The percent-decoded bytes must themselves be UTF-8; otherwise a plain filename, if
            // there is one, is used.
            if (decoded && text::decodeUtf8Strict(*decoded)) {
                extended = std::move(decoded);
            }
        }
    }
    // The extended form wins wherever it stands in the header, but if asName rejects it the plain
    // form still gets its turn.
    if (extended) {
        if (std::optional<std::string> name = asName(*extended)) {
            return name;
        }
    }
    return plain ? asName(*plain) : std::nullopt;
}

std::optional<DateTime> readRefillDate(std::string_view value) {
    // The last second of the year 9999: later dates cannot be written back.
    constexpr std::int64_t kLatest = 253'402'300'799;
    const std::optional<std::int64_t> seconds = text::parseInt(text::trim(value));
    // Zero and negative numbers are treated as no date rather than as a day in 1970 or earlier.
    if (!seconds || *seconds <= 0 || *seconds > kLatest) {
        return std::nullopt;
    }
    return DateTime::fromEpochSeconds(*seconds);
}

std::string deviceRefusalText(DeviceRefusal refusal, const std::optional<std::string>& announce) {
    // Every value other than NotSupported gets the device limit text, None included, so call this
    // only when there was a refusal.
    std::string text =
        refusal == DeviceRefusal::NotSupported
            ? tr("Продавец не принимает это устройство: оно не назвало себя",
                 "The seller does not accept this device: it did not identify itself")
            : tr("Это устройство сверх лимита устройств продавца",
                 "This device is over the seller's device limit");
    if (announce && !text::trim(*announce).empty()) {
        text += "\n" + text::trim(*announce);
    }
    return text;
}

PanelHeaders readPanelHeaders(const HeaderMap& headers) {
    PanelHeaders read;
    const auto truthy = [&](std::string_view name) {
        // A header that was not sent counts as false.
        const std::optional<std::string> value = find(headers, name);
        return value && isTruthyHeader(*value);
    };
    // A panel that wanted an identity it did not get also says "limit", so that one is read
    // first. "x-hwid-limit" alone counts only as the word "true": some panels put the number
    // of devices allowed there in every answer, and a limit of 1 must not read as a refusal.
    const std::optional<std::string> limit = find(headers, "x-hwid-limit");
    if (truthy("x-hwid-not-supported")) {
        read.deviceRefusal = DeviceRefusal::NotSupported;
    } else if (truthy("x-hwid-max-devices-reached") ||
               (limit && text::toLower(text::trim(*limit)) == "true")) {
        read.deviceRefusal = DeviceRefusal::LimitReached;
    }
    if (const std::optional<std::string> value = find(headers, "profile-update-interval")) {
        read.updateInterval = readUpdateInterval(*value);
    }
    read.webPageUrl = openableLink(find(headers, "profile-web-page-url"));
    if (const std::optional<std::string> value = find(headers, "content-disposition")) {
        read.fileName = readDispositionName(*value);
    }
    read.announceUrl = openableLink(find(headers, "announce-url"));
    if (const std::optional<std::string> value = find(headers, "subscription-refill-date")) {
        read.refillDate = readRefillDate(*value);
    }
    return read;
}

}  // namespace zelvan
