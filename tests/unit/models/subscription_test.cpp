/*
 * Pins the stored form of subscriptions and their servers, providers and pings, and the rules for
 * values derived from them. Lists travel through encodeList and decodeList, and both are checked
 * against a plainer path that builds or parses one JSON document and uses toJson or fromJson for
 * each record. The two paths must agree on good and damaged text alike, so a change to one needs
 * the same change in the other. Push messages, which are decoded from JSON too, are tested at the
 * end.
 */
#include "models/subscription.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "models/decode_error.h"
#include "models/push_message.h"

namespace zelvan {
namespace {

using ::testing::ElementsAre;

// A record with nearly every part filled, so a field forgotten in writing or reading shows up in
// the round trip. It holds both kinds of server, one with a link and one with a JSON
// configuration, and one time in UTC with milliseconds.
Subscription fullSubscription() {
    Subscription sub;
    sub.id = "s1";
    sub.url = "https://Sub.Example.COM:8443/path?token=1";
    sub.name = "Seller";
    sub.lockedLink = true;
    sub.expiresAt = DateTime::fromEpochMicros(1767225600123000, true);
    sub.upload = 1;
    sub.download = 2;
    sub.total = 3;
    sub.updatedAt = DateTime::fromEpochSeconds(1764547200);
    sub.servers = {ServerItem{"a", "vless://x@h:1#a", std::nullopt, "desc", Ping::measured(42)},
                   ServerItem{"b", std::nullopt, R"({"outbounds":[]})", std::nullopt}};
    sub.announce = "hello";
    sub.supportUrl = "https://t.me/support";
    ProviderConfig provider;
    provider.provider = "p1";
    provider.domains = {"a.example", "b.example"};
    provider.star = true;
    provider.supportAllowed = true;
    provider.exp = 99;
    sub.provider = provider;
    // What a seller's panel said; written after the fields above only when known.
    sub.announceUrl = "https://t.me/news";
    sub.webPageUrl = "https://panel.example/account";
    sub.refillAt = DateTime::fromEpochSeconds(1799000000);
    sub.updateHours = 12;
    return sub;
}

// Absent values are written as null, so these keys are present even in an empty record. The
// exception is the group that fullSubscription sets last, such as announceUrl: none of it appears
// here.
TEST(Subscription, WritesEveryKeyInOrder) {
    Subscription sub;
    sub.id = "id";
    sub.url = "";
    EXPECT_EQ(json::compact(sub.toJson()),
              R"({"id":"id","url":"","name":"","lockedLink":false,"expiresAt":null,"upload":0,)"
              R"("download":0,"total":0,"updatedAt":null,"servers":[],"announce":null,)"
              R"("supportUrl":null,"provider":null})");
    EXPECT_EQ(json::compact(ServerItem{"n"}.toJson()),
              R"({"name":"n","link":null,"json":null,"description":null,"ping":null})");
    EXPECT_EQ(json::compact(ProviderConfig{}.toJson()),
              R"({"provider":"","name":"","renew_url":null,"support_url":null,"domains":[],)"
              R"("lock":false,"star":false,"support_allowed":false,"hide_catalog":false,)"
              R"("limited":false,"revoked":false,"exp":0})");
}

// Equal objects are not enough: encoding the decoded list must also give the same bytes, so saving
// without a change does not alter the stored text.
TEST(Subscription, ListRoundTripIsExact) {
    Subscription local;
    local.id = "local";
    const std::vector<Subscription> list = {fullSubscription(), local};
    const std::string text = Subscription::encodeList(list);
    const std::vector<Subscription> back = Subscription::decodeList(text);
    EXPECT_EQ(back, list);
    EXPECT_EQ(Subscription::encodeList(back), text);
    EXPECT_THAT(text, ::testing::HasSubstr(R"("expiresAt":"2026-01-01T00:00:00.123Z")"));
}

// The list is written piece by piece; it must be the very text one document of it gives,
// including text that is not UTF-8 (replaced) and characters that need escapes.
TEST(Subscription, ListIsWrittenAsItsDocumentWouldBe) {
    Subscription local;
    local.id = "local";
    // Holds text that could break a writer working in pieces: quotes, control characters, bytes
    // that are not UTF-8, a link ending in half a character, and a description that looks like the
    // end of one record and the start of another.
    Subscription odd = fullSubscription();
    odd.name = "quote \" slash \\ tab \t bad \xff\xfe end";
    odd.servers.emplace_back("\x01\n", std::string("vless://\xc3"));
    odd.servers.back().description = "}],{\"servers\":[";
    // Zero, one and several records, so that brackets and commas between pieces are covered.
    const std::vector<std::vector<Subscription>> lists = {
        {}, {local}, {fullSubscription(), local, odd}, {odd, odd}};
    for (const std::vector<Subscription>& list : lists) {
        Json document = Json::array();
        for (const Subscription& sub : list) {
            document.push_back(sub.toJson());
        }
        EXPECT_EQ(Subscription::encodeList(list), json::compact(document));
    }
}

// Reading is all or nothing: in the last text the first record is fine, but the wrong type in the
// second empties the whole list. "id" and "url" are required, which is why a record with "id"
// alone fails.
TEST(Subscription, DecodeListYieldsEmptyOnAnyError) {
    const std::optional<std::string> texts[] = {
        std::nullopt,
        "",
        "null",
        "{}",
        "[1]",
        "not json",
        R"([{"id":"a","url":"","upload":1.5}])",
        R"([{"id":"a"}])",
        R"([{"id":"a","url":"","name":5}])",
        R"([{"id":"a","url":"","servers":{}}])",
        R"([{"id":"a","url":"","servers":[1]}])",
        R"([{"id":"a","url":"","servers":[{"ping":"5"}]}])",
        R"([{"id":"a","url":"","provider":[]}])",
        R"([{"id":"a","url":"","provider":{"lock":"yes"}}])",
        R"([{"id":"ok","url":""},{"id":"bad","url":"","lockedLink":1}])",
    };
    for (const auto& text : texts) {
        std::string error;
        EXPECT_TRUE(Subscription::decodeList(text, &error).empty()) << text.value_or("(absent)");
        // Absent and empty text give an empty list without an error; the other texts must also set
        // the message, so a caller can tell damage from nothing stored.
        EXPECT_EQ(error.empty(), !text || *text == "") << text.value_or("(absent)");
    }
}

// The list as a JSON document read record by record: what decodeList gives, however it reads.
std::vector<Subscription> readAsDocument(const std::string& text, bool* failed) {
    *failed = true;
    // The flag already says failure at this point, so the early returns below need not set it;
    // only a complete read clears it.
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) {
        return {};
    }
    std::vector<Subscription> list;
    try {
        for (const Json& element : *parsed) {
            list.push_back(Subscription::fromJson(element));
        }
    } catch (const DecodeError&) {
        // Records read before the bad one are dropped as well, to match the all-or-nothing rule of
        // decodeList.
        return {};
    }
    *failed = false;
    return list;
}

// Compares both the records and whether reading failed. Without the second check a refused text
// and a valid empty list would look the same.
void expectReadAsDocument(const std::string& text) {
    bool failed = false;
    const std::vector<Subscription> expected = readAsDocument(text, &failed);
    std::string error;
    EXPECT_EQ(Subscription::decodeList(text, &error), expected) << text;
    EXPECT_EQ(error.empty(), !failed) << text;
}

TEST(Subscription, DecodeListReadsAsTheDocumentDoes) {
    Subscription local;
    local.id = "local";
    const std::vector<Subscription> list = {fullSubscription(), local};
    const std::string texts[] = {
        Subscription::encodeList(list),
        json::pretty(Json::parse(Subscription::encodeList(list))),
        " [ ] ",
        // Keys in another order, keys the records do not know, with values of every kind.
        R"([{"url":"u","x":{"deep":[1,-2.5e+3,{"y":null}],"t":true,"f":false},"id":"a",)"
        R"("servers":[{"z":[],"name":"n","ping":-7}]}])",
        // A repeated key: the last one counts.
        R"([{"id":"a","url":"u","name":"one","name":"two","servers":[{"name":"x"}],)"
        R"("servers":null,"provider":{"star":true},"provider":null}])",
        R"([{"id":"a","url":"u","name":null,"id":"b"}])",
        // Escapes, raw UTF-8, surrogate pairs, a byte order mark.
        R"([{"id":"a","url":"u","name":"\u00e9\u20AC\n\t\"\\\/\b\f\r \u0000 é€😀"}])",
        R"([{"id":"a","url":"u","name":"\ud83d\ude00"}])",
        "\xEF\xBB\xBF[{\"id\":\"a\",\"url\":\"u\"}]",
        // Integers at and past the edges, and numbers that are not integers.
        R"([{"id":"a","url":"u","upload":-9223372036854775808,"download":9223372036854775807,)"
        R"("total":-0}])",
        R"([{"id":"a","url":"u","upload":9223372036854775808}])",
        R"([{"id":"a","url":"u","upload":-9223372036854775809}])",
        R"([{"id":"a","url":"u","upload":1e2}])",
        R"([{"id":"a","url":"u","upload":01}])",
        R"([{"id":"a","url":"u","upload":1.0}])",
        // Text that is not JSON, or not the records'.
        "[{\"id\":\"a\",\"url\":\"u\",\"name\":\"\xC3\x28\"}]",
        "[{\"id\":\"a\",\"url\":\"u\",\"name\":\"\xED\xA0\x80\"}]",
        "[{\"id\":\"a\",\"url\":\"u\",\"name\":\"\x01\"}]",
        R"([{"id":"a","url":"u","name":"\ude00"}])",
        R"([{"id":"a","url":"u","name":"\x41"}])",
        R"([{"id":"a","url":"u","expiresAt":5,"updatedAt":"not a date"}])",
        R"([{"id":"a","url":"u","provider":{"provider":"p","domains":["a",1,{"b":2}]}}])",
        R"([{"id":"a","url":"u","provider":{"exp":"soon"}}])",
        R"([{"id":"a","url":"u"}] x)",
        R"([{"id":"a","url":"u",}])",
        R"([{"id":"a","url":"u"},])",
        R"([{"id":"a","url":"u"})",
        R"([{"id":"a","url":"u","lockedLink":tru}])",
        R"([{"id":"a","url":"u","lockedLink":nul}])",
        R"([{"id":"a","url":5}])",
        R"([{"id":"a","url":null}])",
        std::string(600, '[') + std::string(600, ']'),
    };
    for (const std::string& text : texts) {
        expectReadAsDocument(text);
    }
}

