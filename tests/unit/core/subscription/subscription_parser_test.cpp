/*
 * Checks how SubscriptionParser turns subscription bodies, server links and response headers into
 * typed values, by running tables of input through its static functions and comparing exact
 * results. Bodies enter through parse, which accepts link lines, Base64 of such lines or JSON
 * configurations; the later tests call the helpers for names, fragments, descriptions and headers
 * directly. Fallback names are translated, so the tests share one piece of global state, the
 * current language, which the fixture sets. Failure messages carry the input, because one loop
 * runs many rows.
 */
#include "core/subscription/subscription_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/lang.h"
#include "text/base64.h"
#include "text/text.h"

namespace zelvan {
namespace {

using P = SubscriptionParser;
using Params = std::map<std::string, std::string, std::less<>>;
using OptText = std::optional<std::string>;

// Expected names such as "Server 1" hold only in English. TearDown returns to "system" even after
// a test has switched the language itself, as the JSON test does.
class SubscriptionParserTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }
};

// One code point over the limit of 30. The expected cut keeps the first 29, up to the space after
// "сервера", and puts "…" in place of "№1".
std::string thirtyOneCodePoints() {
    return "Привет, это описание сервера №1";
}

// Lines without a known scheme vanish without an error, and the rest keep their order. The link
// keeps its letter case and parameters; name and description are copied out of it. Without a
// fragment the host becomes the name, minus its IPv6 brackets.
TEST_F(SubscriptionParserTest, ParsesLinkLinesInOrder) {
    // Line ends are mixed: "\r\n", a lone "\r" and "\n". If the lone "\r" ended no line, the
    // wireguard text would stick to the first link.
    const std::string text =
        "\xEF\xBB\xBF  # comment\r\n"
        "  VLESS://u@Host.Example:443#First  \r"
        "wireguard://x@y:1#Nope\n"
        "\n"
        "trojan://p@t.example:443#Second?serverDescription=abc\n"
        "hy2://p@[2001:db8::1]:443\n";
    const std::vector<ServerItem> items = P::parse(text);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0], ServerItem("First", "VLESS://u@Host.Example:443#First"));
    EXPECT_EQ(items[1],
              ServerItem("Second", "trojan://p@t.example:443#Second?serverDescription=abc",
                         std::nullopt, "abc"));
    EXPECT_EQ(items[2], ServerItem("2001:db8::1", "hy2://p@[2001:db8::1]:443"));
}

// A body without "://" is tried as Base64 in either alphabet, padded or not, with white space
// ignored, and the result is read as link lines.
TEST_F(SubscriptionParserTest, DecodesBase64BodiesOnlyWithoutSchemeMarkers) {
    const std::string links = "vless://u@a.example:1#A\nss://YWVzOnB3@b.example:2#B\n";
    std::string urlSafe = base64::encodeUrlSafe(links, false);
    // insert returns the changed string, so the second position already counts the first break: 20
    // here is 18 in the encoded text.
    urlSafe.insert(10, "\r\n").insert(20, "\n  ");  // broken into lines
    EXPECT_EQ(P::parse(urlSafe).size(), 2U);
    EXPECT_EQ(P::parse(" " + base64::encode(links) + "\n").size(), 2U);

    // Anything holding "://" is read as it is, so a Base64 line next to it stays unread.
    EXPECT_TRUE(P::parse(base64::encode(links) + "\n# see https://help.example").empty());
    // Neither links nor Base64.
    EXPECT_TRUE(P::parse("").empty());
    EXPECT_TRUE(P::parse("hello world").empty());
}

