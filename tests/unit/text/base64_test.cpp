/*
 * Checks the strict and lenient sides of the base64 functions against fixed tables and round
 * trips. The strict decoder takes both alphabets but insists on a length that is a multiple of
 * four, so unpadded text has to go through padded() first. The lenient decoder drops white space,
 * supplies missing padding and returns valid UTF-8 text. Rejected input shows up as an empty
 * optional.
 */
#include "text/base64.h"

#include <gtest/gtest.h>

namespace zelvan::base64 {
namespace {

struct Vector {
    std::string bytes;
    std::string standard;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64Encode, MatchesTheRfcVectors) {
    for (const auto& v : kRfcVectors) {
        EXPECT_EQ(encode(v.bytes), v.standard);
        EXPECT_EQ(decode(v.standard), v.bytes);
    }
}

TEST(Base64Encode, UrlSafeUsesDashAndUnderscoreWithOptionalPadding) {
    // The bits 11111011 11111111 split into 62, 63 and 60 (1111 plus two zero bits), so two bytes
    // reach both characters in which the alphabets differ.
    const std::string bytes = "\xFB\xFF";
    EXPECT_EQ(encode(bytes), "+/8=");
    EXPECT_EQ(encodeUrlSafe(bytes), "-_8=");
    EXPECT_EQ(encodeUrlSafe(bytes, false), "-_8");
    EXPECT_EQ(encodeUrlSafe("foob", false), "Zm9vYg");
}

TEST(Base64RoundTrip, EveryByteValueInBothAlphabets) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    // Lengths 0, 85, 170 and 255 leave remainders 0, 1, 2 and 0 when divided by three, which
    // covers each form of padding.
    for (std::size_t length = 0; length <= all.size(); length += 85) {
        const std::string bytes = all.substr(all.size() - length);
        EXPECT_EQ(decode(encode(bytes)), bytes);
        EXPECT_EQ(decode(encodeUrlSafe(bytes)), bytes);
        EXPECT_EQ(decode(padded(encodeUrlSafe(bytes, false))), bytes);
    }
}

struct DecodeCase {
    std::string text;
    std::optional<std::string> expected;
};

TEST(Base64Decode, IsStrictAboutLengthPaddingAndCharacters) {
    // The text with a NUL passes its length of 4, because construction from the bare literal would
    // stop after "Zm".
    const DecodeCase cases[] = {
        {"-_8=", "\xFB\xFF"},           {"+_8=", "\xFB\xFF"},  // alphabets mixed
        {"Zm9vYg", std::nullopt},                              // padding is part of the length
        {"Zm9vYg=", std::nullopt},      {"Zm9vY===", std::nullopt},
        {"====", std::nullopt},         {"Zm9=Yg==", std::nullopt},  // "=" before the end
        {"Zm9vYg=A", std::nullopt},     {"Zm9v\nYmFy", std::nullopt},
        {"Zm9 v", std::nullopt},        {" Zm9v", std::nullopt},
        {"Zm9*", std::nullopt},         {std::string("Zm\0v", 4), std::nullopt},
        {"Zm9v\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.text), c.expected) << "text: " << testing::PrintToString(c.text);
    }
}

TEST(Base64Padded, FillsToAMultipleOfFour) {
    EXPECT_EQ(padded(""), "");
    EXPECT_EQ(padded("Zg"), "Zg==");
    EXPECT_EQ(padded("Zm8"), "Zm8=");
    EXPECT_EQ(padded("Zm9v"), "Zm9v");
    // Filling does not make text valid: decode() rejects this very result above.
    EXPECT_EQ(padded("Zm9vY"), "Zm9vY===");
}

TEST(Base64Lenient, AcceptsPastedTextInEitherAlphabet) {
    // "Zm9vY" fails because its fifth character carries only 6 bits, less than a byte.
    const DecodeCase cases[] = {
        {"Zm9v\r\nYmFy\n", "foobar"},
        {"  Zm9vYg  ", "foob"},
        {"Zm9vYg", "foob"},
        {"\xEF\xBB\xBFZm9v\xC2\xA0YmE", "fooba"},  // BOM and no-break space are white space
        // "vless://a" and "b" in the URL-safe alphabet, broken into lines, unpadded.
        {"dmxlc3M6Ly9hCmI", "vless://a\nb"},
        {"0J_QoA", "\xD0\x9F\xD0\xA0"},  // "ПР" needs "_" where the standard alphabet has "/"
        {"/w", "\xEF\xBF\xBD"},          // a lone 0xFF byte becomes U+FFFD
        {"", ""},
        {"Zm9vY", std::nullopt},  // one character too many for any byte count
        {"Zm9v!", std::nullopt},
        {"Zm9=Yg", std::nullopt},
        {"vless://host:443", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeLenientText(c.text), c.expected)
            << "text: " << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace zelvan::base64
