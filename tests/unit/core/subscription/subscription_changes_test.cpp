/*
 * Checks the steps a subscription goes through on the client: telling what a pasted text is,
 * building a Subscription from a first download, merging later downloads into it, deciding when a
 * refresh is due, and following the seller's change of domain. Other tests cover the note about
 * servers left out, finding a server by name, and adding keys to a local group. The functions that
 * depend on time are given the fixed kNow, so results do not vary with the day of the run.
 * mergeDownload, applyDomainChange and addToLocalGroup change the object they are given, so within
 * a test later checks build on the state left by earlier calls.
 */
#include "core/subscription/subscription_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lang.h"

namespace zelvan {
namespace {

using Kind = PastedText::Kind;

// The name after "#" is what the tests look for. The user id is no UUID, yet a short one like this
// is accepted, unlike the 31-byte one in the table below.
constexpr char kVless[] = "vless://id@a.example:443?security=tls#Alpha";
// Differs from kVless in link and name, so tests can tell whether servers are matched by name or
// by key.
constexpr char kTrojan[] = "trojan://pw@b.example:443#Beta";
// A whole configuration on one line, for a server that has JSON and no link. Its name comes from
// "remarks".
constexpr char kJson[] = R"({"remarks":"Gamma","outbounds":[{"protocol":"vless","settings":{}}]})";

TEST(ClassifyPastedTextTest, TellsEachKindOfInputApart) {
    struct Case {
        std::string text;
        Kind kind;
        // Its meaning depends on the kind: the code of a locked link, the URL of a subscription,
        // or the reason why the first unreadable key was refused. The reason is also given with
        // Kind::Servers when only some of the keys could be read.
        std::string value;
        // Names of the servers kept, in the order they were pasted; empty for every kind but
        // Servers.
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"  \n\t ", Kind::Blank, "", {}},
        {"zelvan://lock/ABC123", Kind::LockedLink, "ABC123", {}},
        // The code ends at the first path, query or fragment separator.
        {"  APP://LOCK/Code9/extra?x=1 ", Kind::LockedLink, "Code9", {}},
        {"zelvan://lock/", Kind::LockedLink, "", {}},
        {" https://sub.example/s/1?t=Ab ",
         Kind::SubscriptionUrl,
         "https://sub.example/s/1?t=Ab",
         {}},
        {"HTTP://Sub.Example/x", Kind::SubscriptionUrl, "HTTP://Sub.Example/x", {}},
        {std::string(kVless) + "\n" + kTrojan, Kind::Servers, "", {"Alpha", "Beta"}},
        {kJson, Kind::Servers, "", {"Gamma"}},
        {R"({"inbounds": []})", Kind::UnreadableJson, "", {}},
        {"[1, 2]", Kind::UnreadableJson, "", {}},
        {"{not json", Kind::UnreadableJson, "", {}},
        // Keys the converter cannot read are left out; the first one's reason is kept.
        {"vless://id@h:65536",
         Kind::UnreadableKey,
         "the port must be a whole number from 1 to 65535",
         {}},
        {"vmess://e30=\nvless://id@h:abc",
         Kind::UnreadableKey,
         "the server address is missing",
         {}},
        {"vless://id@h:abc\n" + std::string(kTrojan),
         Kind::Servers,
         "the port must be a whole number from 1 to 65535",
         {"Beta"}},
        // Transports the core dropped are refused with that reason.
        {"hysteria://secret@h.example:443",
         Kind::UnreadableKey,
         "this transport is not supported by the core",
         {}},
        // Servers the converter writes but the core will not load are not kept either.
        {"vless://e#v", Kind::UnreadableKey, "the user id is missing or malformed", {}},
        {"vless://@a.example:443", Kind::UnreadableKey, "the user id is missing or malformed", {}},
        {"vless://0123456789012345678901234567890@a.example",  // 31 bytes and no UUID
         Kind::UnreadableKey,
         "the user id is missing or malformed",
         {}},
        {"vless://0b4c6a1e-1d1f-4f5e-9a41-3c2f3e4d5a6z@a.example",
         Kind::UnreadableKey,
         "the user id is missing or malformed",
         {}},
        {"vmess://eyJhZGQiOiJhLmV4YW1wbGUiLCJwb3J0IjoiNDQzIiwiaWQiOiIiLCJwcyI6IlYifQ==",
         Kind::UnreadableKey,
         "the user id is missing or malformed",
         {}},
        {"trojan://@b.example:443", Kind::UnreadableKey, "the password is missing", {}},
        {"ss://YWVzLTEyOC1nY206@c.example:8388",
         Kind::UnreadableKey,
         "the password is missing",
         {}},
        {"ss://cmM0LW1kNTpwdw@c.example:8388",
         Kind::UnreadableKey,
         "the core does not know the cipher \"rc4-md5\"",
         {}},
        {"vless://id@300.1.1.1:443",
         Kind::UnreadableKey,
         "the server address is neither a host name nor an IP address",
         {}},
        {"vless://id@a..example:443",
         Kind::UnreadableKey,
         "the server address is neither a host name nor an IP address",
         {}},
        // What the core does take: a UUID without dashes, a cipher without a password, a name
        // ending in a dot, an IPv6 literal.
        {"vless://0b4c6a1e1d1f4f5e9a413c2f3e4d5a6b@a.example#Hex\n"
         "ss://bm9uZTo@c.example:8388#Open\n"
         "trojan://pw@b.example.:443#Dot\n"
         "vless://id@[2001:db8::1]:443#Six",
         Kind::Servers,
         "",
         {"Hex", "Open", "Dot", "Six"}},
        {"hello there", Kind::NotALink, "", {}},
        {"ftp://files.example/list", Kind::NotALink, "", {}},
        {"wireguard://x@y:1", Kind::NotALink, "", {}},
        // An add link carries any of the above, escaped; its prefix ignores letter case.
        {"zelvan://add/https%3A%2F%2Fsub.example%2Fs",
         Kind::SubscriptionUrl,
         "https://sub.example/s",
         {}},
        {"HAPP://ADD/vless%3A%2F%2Fid%40a.example%3A443%23Alpha", Kind::Servers, "", {"Alpha"}},
        {"zelvan://add/zelvan%3A%2F%2Flock%2FNested", Kind::LockedLink, "Nested", {}},
        {"zelvan://add/zelvan%3A%2F%2Fadd%2Fhttps%253A%252F%252Fx.example",
         Kind::SubscriptionUrl,
         "https://x.example",
         {}},
        {"zelvan://add/%20%20", Kind::Blank, "", {}},
        // Broken escapes make no link rather than an error nobody catches.
        {"zelvan://add/%E0%A4%A", Kind::NotALink, "", {}},
        {"zelvan://add/%ZZ", Kind::NotALink, "", {}},
        // Other programs' "install this subscription" links, as sellers' pages write them.
        {"clash://install-config?url=https%3A%2F%2Fsub.example%2Fs%3Ftoken%3D1%26t%3Dclash"
         "&name=Seller",
         Kind::SubscriptionUrl,
         "https://sub.example/s?token=1&t=clash",
         {}},
        {"sing-box://import-remote-profile?url=https%3A%2F%2Fsub.example%2Fsb#Seller%20VPN",
         Kind::SubscriptionUrl,
         "https://sub.example/sb",
         {}},
        // Unescaped: the URL's own "&" stays; only the link's trailing name goes.
        {"sing-box://import-remote-profile?url=https://sub.example/sub/x?app=sb&fmt=1#BPB",
         Kind::SubscriptionUrl,
         "https://sub.example/sub/x?app=sb&fmt=1",
         {}},
        {"clashmeta://install-config?name=A&url=https://sub.example/m&name=A",
         Kind::SubscriptionUrl,
         "https://sub.example/m",
         {}},
        {"v2rayNG://install-sub?url=https%3A%2F%2Fsub.example%2Fv",
         Kind::SubscriptionUrl,
         "https://sub.example/v",
         {}},
        {"hiddify://import/https://sub.example/h?x=1#Name",
         Kind::SubscriptionUrl,
         "https://sub.example/h?x=1",
         {}},
        {"streisand://import/https%3A%2F%2Fsub.example%2Fst",
         Kind::SubscriptionUrl,
         "https://sub.example/st",
         {}},
        {"happ://add/clash%3A%2F%2Finstall-config%3Furl%3Dhttps%253A%252F%252Fw.example",
         Kind::SubscriptionUrl,
         "https://w.example",
         {}},
        // Only subscriptions come this way; a scheme of another kind is no link of ours.
        {"clash://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd", Kind::NotALink, "", {}},
        {"clash://install-config?url=vless%3A%2F%2Fid%40a.example%3A443", Kind::NotALink, "", {}},
        {"clash://install-config?name=no-url", Kind::NotALink, "", {}},
        {"clash://install-config?url=%E0%A4%A", Kind::NotALink, "", {}},
        {"shadowrocket://add/https://sub.example", Kind::NotALink, "", {}},
    };
    for (const Case& c : cases) {
        // Adds the pasted text to each failure below, since the rows carry no label.
        SCOPED_TRACE(c.text);
        const PastedText got = classifyPastedText(c.text);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.value, c.value);
        std::vector<std::string> names;
        // Only the names are compared, so this table does not check the links or JSON of the
        // servers.
        for (const ServerItem& server : got.servers) {
            names.push_back(server.name);
        }
        EXPECT_EQ(names, c.names);
    }
}