// An array, a number or an object passes as "outbounds", while null or a missing key drops the
// entry. The fallback number is the place in the array, not a count of kept items: in [5, {...}]
// the object is "Server 2". A null "remarks" moves on to "remark", but an empty one is kept as the
// name.
TEST_F(SubscriptionParserTest, ParsesJsonConfigurations) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, OptText>> items;  // name, description
    };
    // Descriptions are trimmed and shortened, and numbers become text. Cut-off JSON gives no items
    // rather than an error.
    const Case cases[] = {
        {R"({"outbounds":[]})", {{"Server 1", std::nullopt}}},
        {R"( [5, {"outbounds":[{}]}])", {{"Server 2", std::nullopt}}},
        {R"([{"remarks":5,"outbounds":1},{"remarks":null,"remark":"r","outbounds":{}}])",
         {{"5", std::nullopt}, {"r", std::nullopt}}},
        {R"([{"outbounds":null},{"x":1},"s",{"outbounds":[],"remarks":""}])", {{"", std::nullopt}}},
        {R"({"outbounds":[],"meta":{"serverDescription":"  fast  "}})", {{"Server 1", "fast"}}},
        {R"({"outbounds":[],"meta":{"serverDescription":12}})", {{"Server 1", "12"}}},
        {R"({"outbounds":[],"meta":{"serverDescription":null}})", {{"Server 1", std::nullopt}}},
        {R"({"outbounds":[],"meta":"desc"})", {{"Server 1", std::nullopt}}},
        {R"({"outbounds":[],"meta":{"serverDescription":")" + thirtyOneCodePoints() + R"("}})",
         {{"Server 1", "Привет, это описание сервера …"}}},
        {R"({"outbounds": [)", {}},
        {"[]", {}},
    };
    for (const Case& c : cases) {
        const std::vector<ServerItem> items = P::parse(c.text);
        ASSERT_EQ(items.size(), c.items.size()) << c.text;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, c.items[i].first) << c.text;
            EXPECT_EQ(items[i].description, c.items[i].second) << c.text;
            EXPECT_FALSE(items[i].link.has_value());
        }
    }
    // The configuration is kept as compact JSON, in its own key order.
    const std::vector<ServerItem> items = P::parse(R"({"z": 1, "outbounds": [ {"a": "b"} ]})");
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].json, R"({"z":1,"outbounds":[{"a":"b"}]})");
    Lang::setCurrent("ru");
    EXPECT_EQ(P::parse(R"({"outbounds":[]})").at(0).name, "Сервер 1");
}

// Letter case, leading spaces and a byte order mark do not matter, but the scheme must come first
// and be followed by the full "://".
TEST_F(SubscriptionParserTest, RecognisesServerLinks) {
    const std::pair<const char*, bool> cases[] = {
        {"vless://a", true},
        {"vmess://a", true},
        {"trojan://a", true},
        {"ss://a", true},
        {"socks://a", true},
        {"hysteria2://a", true},
        {"  HY2://A", true},
        {"hysteria://a", true},
        {"\xEF\xBB\xBFss://a", true},
        {"wireguard://a", false},
        {"vless:/a", false},
        {"http://a", false},
        {"", false},
        {"x vless://a", false},
    };
    for (auto [text, expected] : cases) {
        EXPECT_EQ(P::isServerLink(text), expected) << text;
    }
}

// Sources are tried in order: the fragment's name, "ps" of a vmess payload, the lower-cased host,
// and last the translated "Server". An empty name, as in "#?a=1", moves on to the next source. A
// fragment that does not decode to UTF-8 is used raw.
TEST_F(SubscriptionParserTest, NamesLinks) {
    // A readable payload object without a usable "ps" gives the fixed name "VMess", not the host.
    const std::string vmessWithPs = "vmess://" + base64::encode(R"({"ps":"My VMess","add":"h"})");
    const std::string vmessNoPs = "vmess://" + base64::encodeUrlSafe(R"({"add":"h"})", false);
    const std::string vmessNullPs = "vmess://" + base64::encode(R"({"ps":null})");
    const std::string vmessNumberPs = "vmess://" + base64::encode(R"({"ps":7})");
    const std::string vmessArray = "vmess://" + base64::encode("[1]");
    const std::pair<std::string, std::string> cases[] = {
        {"vless://u@h.example:1#Name%20One?serverDescription=abc", "Name One"},
        {"vless://u@h.example:1#%20%20Padded%20", "Padded"},
        {"vless://u@h.example:1#A?b", "A?b"},
        {"vless://u@h.example:1#a+b", "a+b"},
        {"vless://u@h.example:1#100%", "100%"},  // not decodable: the raw text
        {"vless://u@h.example:1#%FF", "%FF"},    // not UTF-8 once decoded
        {"vless://u@h.example:1#%F0%9F%87%A9%F0%9F%87%AA DE", "🇩🇪 DE"},
        {"vless://u@Host.EXAMPLE:1#", "host.example"},
        {"vless://u@Host.EXAMPLE:1#?a=1", "host.example"},
        {"vless://u@[2001:DB8::1]:1", "2001:db8::1"},
        {"ss://YWVzOnB3@h.example:1", "h.example"},
        {vmessWithPs, "My VMess"},
        {vmessNoPs, "VMess"},
        {vmessNullPs, "VMess"},
        {vmessNumberPs, "7"},
        {vmessArray, text::toLower(vmessArray.substr(8))},
        {vmessWithPs + "#Fragment", "Fragment"},
        {"vmess://not-base64!@Vm.example:443", "vm.example"},
        {"VMESS://" + base64::encode(R"({"ps":"x"})"),
         text::toLower(base64::encode(R"({"ps":"x"})"))},
        {"vless://u@h.example:99999", "Server"},  // unreadable as a URI
        {"trojan://p@[::1", "Server"},
    };
    for (const auto& [link, name] : cases) {
        EXPECT_EQ(P::linkName(link), name) << link;
    }
}