// Most hand-written cases break one thing; here small random damage is put anywhere in a valid
// list, and both readers must still agree on the outcome.
TEST(Subscription, DecodeListReadsDamagedTextAsTheDocumentDoes) {
    Subscription local;
    local.id = "local";
    local.servers = {ServerItem{"é", "ss://a@h:1#%20", std::nullopt, "d\n", Ping::noAnswer()}};
    const std::string stored = Subscription::encodeList({fullSubscription(), local});
    // Bytes that matter to JSON, and bytes that break UTF-8.
    const std::string bytes = "\"\\{}[],:-+.0159eEtfnu \t\x01\x7F\x80\xBF\xC3\xED\xF4\xFF";
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(20260101);
    for (int round = 0; round < 3000; ++round) {
        std::string text = stored;
        // One to three edits, each of which overwrites, removes or inserts a single byte. The
        // stored text is far longer than three bytes, so it cannot become empty and the modulo
        // below cannot divide by zero.
        for (int edit = 0, edits = 1 + static_cast<int>(random() % 3); edit < edits; ++edit) {
            const std::size_t at = random() % text.size();
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.insert(at, 1, byte);
            }
        }
        expectReadAsDocument(text);
    }
}

// Null reads as the default, and a date of the wrong type or form reads as absent, without failing
// the list. That is milder than for other fields, where a wrong type such as a number for "name"
// is an error. An empty provider object still counts as a provider, filled with defaults.
TEST(Subscription, ReadsMissingAndNullValuesTolerantly) {
    const auto list = Subscription::decodeList(
        R"([{"id":"a","url":"u","name":null,"lockedLink":null,"expiresAt":12345,)"
        R"("updatedAt":"no date","provider":{}}])");
    ASSERT_EQ(list.size(), 1u);
    const Subscription& sub = list[0];
    EXPECT_EQ(sub.name, "");
    EXPECT_FALSE(sub.lockedLink);
    EXPECT_FALSE(sub.expiresAt);
    EXPECT_FALSE(sub.updatedAt);
    EXPECT_TRUE(sub.servers.empty());
    ASSERT_TRUE(sub.provider);
    EXPECT_EQ(*sub.provider, ProviderConfig{});
}

