#include "text/json_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvan::json {
namespace {

std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonParse, KeepsKeyOrderAndRoundTripsCompactText) {
    const std::string texts[] = {
        R"({"z":1,"a":{"y":[true,false,null],"b":"x"},"m":-2.5})",
        R"([1,"two",{}])",
        R"("\u00e9\ud83d\ude00")",
        "18446744073709551615",
        "null",
    };
    for (const auto& text : texts) {
        const auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text;
        if (text.find("\\u") == std::string::npos) {
            EXPECT_EQ(compact(*value), text);
        }
    }
    EXPECT_EQ(parse(R"("\u00e9\ud83d\ude00")")->get<std::string>(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(compact(*parse(" \n{ \"b\" : 1 , \"a\" : [ ] }\t")), R"({"b":1,"a":[]})");
}

TEST(JsonParse, GivesAbsentInsteadOfThrowing) {
    const std::string texts[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{'a':1}",
        "nul",
        "1 2",
        R"({"a":1,})",
        "\"a\xFF\"",  // invalid UTF-8 inside a string
        "// comment\n1",
        nested(kMaxDepth + 1),
        "[" + nested(kMaxDepth),
    };
    for (const auto& text : texts) {
        EXPECT_EQ(parse(text), std::nullopt) << testing::PrintToString(text.substr(0, 40));
    }
}

TEST(JsonParse, CountsNestingOutsideStringsOnly) {
    EXPECT_TRUE(parse(nested(kMaxDepth)).has_value());
    const std::string brackets(5000, '[');
    EXPECT_TRUE(parse("[\"" + brackets + "\"]").has_value());
    EXPECT_TRUE(parse(R"(["\"[[[", "\\", {"k":"{{{"}])").has_value());
}

TEST(JsonWrite, ReplacesInvalidUtf8InsteadOfThrowing) {
    const Json value = {{"name", std::string("a\xFF"
                                             "b")},
                        {"ok", "\xC3\xA9"}};
    EXPECT_EQ(compact(value),
              "{\"name\":\"a\xEF\xBF\xBD"
              "b\",\"ok\":\"\xC3\xA9\"}");
    EXPECT_EQ(pretty(value),
              "{\n  \"name\": \"a\xEF\xBF\xBD"
              "b\",\n  \"ok\": \"\xC3\xA9\"\n}");
}

TEST(JsonWrite, PrettyIndentsByTwoSpaces) {
    EXPECT_EQ(pretty(*parse(R"({"a":[1,{"b":null}],"c":{}})")),
              "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {}\n}");
}

TEST(JsonTextForm, IsTheRawStringOrTheCompactJson) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("plain")", "plain"},
        {R"("with \"quotes\" and \\")", R"(with "quotes" and \)"},
        {R"("")", ""},
        {"42", "42"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.5"},
        {"1.5e9", "1500000000.0"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {R"([1, "a"])", R"([1,"a"])"},
        {R"({"k": null})", R"({"k":null})"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(textForm(*parse(text)), expected) << text;
    }
}

TEST(JsonAsInt, AcceptsOnlyIntegersThatFitSigned64Bits) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"5", 5},
        {"0", 0},
        {"-5", -5},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1.0", std::nullopt},
        {"1.5e9", std::nullopt},
        {R"("5")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[5]", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(asInt(*parse(text)), expected) << text;
    }
}

TEST(JsonLookup, HasNeedsANonNullMemberWhileFindReturnsNullsToo) {
    const Json object = *parse(R"({"a":null,"b":0,"c":false})");
    EXPECT_FALSE(has(object, "a"));
    EXPECT_TRUE(has(object, "b"));
    EXPECT_TRUE(has(object, "c"));
    EXPECT_FALSE(has(object, "missing"));
    ASSERT_NE(find(object, "a"), nullptr);
    EXPECT_TRUE(find(object, "a")->is_null());
    EXPECT_EQ(find(object, "b"), &object.at("b"));
    EXPECT_EQ(find(object, "missing"), nullptr);
    for (const char* other : {R"(["a"])", R"("a")", "null"}) {
        EXPECT_EQ(find(*parse(other), "a"), nullptr) << other;
        EXPECT_FALSE(has(*parse(other), "a")) << other;
    }
}

TEST(JsonPrune, RemovesNullsAndEmptiedContainersRecursively) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"z":1,"a":null,"b":"","c":false,"d":0})", R"({"z":1,"b":"","c":false,"d":0})"},
        {R"({"a":{"b":{"c":null}},"x":1})", R"({"x":1})"},
        {R"({"list":[null,{},[],[null],{"k":null},1,"",false]})", R"({"list":[1,"",false]})"},
        {R"([1,[2,[null,[]]],{"k":[{}]}])", R"([1,[2]])"},
        {R"({"rules":[],"balancers":[],"domainStrategy":"UseIp"})",
         R"({"domainStrategy":"UseIp"})"},
        // The top level itself is never removed, only emptied.
        {R"({"a":[]})", "{}"},
        {"[[null]]", "[]"},
        {"null", "null"},
        {R"("s")", R"("s")"},
    };
    for (const auto& [text, expected] : cases) {
        Json value = *parse(text);
        prune(value);
        EXPECT_EQ(compact(value), expected) << text;
    }
}

}  // namespace
}  // namespace zelvan::json