// A value is taken as Base64 only if it decodes to UTF-8. "abc" would give the bytes 69 B7, which
// are not UTF-8, so the plain text stays. The key is matched in its exact letter case, and the
// last of several equal keys counts.
TEST_F(SubscriptionParserTest, DescribesLinks) {
    const std::string notUtf8 = base64::encode("\xFF\xFE\xFD");
    const std::pair<std::string, OptText> cases[] = {
        {"vless://u@h:1#N?serverDescription=abc", "abc"},
        {"vless://u@h:1#N?serverDescription=" + base64::encodeUrlSafe("Быстрый 🚀", false),
         "Быстрый 🚀"},
        {"vless://u@h:1#N?serverDescription=" + notUtf8, notUtf8},
        {"vless://u@h:1#N?serverDescription=%20%20two%20%20", "two"},
        {"vless://u@h:1#N?serverDescription=" + thirtyOneCodePoints(),
         "Привет, это описание сервера …"},
        {"vless://u@h:1#N?serverDescription=", std::nullopt},
        {"vless://u@h:1#N?serverdescription=abc", std::nullopt},
        {"vless://u@h:1#N?a=1&serverDescription=x&serverDescription=last", "last"},
        {"vless://u@h:1#N", std::nullopt},
        {"vless://u@h:1", std::nullopt},
    };
    for (const auto& [link, description] : cases) {
        EXPECT_EQ(P::linkDescription(link), description) << link;
    }
}

// The split falls at the first "?" after which the whole rest reads as key=value pairs joined by
// "&". In "N?x?a=1" the first "?" fails, because "x?a" is no key, so the second one splits and the
// name is "N?x". If no "?" fits, everything is the name and params stay empty.
TEST_F(SubscriptionParserTest, SplitsFragmentsLikeTheParameterGrammar) {
    struct Case {
        std::string link;
        std::string name;
        Params params;
    };
    // A key cannot be empty or start with a digit. Values may be empty or hold "=" and "?". In the
    // row with "%2541" one decoding gives "%41"; a second one would turn it into "A".
    const Case cases[] = {
        {"x", "", {}},
        {"x#", "", {}},
        {"x#Name", "Name", {}},
        {"x#A?b", "A?b", {}},
        {"x#N?a=1&b-c_9=two&a=3", "N", {{"a", "3"}, {"b-c_9", "two"}}},
        {"x#?a=", "", {{"a", ""}}},
        {"x#N?a=x=y?z", "N", {{"a", "x=y?z"}}},
        // The first "?" after which everything reads as parameters.
        {"x#N?x?a=1", "N?x", {{"a", "1"}}},
        {"x#N?a=1?b=2", "N", {{"a", "1?b=2"}}},
        // Any piece that is no parameter spoils the whole list.
        {"x#N?a=1&&b=2", "N?a=1&&b=2", {}},
        {"x#N?a=1&b", "N?a=1&b", {}},
        {"x#N?1a=2", "N?1a=2", {}},
        {"x#N?=2", "N?=2", {}},
        {"x#N?\xD0\xB0=1", "N?\xD0\xB0=1", {}},
        // The name never spans a line break; values may.
        {"x#N%0A?a=1", "N\n?a=1", {}},
        {"x#N\xE2\x80\xA8?a=1", "N\xE2\x80\xA8?a=1", {}},
        {"x#N?a=line%0Abreak", "N", {{"a", "line\nbreak"}}},
        // Percent-decoded once, before splitting; values are not decoded again.
        {"x#N%3Fa%3D1%26b%3D%2541", "N", {{"a", "1"}, {"b", "%41"}}},
        {"x#%ZZ?a=1", "%ZZ", {{"a", "1"}}},
        {"x#a#b?c=d", "a#b", {{"c", "d"}}},
    };
    for (const Case& c : cases) {
        const P::Fragment fragment = P::splitFragment(c.link);
        EXPECT_EQ(fragment.name, c.name) << c.link;
        EXPECT_EQ(fragment.params, c.params) << c.link;
    }
}

// No piece holds an "=", so none of the 20000 "?" can split the text and the whole fragment is the
// name. Scanning the full rest again from each "?" would take quadratic time.
TEST_F(SubscriptionParserTest, FragmentsOfHostileLengthStayFast) {
    // Thousands of "?" candidates each followed by a long almost-parameter.
    std::string link = "x#";
    for (int i = 0; i < 20000; ++i) {
        link += "?aaaaaaaaaaaaaaaaaaaa&";
    }
    EXPECT_EQ(P::splitFragment(link).name, link.substr(2));
}