// "star" only supplies the default for "support_allowed": an explicit false wins over it. Domains
// are turned into text, so 1 becomes "1", but a text for "exp" is refused with DecodeError.
TEST(ProviderConfig, SupportAllowedFollowsStarUnlessGiven) {
    EXPECT_TRUE(ProviderConfig::fromPayload(Json::parse(R"({"star":true})")).supportAllowed);
    EXPECT_FALSE(
        ProviderConfig::fromPayload(Json::parse(R"({"star":true,"support_allowed":false})"))
            .supportAllowed);
    EXPECT_FALSE(
        ProviderConfig::fromPayload(Json::parse(R"({"support_allowed":null})")).supportAllowed);
    EXPECT_THAT(ProviderConfig::fromPayload(Json::parse(R"({"domains":[1,"a"]})")).domains,
                ElementsAre("1", "a"));
    EXPECT_THROW(ProviderConfig::fromPayload(Json::parse(R"({"exp":"1"})")), DecodeError);
}

TEST(Subscription, DerivedValues) {
    Subscription sub = fullSubscription();
    struct Traffic {
        std::int64_t upload, download, used;
    };
    // A negative counter is taken as zero before adding, so -5 and 7 give 7, not 2. The sum stops
    // at INT64_MAX, where plain addition of INT64_MAX and 1 would overflow, which is undefined for
    // signed integers.
    for (const Traffic& t :
         {Traffic{1, 2, 3}, Traffic{-5, 7, 7}, Traffic{INT64_MIN, -1, 0},
          Traffic{INT64_MAX, 1, INT64_MAX}, Traffic{INT64_MAX, INT64_MAX, INT64_MAX}}) {
        sub.upload = t.upload;
        sub.download = t.download;
        EXPECT_EQ(sub.usedBytes(), t.used) << t.upload << " + " << t.download;
    }
    // The host comes out in lower case and without port 8443; an empty URL gives an empty host.
    EXPECT_EQ(sub.host(), "sub.example.com");
    sub.url = "";
    EXPECT_EQ(sub.host(), "");

    // The current time is passed in, so the checks one second before and after do not depend on
    // the clock. A subscription without an end date does not expire.
    const DateTime now = DateTime::fromEpochSeconds(1767225600);
    sub.expiresAt = std::nullopt;
    EXPECT_FALSE(sub.expired(now));
    sub.expiresAt = DateTime::fromEpochSeconds(1767225599);
    EXPECT_TRUE(sub.expired(now));
    sub.expiresAt = DateTime::fromEpochSeconds(1767225601);
    EXPECT_FALSE(sub.expired(now));
}