// `levels` add links around a subscription URL, each escaping the one inside.
std::string wrapped(int levels) {
    // With zero levels the result is this bare URL.
    std::string text = "https://sub.example/s";
    for (int level = 0; level < levels; ++level) {
        std::string escaped;
        for (char c : text) {
            // "%" has to be escaped along with the separators. Otherwise one round of unescaping
            // would undo several levels at once: ":" becomes `%3A` on the first level and `%253A`
            // on the second.
            if (c == '%' || c == ':' || c == '/') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                escaped += '%';
                // The high four bits pick the first digit and the low four the second: ":" is
                // 0x3A, so 3 and 10 give "3" and "A".
                escaped += kHex[static_cast<unsigned char>(c) >> 4];
                escaped += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                escaped += c;
            }
        }
        // The prefix is added after the escaping, so the outermost one stays readable while the
        // next level escapes it with the rest.
        text = "zelvan://add/" + escaped;
    }
    return text;
}

// The ports `abc` and 65536 make two keys unreadable, and the Trojan key between them is kept. One
// readable key is enough for Kind::Servers, so the count is what tells the user that others were
// dropped.
TEST(ClassifyPastedTextTest, CountsTheKeysLeftOut) {
    const PastedText mixed =
        classifyPastedText("vless://id@h:abc\n" + std::string(kTrojan) + "\nvless://id@h:65536");
    EXPECT_EQ(mixed.kind, Kind::Servers);
    EXPECT_EQ(mixed.servers.size(), 1U);
    EXPECT_EQ(mixed.unreadable, 2U);
    EXPECT_EQ(classifyPastedText(kVless).unreadable, 0U);
}