// The limit applies after trimming: 30 code points stay whole, 31 become 29 plus "…", which is 30
// again. U+2003 counts as white space, so a text of blanks gives no description.
TEST_F(SubscriptionParserTest, ShortensDescriptions) {
    const std::string thirty = "123456789012345678901234567890";
    const std::string emoji = "😀";
    // Each of these characters takes four bytes, so a limit of 30 bytes would cut inside the
    // eighth one.
    std::string emojis;
    for (int i = 0; i < 31; ++i) {
        emojis += emoji;
    }
    std::string cutEmojis;
    for (int i = 0; i < 29; ++i) {
        cutEmojis += emoji;
    }
    const std::pair<OptText, OptText> cases[] = {
        {thirty, thirty},
        {thirty + "1", thirty.substr(0, 29) + "…"},
        {"  " + thirty + "\t", thirty},
        {emojis, cutEmojis + "…"},
        {emojis.substr(0, 30 * 4), emojis.substr(0, 30 * 4)},
        {" \xE2\x80\x83 ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(P::shortDesc(in), out) << in.value_or("<absent>");
    }
}

// Pieces are split at ";" and trimmed. Keys match in lower case only, and a later piece replaces
// an earlier one, so "total=5;total=7" gives 7. Values that are not whole 64-bit integers, such as
// "1=2" or "1.5e9", leave the field at zero or absent.
TEST_F(SubscriptionParserTest, ReadsUserInfo) {
    struct Case {
        OptText header;
        std::int64_t upload, download, total;
        // Zero and negative times count as no end date, not as a moment in or before 1970.
        std::optional<std::int64_t> expire;
    };
    const Case cases[] = {
        {"upload=1; download=2; total=3; expire=1700000000", 1, 2, 3, 1700000000},
        {" upload = 10 ;download= 20;total =30 ", 10, 20, 30, std::nullopt},
        {"expire=0", 0, 0, 0, std::nullopt},
        {"expire=-5", 0, 0, 0, std::nullopt},
        {"expire=abc;total=1.5e9;upload=99999999999999999999", 0, 0, 0, std::nullopt},
        {"total=5;total=7;download=1=2;Upload=4;upload", 0, 0, 7, std::nullopt},
        {"total=+8;;expire=1", 0, 0, 8, 1},
        // Negative traffic means nothing; extremes are kept as they are.
        {"upload=-1; download=-9223372036854775808; total=-3", 0, 0, 0, std::nullopt},
        {"upload=9223372036854775807; download=9223372036854775807", INT64_MAX, INT64_MAX, 0,
         std::nullopt},
        {"", 0, 0, 0, std::nullopt},
        {std::nullopt, 0, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const P::UserInfo info = P::parseUserInfo(c.header);
        const std::string label = c.header.value_or("<absent>");
        EXPECT_EQ(info.upload, c.upload) << label;
        EXPECT_EQ(info.download, c.download) << label;
        EXPECT_EQ(info.total, c.total) << label;
        // Fatal on a mismatch, because the lines below dereference expiresAt.
        ASSERT_EQ(info.expiresAt.has_value(), c.expire.has_value()) << label;
        if (c.expire) {
            EXPECT_EQ(*info.expiresAt, DateTime::fromEpochSeconds(*c.expire)) << label;
            EXPECT_FALSE(info.expiresAt->isUtc());
        }
    }
}

// The "base64:" mark counts only in lower case. Unreadable Base64 gives no title rather than the
// raw text, and an empty payload gives an empty title, while an empty header gives none.
TEST_F(SubscriptionParserTest, ReadsTitles) {
    const std::pair<OptText, OptText> cases[] = {
        {"base64:" + base64::encode("Моя подписка"), "Моя подписка"},
        {"base64:" + base64::encodeUrlSafe("Моя подписка", false), "Моя подписка"},
        {"base64:!!!", std::nullopt},
        {"base64:", ""},
        {"Моя подписка", "Моя подписка"},
        {"Caf\xE9 \xC0", "Café À"},  // not UTF-8: one character per byte
        {"Plain", "Plain"},
        {"BASE64:QQ==", "BASE64:QQ=="},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [raw, title] : cases) {
        EXPECT_EQ(P::parseTitle(raw), title) << raw.value_or("<absent>");
    }
}

// The scheme is compared without regard to case, but the URL is returned as written, only trimmed.
// "https:/h" fails for its missing slash.
TEST_F(SubscriptionParserTest, KeepsOnlySafeSupportUrls) {
    const std::pair<OptText, OptText> cases[] = {
        {"https://help.example/x", "https://help.example/x"},
        {"  HTTPS://Help.Example/Path  ", "HTTPS://Help.Example/Path"},
        {"http://h", "http://h"},
        {"tg://resolve?domain=x", "tg://resolve?domain=x"},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://files.example", std::nullopt},
        {"https:/h", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, url] : cases) {
        EXPECT_EQ(P::safeUrl(value), url) << value.value_or("<absent>");
    }
}

// "hello?>" is "aGVsbG8/Pg==" in the standard alphabet and "aGVsbG8_Pg" in the URL one without
// padding, so the first two rows cover "/" against "_" and the missing "=".
TEST_F(SubscriptionParserTest, DecodesLenientBase64) {
    // Bytes that are not UTF-8 become U+FFFD here, whereas a link description falls back to its
    // raw text. The literal is split after "\xFF" because the "a" would be read as another hex
    // digit. A lone character carries 6 bits, too few for a byte.
    const std::pair<std::string, OptText> cases[] = {
        {base64::encode("hello?>"), "hello?>"},
        {base64::encodeUrlSafe("hello?>", false), "hello?>"},
        {" aGVs\nbG8 ", "hello"},
        {base64::encode("\xFF"
                        "a"),
         "\xEF\xBF\xBD"
         "a"},
        {"a", std::nullopt},
        {"aGVsbG8=x", std::nullopt},
        {"héllo", std::nullopt},
        {"", ""},
    };
    for (const auto& [text, decoded] : cases) {
        EXPECT_EQ(P::tryBase64(text), decoded) << text;
    }
}

// Other characters are dropped, runs of spaces shrink to one and the ends are trimmed. Line breaks
// are removed, not replaced, so a device name cannot start a new header line.
TEST_F(SubscriptionParserTest, KeepsHeaderValuesPrintableAscii) {
    const std::pair<OptText, std::string> cases[] = {
        {"Windows 11 Pro - DESK", "Windows 11 Pro - DESK"},
        {"Debian  (книжный)   box", "Debian () box"},
        {"  ПК  Анны  ", ""},
        {"a\tb\r\nc\x7F", "abc"},
        {"Моё  устройство 2", "2"},
        {std::nullopt, ""},
    };
    for (const auto& [text, ascii] : cases) {
        EXPECT_EQ(P::asciiOnly(text), ascii) << text.value_or("<absent>");
    }
}

// Comparing the whole list pins the order as well as the values. The model passes the ASCII
// filter, which drops "ПК" and the space before it.
TEST_F(SubscriptionParserTest, BuildsRequestHeadersInOrder) {
    const DeviceInfo windows{
        {"os", "windows"}, {"os_version", "23H2 (22631)"}, {"model", "Windows 11 Pro - ПК"}};
    EXPECT_EQ(P::requestHeaders("Happ/3.0.0", "hw-1", windows),
              (P::HeaderList{{"User-Agent", "Happ/3.0.0"},
                             {"x-hwid", "hw-1"},
                             {"x-device-os", "Windows"},
                             {"x-ver-os", "23H2 (22631)"},
                             {"x-device-model", "Windows 11 Pro -"}}));
    // Missing device facts give empty values, not missing headers, and the empty id does not shift
    // the entries after it.
    const DeviceInfo onLinux{{"os", "linux"}};
    const P::HeaderList headers = P::requestHeaders("v2rayNG/1.10.0", "", onLinux);
    EXPECT_EQ(headers.at(2).second, "Linux");
    EXPECT_EQ(headers.at(3).second, "");
    EXPECT_EQ(headers.at(4).second, "");
}

// Only the host is replaced, in lower case; user, port, path, query and fragment stay.
TEST_F(SubscriptionParserTest, ReplacesHosts) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://old.example/sub/abc?x=1#f", "https://new.example/sub/abc?x=1#f"},
        {"http://user@old.example:8443/p", "http://user@new.example:8443/p"},
        {"https://[::1]:443/p", "https://new.example:443/p"},
    };
    for (const auto& [url, moved] : cases) {
        EXPECT_EQ(P::withHost(url, "New.Example"), moved) << url;
    }
    EXPECT_EQ(P::withHost("https://old.example/p", "[2001:db8::2]"), "https://[2001:db8::2]/p");
    // An unreadable port throws instead of handing back the old URL.
    EXPECT_THROW(P::withHost("https://old.example:port/p", "new.example"), std::invalid_argument);
}

}  // namespace
}  // namespace zelvan
