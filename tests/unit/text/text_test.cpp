#include "text/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace zelvan::text {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kFffd = "\xEF\xBF\xBD";

struct TrimCase {
    std::string input;
    std::string expected;
};

TEST(TextTrim, RemovesUnicodeWhiteSpaceAndByteOrderMarkAtBothEnds) {
    const TrimCase cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},                            // U+00A0
        {"\xC2\x85next line", "next line"},                          // U+0085
        {"\xE3\x80\x80ideographic\xE3\x80\x80", "ideographic"},      // U+3000
        {"\xEF\xBB\xBFwith bom", "with bom"},                        // U+FEFF
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F", "x"},  // U+2028 U+2029 U+202F U+205F
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE1\x9A\x80", "x"},              // U+2000 U+200A U+1680
        {"\xE2\x80\x8Bzero width\xE2\x80\x8B", "\xE2\x80\x8Bzero width\xE2\x80\x8B"},  // U+200B
        {"\xE1\xA0\x8Emongolian", "\xE1\xA0\x8Emongolian"},  // U+180E is no longer white space
        {" \t\xEF\xBB\xBF\xC2\xA0 ", ""},
        {"", ""},
        // Malformed bytes are not white space and stay where they are.
        {" \xFF ", "\xFF"},
        {"x \xC2", "x \xC2"},
        {"\xE2\x80 x", "\xE2\x80 x"},
        {"x\xA0", "x\xA0"},  // a lone continuation byte, not U+00A0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(TextIsSpace, MatchesWhiteSpaceRangesExactly) {
    for (char32_t c : {0x09, 0x0D, 0x20, 0x2000, 0x200A, 0xFEFF}) {
        EXPECT_TRUE(isSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : {0x08, 0x0E, 0x1F, 0x1FFF, 0x200B, 0x180E, 0xFFFD, 0x110000}) {
        EXPECT_FALSE(isSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextCase, MapsAsciiLettersOnly) {
    EXPECT_EQ(toLower("VLESS://Host-1.EXAMPLE"), "vless://host-1.example");
    EXPECT_EQ(toUpper("hy2://x"), "HY2://X");
    // Ä and ä are left alone.
    EXPECT_EQ(toLower("\xC3\x84Z"), "\xC3\x84z");
    EXPECT_EQ(toUpper("\xC3\xA4z"), "\xC3\xA4Z");
}

struct Utf8Case {
    std::string bytes;
    std::string replaced;  // decodeUtf8
    bool valid;            // decodeUtf8Strict gives the input back
};

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

TEST(TextUtf8, ReplacesEachMaximalMalformedSubpart) {
    const Utf8Case cases[] = {
        {"", "", true},
        {"plain", "plain", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xEE\x80\x80", "\xEE\x80\x80", true},          // U+E000, just past the surrogates
        {"a\x80"
         "b",
         "a" + kFffd + "b", false},            // lone continuation byte
        {"\xC0\xAF", times(kFffd, 2), false},  // overlong "/"
        {"\xC1\xBF", times(kFffd, 2), false},
        {"\xE0\x80\xAF", times(kFffd, 3), false},      // overlong, three bytes
        {"\xF0\x80\x80\xAF", times(kFffd, 4), false},  // overlong, four bytes
        {"\xED\xA0\x80", times(kFffd, 3), false},      // surrogate U+D800
        {"\xED\xBF\xBF", times(kFffd, 3), false},      // surrogate U+DFFF
        {"\xF4\x90\x80\x80", times(kFffd, 4), false},  // above U+10FFFF
        {"\xF5\x80", times(kFffd, 2), false},
        {"\xFE\xFF", times(kFffd, 2), false},
        {"\xE2\x82", kFffd, false},  // truncated at the end
        {"\xF0\x9F\x98"
         "A",
         kFffd + "A", false},                             // truncated before ASCII
        {"\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9", false},  // truncated before a valid sequence
        // The example of the Unicode standard's "maximal subpart" practice.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + times(kFffd, 3) + "b" + kFffd + "c" + times(kFffd, 2) + "d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeUtf8(c.bytes), c.replaced);
        EXPECT_EQ(codePointCount(c.bytes), codePoints(c.bytes).size());
        EXPECT_EQ(encodeUtf8(codePoints(c.bytes)), c.replaced);
        if (c.valid) {
            EXPECT_EQ(decodeUtf8Strict(c.bytes), c.bytes);
        } else {
            EXPECT_EQ(decodeUtf8Strict(c.bytes), std::nullopt);
        }
    }
}

TEST(TextUtf8, CodePointsCountCharactersOutsideTheBasicPlaneOnce) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a é 😀
    EXPECT_EQ(codePointCount(text), 3u);
    EXPECT_EQ(codePoints(text), (std::u32string{U'a', 0xE9, 0x1F600}));
}

TEST(TextUtf8, AppendWritesInvalidCodePointsAsReplacement) {
    std::string out;
    for (char32_t c : {char32_t{0x24}, char32_t{0x7FF}, char32_t{0xFFFF}, char32_t{0x10000},
                       char32_t{0xD800}, char32_t{0x110000}}) {
        appendUtf8(out, c);
    }
    EXPECT_EQ(out, "$\xDF\xBF\xEF\xBF\xBF\xF0\x90\x80\x80" + kFffd + kFffd);
}

TEST(TextLatin1, MapsEveryByteToTheSameCodePoint) {
    EXPECT_EQ(decodeLatin1("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(decodeLatin1(std::string("\x00\x7F\x80\xFF", 4)),
              std::string("\x00\x7F\xC2\x80\xC3\xBF", 6));
}

TEST(TextSplit, KeepsEmptyPieces) {
    EXPECT_THAT(split("a,b,,c,", ","), ElementsAre("a", "b", "", "c", ""));
    EXPECT_THAT(split("a::b:c", "::"), ElementsAre("a", "b:c"));
    EXPECT_THAT(split("", ","), ElementsAre(""));
    EXPECT_THAT(split("abc", ";"), ElementsAre("abc"));
}

TEST(TextSplit, LinesEndAtEveryKindOfLineBreak) {
    EXPECT_THAT(splitLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(splitLines("a\n\nb\r\r\n"), ElementsAre("a", "", "b", "", ""));
    EXPECT_THAT(splitLines("one"), ElementsAre("one"));
}

TEST(TextSplit, ListDropsEmptyPiecesBetweenSeparators) {
    EXPECT_THAT(splitList(" a, b;c \t d ,, ;"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(splitList("x\xE3\x80\x80y\xC2\xA0z"), ElementsAre("x", "y", "z"));
    EXPECT_THAT(splitList("\xFF,\xC2"), ElementsAre("\xFF", "\xC2"));
    EXPECT_THAT(splitList(" ,; "), IsEmpty());
}

TEST(TextJoinReplace, WorkOnWholeSubstrings) {
    EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(join({}, ","), "");
    EXPECT_EQ(replaceAll("aaa", "a", "bb"), "bbbbbb");
    EXPECT_EQ(replaceAll("a.b.c", ".", ""), "abc");
    EXPECT_EQ(replaceAll("abab", "aba", "x"), "xb");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

struct IntCase {
    std::string text;
    std::optional<std::int64_t> expected;
};

TEST(TextParseInt, AcceptsOnlyASignedDecimalThatFits) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const IntCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+42", 42},
        {"007", 7},
        {"-17", -17},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA1", std::nullopt},  // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInt(c.text), c.expected) << "text: " << c.text;
    }
}

}  // namespace
}  // namespace zelvan::text

namespace zelvan {
namespace {

TEST(TextPrintable, ReplacesWhatATerminalOrALogWouldObey) {
    const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"Berlin · Берлин 🇩🇪", "Berlin · Берлин 🇩🇪"},
        {"clear\x1B[2J", "clear" + kBad + "[2J"},
        {"title\x1B]0;owned\x07", "title" + kBad + "]0;owned" + kBad},
        {"row\nforged 1. row\r\t", "row" + kBad + "forged 1. row" + kBad + kBad},
        {std::string("nul\0x", 5), "nul" + kBad + "x"},
        {"del\x7F", "del" + kBad},
        {"c1 \xC2\x9B"
         "31m",
         "c1 " + kBad + "31m"},       // U+009B, the one-character CSI
        {"raw \x9B", "raw " + kBad},  // the same as a lone byte
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls" + kBad + "ps" + kBad},
        // Right-to-left override, left-to-right mark, isolates and the Arabic letter mark.
        {"photo\xE2\x80\xAEgpj.exe", "photo" + kBad + "gpj.exe"},
        {"a\xE2\x80\x8E\xE2\x81\xA6"
         "b\xE2\x81\xA9\xD8\x9C",
         "a" + kBad + kBad + "b" + kBad + kBad},
        {"שלום עולם", "שלום עולם"},  // right-to-left text itself stays
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(text::printable(input), expected) << input;
    }
}

}  // namespace
}  // namespace zelvan
