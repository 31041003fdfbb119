/*
 * Converts between bytes and Base64 text in the standard and URL-safe alphabets. Both encoders
 * share encodeWith and differ in alphabet and padding, while decoding uses one table built at
 * compile time. decode is strict about length and characters; decodeLenientText first strips
 * whitespace and restores padding, then calls it and passes the bytes on as UTF-8 text.
 */
#include "text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/text.h"

namespace zelvan::base64 {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int kInvalid = -1;

// Sextet values of both alphabets in one table, so mixed text decodes too.
constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    // Zero is the value of "A", so unused entries need a mark of their own.
    for (int& v : table) {
        v = kInvalid;
    }
    for (std::size_t i = 0; i < kStandard.size(); ++i) {
        // The casts keep a negative char from becoming a huge index. The alphabets differ only at
        // 62 and 63, so the second write matters just there.
        table[static_cast<unsigned char>(kStandard[i])] = static_cast<int>(i);
        table[static_cast<unsigned char>(kUrlSafe[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecodeTable = makeDecodeTable();

std::string encodeWith(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) {
        // Without the step through unsigned char, a byte from 0x80 up could be sign-extended and
        // spill into its neighbours' bits.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(alphabet[(v >> 18) & 0x3F]);
        out.push_back(alphabet[(v >> 12) & 0x3F]);
        out.push_back(alphabet[(v >> 6) & 0x3F]);
        out.push_back(alphabet[v & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills two characters, the low four bits of the second being zero: "M" gives 19
        // and 16, "TQ==".
        const std::uint32_t v = at(i) << 16;
        out.push_back(alphabet[(v >> 18) & 0x3F]);
        out.push_back(alphabet[(v >> 12) & 0x3F]);
        if (pad) {
            out.append("==");
        }
    } else if (rest == 2) {
        const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(alphabet[(v >> 18) & 0x3F]);
        out.push_back(alphabet[(v >> 12) & 0x3F]);
        out.push_back(alphabet[(v >> 6) & 0x3F]);
        if (pad) {
            out.push_back('=');
        }
    }
    return out;
}

}  // namespace

std::string encode(std::string_view bytes) {
    return encodeWith(bytes, kStandard, true);
}

std::string encodeUrlSafe(std::string_view bytes, bool padded) {
    return encodeWith(bytes, kUrlSafe, padded);
}

std::optional<std::string> decode(std::string_view text) {
    // Empty text passes and decodes to an empty string. Any other text that passes has at least
    // four characters, so looking at the last two below stays in range.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        ++padding;
        if (text[text.size() - 2] == '=') {
            ++padding;
        }
    }
    const std::string_view data = text.substr(0, text.size() - padding);
    std::string out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : data) {
        const int v = kDecodeTable[static_cast<unsigned char>(c)];
        if (v == kInvalid) {
            return std::nullopt;  // also a "=" before the final one or two characters
        }
        // At most 12 bits are pending here, so the mask drops only bits already written out.
        acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // After a short last group, 4 or 2 bits remain and are dropped unchecked: "TR==" gives "M"
    // just as "TQ==" does.
    return out;
}

std::string padded(std::string_view text) {
    std::string out(text);
    // A length of 4n + 1 gets three "=", which decode then refuses, since it strips two at most.
    while (out.size() % 4 != 0) {
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> decodeLenientText(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Subscription bodies are ASCII: skip decoding them into code points.
        for (const char c : text) {
            // Drops the space and the range from tab to carriage return, line breaks included.
            if (c != ' ' && (c < '\t' || c > '\r')) {
                compact.push_back(c);
            }
        }
    } else {
        for (const char32_t c : text::codePoints(text)) {
            if (!text::isSpace(c)) {
                text::appendUtf8(compact, c);
            }
        }
    }
    // Padding follows the stripping because decode counts every character towards the multiple of
    // four.
    const std::optional<std::string> bytes = decode(padded(compact));
    if (!bytes) {
        return std::nullopt;
    }
    return text::decodeUtf8(*bytes);
}

}  // namespace zelvan::base64