TEST(ClassifyPastedTextTest, NestingAndSizeAreBounded) {
    // The limit is inclusive: exactly kMaxAddLinkDepth layers are still unwrapped down to the URL,
    // and one more is refused.
    EXPECT_EQ(classifyPastedText(wrapped(kMaxAddLinkDepth)).kind, Kind::SubscriptionUrl);
    EXPECT_EQ(classifyPastedText(wrapped(kMaxAddLinkDepth)).value, "https://sub.example/s");
    EXPECT_EQ(classifyPastedText(wrapped(kMaxAddLinkDepth + 1)).kind, Kind::TooDeep);
    // Deep nesting ends after a few levels instead of unwrapping every one.
    EXPECT_EQ(classifyPastedText(std::string(20'000, ' ') + wrapped(12)).kind, Kind::TooDeep);

    // One byte over the limit is refused for its size. Taking one byte off reaches the limit
    // exactly, and the same text is then judged by its content, which is no link.
    std::string huge(kMaxPastedBytes + 1, 'a');
    EXPECT_EQ(classifyPastedText(huge).kind, Kind::TooLarge);
    huge.pop_back();
    EXPECT_EQ(classifyPastedText(huge).kind, Kind::NotALink);
}

// A download that brings servers and nothing else. Tests set the fields they are about on the
// result, and the rest stay absent as if the panel had not sent them.
SubscriptionResult download(std::vector<ServerItem> servers) {
    SubscriptionResult result;
    result.servers = std::move(servers);
    return result;
}

// Stands in for the current time, which the tested functions take as an argument.
const DateTime kNow = DateTime::fromEpochSeconds(1'800'000'000);

// The name is chosen in a fixed order: the title, then the file name, then the host of the URL.
TEST(SubscriptionFromDownloadTest, TakesTheTitleElseTheHostAndEveryFigure) {
    SubscriptionResult titled = download({ServerItem("A", kVless)});
    titled.title = "Seller";
    titled.expiresAt = DateTime::fromEpochSeconds(1'900'000'000);
    titled.upload = 1;
    titled.download = 2;
    titled.total = 3;
    titled.announce = "news";
    titled.supportUrl = "https://help.example";
    // The host is written in mixed case and with a port on purpose: without a title the name has
    // to come out as "sub.example", lower-cased and without the 8443.
    const Subscription made =
        subscriptionFromDownload(titled, "id1", "https://Sub.Example:8443/s", true, kNow);
    EXPECT_EQ(made.id, "id1");
    EXPECT_EQ(made.name, "Seller");
    EXPECT_TRUE(made.lockedLink);
    EXPECT_EQ(made.expiresAt, titled.expiresAt);
    EXPECT_EQ(std::tie(made.upload, made.download, made.total), std::make_tuple(1, 2, 3));
    EXPECT_EQ(made.announce, "news");
    EXPECT_EQ(made.supportUrl, "https://help.example");
    EXPECT_EQ(made.servers, titled.servers);
    EXPECT_EQ(made.updatedAt, kNow);

    const Subscription untitled = subscriptionFromDownload(
        download({ServerItem("A", kVless)}), "id2", "https://Sub.Example:8443/s", false, kNow);
    EXPECT_EQ(untitled.name, "sub.example");
    EXPECT_FALSE(untitled.lockedLink);

    // The file name the answer came as comes before the host, after the title.
    SubscriptionResult named = download({ServerItem("A", kVless)});
    named.fileName = "user_42";
    EXPECT_EQ(subscriptionFromDownload(named, "id3", "https://sub.example/s", false, kNow).name,
              "user_42");
    // Both are set now, and the title wins over the file name.
    named.title = "Seller";
    EXPECT_EQ(subscriptionFromDownload(named, "id4", "https://sub.example/s", false, kNow).name,
              "Seller");
}

// These four fields mirror the latest download. A value the panel no longer sends is cleared, so
// that a stale link or date is not shown.
TEST(MergeDownloadTest, PanelFieldsFollowEachDownload) {
    Subscription sub;
    SubscriptionResult first = download({ServerItem("A", kVless)});
    first.announceUrl = "https://t.me/news";
    first.webPageUrl = "https://panel.example/acc";
    first.refillAt = DateTime::fromEpochSeconds(1'810'000'000);
    first.updateHours = 12;
    mergeDownload(sub, first, "https://sub.example/s", kNow);
    EXPECT_EQ(sub.announceUrl, "https://t.me/news");
    EXPECT_EQ(sub.webPageUrl, "https://panel.example/acc");
    EXPECT_EQ(sub.refillAt, DateTime::fromEpochSeconds(1'810'000'000));
    EXPECT_EQ(sub.updateHours, 12);
    // The account page renews when the seller platform names no page of its own.
    EXPECT_EQ(sub.renewLink(), "https://panel.example/acc");
    // The optional has to hold a config before its renewUrl can be set. From here on the seller's
    // own page goes before the account page.
    sub.provider = ProviderConfig{};
    sub.provider->renewUrl = "https://seller.example/renew";
    EXPECT_EQ(sub.renewLink(), "https://seller.example/renew");

    // A panel that stops saying them takes them back.
    mergeDownload(sub, download({ServerItem("A", kVless)}), sub.url, kNow);
    EXPECT_EQ(sub.announceUrl, std::nullopt);
    EXPECT_EQ(sub.webPageUrl, std::nullopt);
    EXPECT_EQ(sub.refillAt, std::nullopt);
    EXPECT_EQ(sub.updateHours, std::nullopt);
}

// A refresh can happen only on a tick, so a tick falling shortly before the period ends has to
// count, or the download would slip by almost a whole tick. The rows fit a slack of half a tick:
// for one hour 60 - 15 = 45 minutes, so 44 is too early and 59 is due; for a day 1440 - 15 = 1425,
// so 1380 is too early and 1430 is due.
TEST(RefreshDueTest, TheSellersPeriodIsTakenByTheNearestTick) {
    using std::chrono::minutes;
    // Makes a subscription last updated `ago` before kNow. Without `ago` updatedAt stays unset,
    // which stands for one that was never downloaded.
    const auto sub = [](std::optional<std::int64_t> hours, std::optional<minutes> ago) {
        Subscription made;
        made.updateHours = hours;
        if (ago) {
            // Minutes are converted to microseconds before subtracting, the unit of epochMicros:
            // 30 minutes are 1'800'000'000.
            made.updatedAt = DateTime::fromEpochMicros(
                kNow.epochMicros() - std::chrono::microseconds(*ago).count(), false);
        }
        return made;
    };
    const minutes tick(30);
    struct Case {
        std::optional<std::int64_t> hours;
        std::optional<minutes> ago;
        bool due;
    };
    const Case cases[] = {
        {std::nullopt, minutes(1), true},  // no period of its own: every tick
        {12, std::nullopt, true},          // never downloaded
        {1, minutes(30), false},
        {1, minutes(59), true},  // the tick a moment before the hour is over takes it
        {1, minutes(44), false},
        {24, minutes(23 * 60), false},
        {24, minutes(24 * 60 - 10), true},
    };
    for (const Case& c : cases) {
        // In the message a missing period is printed as 0 h and a missing download as -1 min,
        // since neither has a value to show.
        EXPECT_EQ(refreshDue(sub(c.hours, c.ago), kNow, tick), c.due)
            << c.hours.value_or(0) << " h, " << (c.ago ? c.ago->count() : -1) << " min ago";
    }
}

// The note is the tail of a sentence, hence the leading comma, and it is empty when nothing was
// left out. The first number counts servers of unsupported types, the second those beyond the
// limit; a part whose count is zero is omitted.
TEST(LeftOutNoteTest, SaysHowManyWereLeftOutAndWhyInBothLanguages) {
    Lang::setCurrent("en");
    EXPECT_EQ(leftOutNote(0, 0), "");
    EXPECT_EQ(leftOutNote(3), ", 3 of a type Zelvan does not support");
    EXPECT_EQ(leftOutNote(0, 7), ", 7 more left out: a subscription keeps at most 10000 servers");
    EXPECT_EQ(leftOutNote(3, 7),
              ", 3 of a type Zelvan does not support, 7 more left out: a "
              "subscription keeps at most 10000 servers");
    Lang::setCurrent("ru");
    EXPECT_EQ(leftOutNote(3), ", ещё 3 — тип, который Zelvan не поддерживает");
    EXPECT_EQ(leftOutNote(0, 7), ", ещё 7 не сохранено: подписка хранит не больше 10000 серверов");
    // Puts the shared language setting back, so that later tests do not run in Russian.
    Lang::setCurrent("system");
}

// The download replaces the server list, but ping values measured earlier are carried over by
// name. Expiry and name survive a download that lacks them, whereas the announcement is cleared.
TEST(MergeDownloadTest, MeasuredValuesFollowNamesAndAbsentFieldsKeepTheirValue) {
    Subscription sub;
    sub.url = "https://old.example/s";
    sub.name = "Old name";
    sub.expiresAt = DateTime::fromEpochSeconds(1'850'000'000);
    sub.announce = "old news";
    // The twins share a name but not a ping, which shows whose value is carried over. "Gone" is
    // absent from the download, and its value has to vanish with it.
    sub.servers = {ServerItem("Kept", kVless, {}, {}, Ping::measured(40)),
                   ServerItem("Twin", kVless, {}, {}, Ping::measured(10)),
                   ServerItem("Twin", kTrojan, {}, {}, Ping::measured(20)),
                   ServerItem("Gone", kVless, {}, {}, Ping::measured(5))};

    // "Kept" now has a different link, so it can get its old ping only if servers are matched by
    // name and not by key.
    SubscriptionResult next = download({
        ServerItem("New", kTrojan),
        ServerItem("Kept", kTrojan),
        ServerItem("Twin", kVless),
        // A value the download brings itself stays.
        ServerItem("Kept", kVless, {}, {}, Ping::measured(99)),
    });
    next.upload = 7;
    mergeDownload(sub, next, "https://new.example/s", kNow);

    std::vector<std::optional<std::int64_t>> pings;
    for (const ServerItem& server : sub.servers) {
        pings.push_back(server.ping.stored());
    }
    // "New" has no earlier value. "Kept" takes its old 40. "Twin" gets 20, from the last old
    // server of that name, although its link equals that of the one with 10. The second "Kept"
    // keeps the 99 it brought itself.
    EXPECT_EQ(pings, (std::vector<std::optional<std::int64_t>>{std::nullopt, 40, 20, 99}));
    EXPECT_EQ(sub.url, "https://new.example/s");
    // The download has neither a title nor a file name, and the host of the new URL does not
    // replace a name already there.
    EXPECT_EQ(sub.name, "Old name");
    EXPECT_EQ(sub.expiresAt, DateTime::fromEpochSeconds(1'850'000'000));
    EXPECT_EQ(sub.announce, std::nullopt);  // the download no longer announces anything
    EXPECT_EQ(sub.upload, 7);
    EXPECT_EQ(sub.updatedAt, kNow);

    SubscriptionResult retitled = download({ServerItem("X", kVless)});
    retitled.title = "New name";
    retitled.expiresAt = DateTime::fromEpochSeconds(1'860'000'000);
    // Merges into the subscription the previous merge left behind: values that are present
    // overwrite the ones kept so far.
    mergeDownload(sub, retitled, sub.url, kNow);
    EXPECT_EQ(sub.name, "New name");
    EXPECT_EQ(sub.expiresAt, DateTime::fromEpochSeconds(1'860'000'000));
}

// Zero means both "found first" and "not found", and it is returned for an empty list as well, so
// a caller has to make sure the list is not empty before indexing with the result.
TEST(IndexOfServerNamedTest, FindsTheFirstOfTheNameElseZero) {
    const std::vector<ServerItem> servers = {ServerItem("A"), ServerItem("B"), ServerItem("B")};
    EXPECT_EQ(indexOfServerNamed(servers, "B"), 1);
    EXPECT_EQ(indexOfServerNamed(servers, "missing"), 0);
    EXPECT_EQ(indexOfServerNamed({}, "A"), 0);
}

TEST(SellerDomainsTest, CandidatesAndDomainChange) {
    Subscription sub;
    sub.url = "https://old.example:8443/s/1?t=x";
    // Without a provider config there are no other domains: the only candidate is the address
    // itself, and a domain change does nothing.
    EXPECT_EQ(refreshCandidates(sub), std::vector<std::string>{sub.url});
    applyDomainChange(sub);
    EXPECT_EQ(sub.url, "https://old.example:8443/s/1?t=x");

    sub.provider = ProviderConfig{};
    // Traced in order: "New.Example" is tried in lower case, "old.example" is the current host and
    // already heads the list, "new.example" repeats the first, and "third.example" is added. Port,
    // path and query are carried over to each candidate.
    sub.provider->domains = {"New.Example", "old.example", "new.example", "third.example"};
    // Hosts are compared lower-cased, so a domain given twice is tried once.
    EXPECT_EQ(refreshCandidates(sub),
              (std::vector<std::string>{"https://old.example:8443/s/1?t=x",
                                        "https://new.example:8443/s/1?t=x",
                                        "https://third.example:8443/s/1?t=x"}));
    // Moves to the first domain of the list, whereas refreshCandidates offers all of them.
    applyDomainChange(sub);
    EXPECT_EQ(sub.url, "https://new.example:8443/s/1?t=x");
    // Already on the first domain: nothing moves.
    sub.url = "https://NEW.example:8443/s/1?t=x";
    applyDomainChange(sub);
    EXPECT_EQ(sub.url, "https://NEW.example:8443/s/1?t=x");
}

// The domain list comes from the provider config, and a domain is put into the address as the
// host. An entry that holds more than a host name could change the port, the path or the
// credentials, so each row is checked in three places: by the name test itself, in the refresh
// candidates and in the domain change.
TEST(SellerDomainsTest, OnlyPlainDomainNamesAreMovedTo) {
    struct Case {
        const char* domain;
        bool plain;
    };
    const Case cases[] = {
        {"new.example", true},
        {"xn--80ak6aa92e.com", true},
        {"localhost", true},
        {"a-b.example", true},
        {"", false},
        {"127.0.0.1", false},            // an address, not a name
        {"[::1]", false},                // nor an IPv6 literal
        {"evil.example:80", false},      // a port
        {"evil.example/path", false},    // a path
        {"user@evil.example", false},    // credentials
        {"http://evil.example", false},  // a whole URL
        {"evil..example", false},
        {"-evil.example", false},
        {"evil.example.", false},
        {"ev il.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(isPlainDomainName(c.domain), c.plain);
        Subscription sub;
        sub.url = "https://old.example/s/1";
        sub.provider = ProviderConfig{};
        sub.provider->domains = {c.domain};
        // Two candidates are the current address and the one on the new domain. A name that is not
        // plain is left out, and only the current address remains.
        EXPECT_EQ(refreshCandidates(sub).size(), c.plain ? 2U : 1U);
        applyDomainChange(sub);
        // A refused domain leaves the address untouched. An accepted one replaces the host and
        // keeps the path `/s/1`.
        EXPECT_EQ(sub.url, c.plain ? "https://" + std::string(c.domain) + "/s/1"
                                   : "https://old.example/s/1");
    }
}

TEST(SellerDomainsTest, MovesFromHostToFirstDomainOnly) {
    // [d1, h] moves to d1; [h, d1] stays on h.
    Subscription sub;
    sub.url = "https://h.example/s";
    sub.provider = ProviderConfig{};
    // The current host is in first place, so the second domain is not moved to.
    sub.provider->domains = {"h.example", "d1.example"};
    applyDomainChange(sub);
    EXPECT_EQ(sub.url, "https://h.example/s");
    // The same two domains in the other order. Only the first entry decides, even though the
    // current host is still listed.
    sub.provider->domains = {"d1.example", "h.example"};
    applyDomainChange(sub);
    EXPECT_EQ(sub.url, "https://d1.example/s");
}

// Keys are compared by link or JSON, and by name when a server has neither. What is already in the
// group is skipped, and selectedIndex tells the caller which server to select, whether it was
// added or already there.
TEST(AddToLocalGroupTest, SkipsKnownKeysAndSaysWhichToSelect) {
    Subscription group;
    // "J" has JSON and no link, so both ways of knowing a key are covered by one group.
    group.servers = {ServerItem("A", kVless), ServerItem("J", std::nullopt, kJson)};

    // New keys go to the end; two equal new keys of one input are both added.
    LocalAddition added = addToLocalGroup(
        group, {ServerItem("A again", kVless), ServerItem("B", kTrojan), ServerItem("B", kTrojan)});
    EXPECT_EQ(added.added, 2U);
    // "A again" has the link of "A" and is skipped despite its new name. The two "B" keys land at
    // 2 and 3, and the first of them is selected. They do not exclude each other, because input is
    // compared with what the group held before.
    EXPECT_EQ(added.selectedIndex, 2);
    // Stops the test if the size is wrong, as the next line reads the third server.
    ASSERT_EQ(group.servers.size(), 4U);
    EXPECT_EQ(group.servers[2].name, "B");

    // Nothing new: the group's copy of the first key given is selected.
    const LocalAddition known = addToLocalGroup(
        group, {ServerItem("J copy", std::nullopt, kJson), ServerItem("A", kVless)});
    EXPECT_EQ(known.added, 0U);
    // "J copy" comes first in the input, so the selection goes to "J" at index 1, though "A" sits
    // earlier in the group.
    EXPECT_EQ(known.selectedIndex, 1);
    EXPECT_EQ(group.servers.size(), 4U);

    // A key without link or JSON is known by its name.
    Subscription named;
    named.servers = {ServerItem("Plain")};
    EXPECT_EQ(addToLocalGroup(named, {ServerItem("Plain")}).added, 0U);
    // An empty input is allowed and adds nothing.
    EXPECT_EQ(addToLocalGroup(named, {}).added, 0U);
}

}  // namespace
}  // namespace zelvan