// Permission comes first: without a provider, or with supportAllowed off, no link is given even if
// both URLs are set. After that the provider's URL is preferred, and an empty one counts as
// missing, so the subscription's own is used instead.
TEST(Subscription, SupportLinkPrefersTheSellersAndNeedsPermission) {
    struct Case {
        bool hasProvider;
        bool allowed;
        std::optional<std::string> sellerUrl;
        std::optional<std::string> subUrl;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {false, false, std::nullopt, "https://s", std::nullopt},
        {true, false, "https://p", "https://s", std::nullopt},
        {true, true, "https://p", "https://s", "https://p"},
        {true, true, "", std::nullopt, std::nullopt},
        {true, true, "", "https://s", "https://s"},
        {true, true, std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        Subscription sub;
        sub.supportUrl = c.subUrl;
        if (c.hasProvider) {
            sub.provider = ProviderConfig{};
            sub.provider->supportAllowed = c.allowed;
            sub.provider->supportUrl = c.sellerUrl;
        }
        EXPECT_EQ(sub.supportLink(), c.expected);
    }
}

// One number stores both latency and failure: zero and above are milliseconds, -1 is no answer, -2
// a probe error. Since -7 is read as no answer, it is written back as -1, and the stored number
// changes on the next save.
TEST(ServerItem, PingsAreStoredAsTheNumbersTheyAlwaysWere) {
    struct Case {
        const char* stored;
        Ping::State state;
        const char* writtenBack;
    };
    const Case cases[] = {
        {"null", Ping::State::NotMeasured, "null"},
        {"0", Ping::State::Measured, "0"},
        {"42", Ping::State::Measured, "42"},
        {"-1", Ping::State::NoAnswer, "-1"},
        {"-2", Ping::State::ProbeError, "-2"},
        // Written by nobody we know: still a failure, never a latency.
        {"-7", Ping::State::NoAnswer, "-1"},
    };
    for (const Case& c : cases) {
        // The same text is read twice, alone through fromJson and then inside a subscription
        // through decodeList.
        const std::string text = std::string(R"({"name":"n","ping":)") + c.stored + "}";
        const ServerItem read = ServerItem::fromJson(Json::parse(text));
        EXPECT_EQ(read.ping.state(), c.state) << c.stored;
        EXPECT_EQ(json::compact(read.toJson()["ping"]), c.writtenBack) << c.stored;
        // The list's own reader agrees with the record's.
        const std::vector<Subscription> list =
            Subscription::decodeList(R"([{"id":"s","url":"","servers":[)" + text + "]}]");
        ASSERT_EQ(list.size(), 1u) << c.stored;
        EXPECT_EQ(list[0].servers.at(0).ping, read.ping) << c.stored;
    }
    // A run under way is not a measurement: it is stored as none.
    ServerItem measuring{"n"};
    measuring.ping = Ping::measuring();
    EXPECT_TRUE(measuring.toJson()["ping"].is_null());
    EXPECT_EQ(Ping::measured(42).milliseconds(), 42);
}

// The protocol is the lower-cased part before "://". Text without that mark is returned whole, and
// an item without a link counts as "json".
TEST(ServerItem, ProtocolComesFromTheLinkScheme) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"VLESS://id@host:1", "vless"},
        {"hy2://x@h", "hy2"},
        {"no-scheme", "no-scheme"},
        {std::nullopt, "json"},
    };
    for (const auto& [link, protocol] : cases) {
        ServerItem item;
        item.link = link;
        EXPECT_EQ(item.protocol(), protocol);
    }
}

