#pragma once
// Unicode-aware text helpers over UTF-8 std::string. No I/O, no Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan::text {

// U+FFFD, written in place of malformed input.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Unicode White_Space characters plus U+FEFF (the byte-order mark).
bool isSpace(char32_t c);

// Removes isSpace characters at both ends. Malformed UTF-8 inside is kept as it is.
std::string trim(std::string_view s);

// ASCII-only case mapping; other bytes are copied unchanged.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

// Bytes to UTF-8 text, each malformed sequence replaced by U+FFFD.
std::string decodeUtf8(std::string_view bytes);
// Text safe to print on a terminal or write as one log line: malformed UTF-8, C0 and C1 control
// characters (line breaks and escapes included), the Unicode line and paragraph separators and
// the bidirectional controls become U+FFFD.
std::string printable(std::string_view bytes);
// Bytes to UTF-8 text, or absent when the bytes are not valid UTF-8.
std::optional<std::string> decodeUtf8Strict(std::string_view bytes);
// Each byte taken as the code point of the same value (ISO-8859-1), written as UTF-8.
std::string decodeLatin1(std::string_view bytes);

// Code points of UTF-8 text; malformed sequences read as U+FFFD.
std::u32string codePoints(std::string_view utf8);
// Values that are no Unicode scalar value (surrogates, above U+10FFFF) are written as U+FFFD.
std::string encodeUtf8(std::u32string_view codePoints);
void appendUtf8(std::string& out, char32_t codePoint);
std::size_t codePointCount(std::string_view utf8);

// Splits at every occurrence of `separator` (non-empty); empty pieces are kept.
std::vector<std::string> split(std::string_view s, std::string_view separator);
// Splits at "\r\n", "\n" or "\r"; empty lines are kept (a final line break gives a last "").
std::vector<std::string> splitLines(std::string_view s);
// Splits at every run of white space (isSpace), commas and semicolons; drops empty pieces.
std::vector<std::string> splitList(std::string_view s);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// A decimal 64-bit integer with an optional sign and nothing else; absent on overflow.
std::optional<std::int64_t> parseInt(std::string_view s);

}  // namespace zelvan::text
