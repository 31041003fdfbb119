/*
 * Handles UTF-8 text: decoding, trimming, splitting, joining and number parsing. The functions
 * that need whole characters step through the bytes with decodeStep, which reports a code point,
 * its length and whether it was well formed. On malformed input decodeUtf8, codePoints and
 * printable substitute a replacement character, decodeUtf8Strict refuses the whole text, and trim
 * and splitList keep the bytes as they are. Splitting on separators or line ends, replacing and
 * ASCII case changes work on plain bytes.
 */
#include "text/text.h"

#include <charconv>

namespace zelvan::text {
namespace {

// One step of the UTF-8 decoder: the code point at `pos` and the bytes it took. A malformed
// sequence takes the longest prefix that could still have begun a valid sequence (at least one
// byte), so each maximal malformed subpart becomes exactly one replacement character.
struct Step {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

// Requires pos < s.size(). The length is at least 1 even for malformed input, which is what
// guarantees that the callers' loops advance and end.
Step decodeStep(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // The allowed range of the second byte excludes overlongs, surrogates and values above
    // U+10FFFF; later bytes are plain continuation bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0Fu;
        // After E0 a second byte below A0 would encode a value under U+0800, which has a shorter
        // form; after ED one above 9F would begin a surrogate.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07u;
        // F0 90 begins U+10000, the first value that needs four bytes, and F4 8F leads up to
        // U+10FFFF, the last one allowed.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        // Stray continuation bytes, C0, C1 and F5..FF cannot begin a sequence.
        return {kReplacementChar, 1, false};
    }
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        const std::size_t i = pos + length;
        if (i >= s.size() || byte(i) < low || byte(i) > high) {
            // The offending byte is not consumed, so it starts the next step: E2 82 41 gives one
            // replacement for E2 82 and then "A".
            return {kReplacementChar, length, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (byte(i) & 0x3Fu);
        ++length;
        // The narrowed range applies to the second byte alone.
        low = 0x80;
        high = 0xBF;
    }
    return {cp, length, true};
}

bool isValidScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The white-space code point that ends `s` exactly, or none. White space is at most three
// bytes long in UTF-8.
std::size_t trailingSpaceLength(std::string_view s) {
    // A suffix that starts inside a character begins with a continuation byte and decodes as
    // malformed, so the loop widens it. U+3000 (E3 80 80) fails at lengths 1 and 2 and matches at
    // 3.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        const std::size_t start = s.size() - len;
        const Step step = decodeStep(s, start);
        if (step.valid && step.length == len) {
            return isSpace(step.codePoint) ? len : 0;
        }
    }
    return 0;
}

bool isListSeparator(char32_t c) {
    return c == U',' || c == U';' || isSpace(c);
}

}  // namespace

// Covers the no-break spaces and the byte order mark U+FEFF, so trim also removes a leading mark.
// The zero-width space U+200B is not included.
bool isSpace(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const Step step = decodeStep(s, begin);
        // Malformed bytes are not white space; they stop the trimming and stay in the result.
        if (!step.valid || !isSpace(step.codePoint)) {
            break;
        }
        begin += step.length;
    }
    s.remove_prefix(begin);
    while (const std::size_t len = trailingSpaceLength(s)) {
        s.remove_suffix(len);
    }
    return std::string(s);
}

// Changes ASCII letters only. Bytes of multi-byte characters are 0x80 or above and pass through,
// so valid UTF-8 stays valid and the length is unchanged.
std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string toUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string decodeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy runs of ASCII in one go; most text is mostly ASCII.
        std::size_t end = pos;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) {
            ++end;
        }
        if (end > pos) {
            out.append(bytes.substr(pos, end - pos));
            pos = end;
            continue;
        }
        const Step step = decodeStep(bytes, pos);
        if (step.valid) {
            out.append(bytes.substr(pos, step.length));
        } else {
            // The replacement takes three bytes, so the output can outgrow the reserved size when
            // the input is malformed.
            appendUtf8(out, kReplacementChar);
        }
        pos += step.length;
    }
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char32_t c : codePoints(bytes)) {
        // The bidirectional controls reorder what follows them: a name could show "txt.exe"
        // as "exe.txt" or turn a line around.
        const bool bidi = c == 0x061C || c == 0x200E || c == 0x200F ||
                          (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        // Tab and line breaks count as controls too, so the result stays on one line. Each is
        // replaced, not removed, which leaves a visible trace and keeps the number of code points.
        const bool control =
            c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || bidi;
        appendUtf8(out, control ? U'\uFFFD' : c);
    }
    return out;
}

std::optional<std::string> decodeUtf8Strict(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const Step step = decodeStep(bytes, pos);
        if (!step.valid) {
            return std::nullopt;
        }
        pos += step.length;
    }
    return std::string(bytes);
}

std::string decodeLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Latin-1 byte values equal their code points: E9 becomes U+00E9, written as C3 A9. The
        // cast keeps bytes from 0x80 up from turning negative where char is signed.
        appendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Step step = decodeStep(utf8, pos);
        out.push_back(step.codePoint);
        pos += step.length;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const char32_t c : codePoints) {
        appendUtf8(out, c);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    // Surrogates and values above U+10FFFF are replaced here, so the appended bytes are
    // well-formed UTF-8 for any input.
    const char32_t c = isValidScalar(codePoint) ? codePoint : kReplacementChar;
    const auto put = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// Counts a malformed subpart as one, which matches the length of codePoints for the same text.
std::size_t codePointCount(std::string_view utf8) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        pos += decodeStep(utf8, pos).length;
        ++count;
    }
    return count;
}

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would match at the same position forever without advancing.
    if (separator.empty()) {
        pieces.emplace_back(s);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t at = s.find(separator); at != std::string_view::npos;
         at = s.find(separator, start)) {
        pieces.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    // Appended even when empty, so "a,,b," split at "," gives "a", "", "b" and "", and an empty
    // text gives one empty piece.
    pieces.emplace_back(s.substr(start));
    return pieces;
}

std::vector<std::string> splitLines(std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\n' || s[i] == '\r') {
            lines.emplace_back(s.substr(start, i - start));
            // CR LF is stepped over as a single break; a lone CR or LF is a break as well. A final
            // line break therefore leaves an empty last line.
            i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    lines.emplace_back(s.substr(start));
    return lines;
}

std::vector<std::string> splitList(std::string_view s) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const Step step = decodeStep(s, pos);
        if (step.valid && isListSeparator(step.codePoint)) {
            // Runs of separators yield no empty pieces: "a, ;b" gives "a" and "b", and a text of
            // separators alone gives an empty list.
            if (pos > start) {
                pieces.emplace_back(s.substr(start, pos - start));
            }
            start = pos + step.length;
        }
        pos += step.length;
    }
    if (s.size() > start) {
        pieces.emplace_back(s.substr(start));
    }
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(pieces[i]);
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern would match everywhere without moving forward, so the text is returned
    // unchanged.
    if (from.empty()) {
        return std::string(s);
    }
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start));
        out.append(to);
        // The search resumes after the match in the source, so inserted text is not searched
        // again: replacing "aa" by "a" in "aaa" gives "aa".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Checking the digits after one sign is removed also rejects "+-5", which would otherwise
    // reach from_chars as "-5".
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes "-" but not "+"; the sign check above already vetted the text.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The text is known to be all digits here, so what remains to fail is range:
    // 9223372036854775808 gives no value, while -9223372036854775808 still fits.
    if (error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace zelvan::text
