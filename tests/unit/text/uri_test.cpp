#include "text/uri.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelvan::uri {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

TEST(UriEncodeComponent, KeepsOnlyTheUnreservedMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"a b", "a%20b"},
        {"a+b/c?d=e&f#g:h@i", "a%2Bb%2Fc%3Fd%3De%26f%23g%3Ah%40i"},
        {"100%", "100%25"},
        {"\xC3\xA9", "%C3%A9"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {std::string("\x00\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(encodeComponent(text), expected);
    }
}

struct DecodeCase {
    std::string text;
    bool plusAsSpace;
    std::optional<std::string> expected;
};

TEST(UriDecodeComponent, RejectsMalformedEscapesAndNonUtf8) {
    const DecodeCase cases[] = {
        {"%C3%A9t%c3%a9", false, "\xC3\xA9t\xC3\xA9"},
        {"a+b%2B", false, "a+b+"},
        {"a+b%2B", true, "a b+"},
        {"%00", false, std::string(1, '\0')},
        {"", false, ""},
        {"%", false, std::nullopt},
        {"abc%4", false, std::nullopt},
        {"%G1", false, std::nullopt},
        {"%%41", false, std::nullopt},
        {"%FF", false, std::nullopt},
        {"%C3", false, std::nullopt},
        {"%ED%A0%80", false, std::nullopt},  // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeComponent(c.text, c.plusAsSpace), c.expected) << "text: " << c.text;
    }
}

TEST(UriDecodeComponent, UndoesEncodeComponent) {
    const std::string text = "Name One/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 & 100% +";
    EXPECT_EQ(decodeComponent(encodeComponent(text)), text);
    EXPECT_EQ(decodeComponent(encodeComponent(text), true), text);
}

struct ParseCase {
    std::string text;
    std::string scheme;
    bool hasAuthority;
    std::optional<std::string> userInfo;
    std::string host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}

class UriParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UriParse, ReadsEveryPart) {
    const ParseCase& c = GetParam();
    const std::optional<Uri> uri = parse(c.text);
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(uri->scheme, c.scheme);
    EXPECT_EQ(uri->hasAuthority, c.hasAuthority);
    EXPECT_EQ(uri->userInfo, c.userInfo);
    EXPECT_EQ(uri->host, c.host);
    EXPECT_EQ(uri->port, c.port);
    EXPECT_EQ(uri->path, c.path);
    EXPECT_EQ(uri->query, c.query);
    EXPECT_EQ(uri->fragment, c.fragment);
}

const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Links, UriParse,
    testing::Values(
        ParseCase{"vless://uuid@host:443?type=ws#Name", "vless", true, "uuid", "host", 443, "",
                  "type=ws", "Name"},
        ParseCase{"ss://BASE64@[::1]:8388#x", "ss", true, "BASE64", "::1", 8388, "", none, "x"},
        // Base64 payload as the authority: no user info, no port, letter case lowered.
        ParseCase{"vmess://eyJhZGQiOiIxLjIuMy40In0=", "vmess", true, none,
                  "eyjhzgqioiixljiumy40in0=", none, "", none, none},
        ParseCase{"http://example.com/sub?token=a+b", "http", true, none, "example.com", none,
                  "/sub", "token=a+b", none},
        ParseCase{"HTTPS://User:Pa%40ss@Example.COM:8443/Path/?Q=1#Frag", "https", true,
                  "User:Pa%40ss", "example.com", 8443, "/Path/", "Q=1", "Frag"},
        ParseCase{"trojan://p@ss@host.example:443", "trojan", true, "p@ss", "host.example", 443, "",
                  none, none},
        ParseCase{"hy2://auth@[2001:DB8::1]:443/?sni=x#a#b", "hy2", true, "auth", "2001:db8::1",
                  443, "/", "sni=x", "a#b"},
        ParseCase{"vless://id@host#Name?serverDescription=abc", "vless", true, "id", "host", none,
                  "", none, "Name?serverDescription=abc"},
        ParseCase{"socks://@host:", "socks", true, "", "host", none, "", none, none},
        ParseCase{"https://h/?#", "https", true, none, "h", none, "/", "", ""},
        ParseCase{"http://h:0", "http", true, none, "h", 0, "", none, none},
        ParseCase{"http://h:00065535", "http", true, none, "h", 65535, "", none, none},
        ParseCase{"http://[fe80::1%25eth0]:80", "http", true, none, "fe80::1%25eth0", 80, "", none,
                  none},
        ParseCase{"file:///etc/hosts", "file", true, none, "", none, "/etc/hosts", none, none},
        ParseCase{"mailto:someone@example.com", "mailto", false, none, "", none,
                  "someone@example.com", none, none},
        ParseCase{"//cdn.example/a", "", true, none, "cdn.example", none, "/a", none, none},
        ParseCase{"/relative/a:b?x=1", "", false, none, "", none, "/relative/a:b", "x=1", none},
        ParseCase{"", "", false, none, "", none, "", none, none}));