TEST(PushMessage, RequiresAnIntegerId) {
    // A null command means there is none, so the message is one to show.
    const PushMessage message = PushMessage::fromJson(Json::parse(
        R"({"id":7,"provider":"p","title":"t","body":"b","open_url":"https://x","command":null})"));
    EXPECT_EQ(message.id, 7);
    EXPECT_EQ(message.openUrl, "https://x");
    EXPECT_FALSE(message.command);
    // Puts the text into a minimal message whose only other key is the required id. The text is
    // not escaped, so it must not hold quotes or backslashes.
    const auto commandOf = [](const char* text) {
        return PushMessage::fromJson(
                   Json::parse(std::string(R"({"id":1,"command":")") + text + "\"}"))
            .command;
    };
    EXPECT_EQ(commandOf("refresh"), PushCommand::Refresh);
    // Unknown to this version: still a command, never a message to show.
    EXPECT_EQ(commandOf("rotate-keys"), PushCommand::Unknown);
    EXPECT_EQ(commandOf(""), PushCommand::Unknown);
    // The id has no default: a missing one and one given as text both throw.
    EXPECT_THROW(PushMessage::fromJson(Json::parse(R"({"title":"t"})")), DecodeError);
    EXPECT_THROW(PushMessage::fromJson(Json::parse(R"({"id":"7"})")), DecodeError);
}

}  // namespace
}  // namespace zelvan