TEST(UriParse, RejectsWhatCannotBeRead) {
    const std::string cases[] = {
        "http://host:65536", "http://host:99999999999",
        "http://host:-1",    "http://host:+80",
        "http://host:8a",    "http://host:80:90",
        "ss://x@[::1:8388",  "ss://x@[::1]8388",
        "ss://x@[::1]:x",    "1http://host",
        "ht tp://host",      ":no-scheme",
        "http://ho%zzst/",   "http://us%4@host/",
        "http://host%",      "1.2.3.4:80",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(parse(text), std::nullopt) << "text: " << text;
    }
}

std::vector<std::pair<std::string, std::string>> itemsOf(const std::string& text) {
    return parse(text).value().queryItems();
}

TEST(UriQuery, ItemsAreDecodedWithPlusAsSpace) {
    EXPECT_THAT(itemsOf("x://h?a=1&b=two+words&c=%E2%9C%93&d&e=x=y&&%41=b&=v"),
                ElementsAre(Pair("a", "1"), Pair("b", "two words"), Pair("c", "\xE2\x9C\x93"),
                            Pair("d", ""), Pair("e", "x=y"), Pair("A", "b"), Pair("", "v")));
    // Malformed escapes or bytes that are not UTF-8 keep the raw text.
    EXPECT_THAT(itemsOf("x://h?f=%zz+1&g=%FF&%x=1"),
                ElementsAre(Pair("f", "%zz+1"), Pair("g", "%FF"), Pair("%x", "1")));
    EXPECT_THAT(itemsOf("x://h"), IsEmpty());
    EXPECT_THAT(itemsOf("x://h?"), IsEmpty());
}

TEST(UriQuery, ParameterIsTheFirstOfItsName) {
    const Uri uri = parse("vless://id@h?type=ws&path=%2Fa%3Fb&type=grpc&empty=").value();
    EXPECT_EQ(uri.queryParameter("type"), "ws");
    EXPECT_EQ(uri.queryParameter("path"), "/a?b");
    EXPECT_EQ(uri.queryParameter("empty"), "");
    EXPECT_EQ(uri.queryParameter("Type"), std::nullopt);
    EXPECT_TRUE(uri.hasQueryParameters());
    EXPECT_FALSE(parse("trojan://p@h:443").value().hasQueryParameters());
    EXPECT_FALSE(parse("trojan://p@h:443?#x").value().hasQueryParameters());
}

TEST(UriToString, WritesTheSameTextBack) {
    const std::string cases[] = {
        "vless://uuid@host:443?type=ws#Name",
        "ss://BASE64@[::1]:8388#x",
        "http://example.com/sub?token=a+b",
        "https://user:p%40ss@h:8443/a/b?q=%20#frag?x=1",
        "https://h/?#",
        "socks://@h",
        "file:///etc/hosts",
        "mailto:someone@example.com",
        "//cdn.example/a",
        "/relative?x",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(parse(text).value().toString(), text);
    }
    // The scheme and host come back lower-cased; an empty port is dropped.
    EXPECT_EQ(parse("HTTP://Example.COM:/A?B#C").value().toString(), "http://example.com/A?B#C");
}

TEST(UriWithHost, ReplacesOnlyTheHost) {
    const Uri uri = parse("https://old.example:8443/sub/x?token=1#f").value();
    const std::pair<std::string, std::string> cases[] = {
        {"new.example", "https://new.example:8443/sub/x?token=1#f"},
        {"Mirror.EXAMPLE", "https://mirror.example:8443/sub/x?token=1#f"},
        {"::1", "https://[::1]:8443/sub/x?token=1#f"},
        {"[2001:db8::2]", "https://[2001:db8::2]:8443/sub/x?token=1#f"},
    };
    for (const auto& [host, expected] : cases) {
        EXPECT_EQ(uri.withHost(host).toString(), expected);
    }
    EXPECT_EQ(uri.host, "old.example");
    EXPECT_EQ(parse("http://u@[::1]/p").value().withHost("h").toString(), "http://u@h/p");
}

}  // namespace
}  // namespace zelvan::uri
