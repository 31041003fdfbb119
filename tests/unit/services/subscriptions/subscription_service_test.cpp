/*
 * Runs SubscriptionService against small HTTP servers on the loopback address and checks what a
 * fetch returns, how it fails and which requests it sends. A test scripts the server's answers,
 * fetches through the fixture, then compares the parsed result or the recorded failure with the
 * expectation and looks at the requests the server saw. Those requests show the retry rule: error
 * answers, answers without servers and failed TLS handshakes are tried again with a second
 * User-Agent, while timeouts, broken connections, oversized answers and device refusals end the
 * fetch. Messages are compared word for word, so the language is fixed before each test.
 */
#include "services/subscriptions/subscription_service.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QSslSocket>
#include <memory>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "core/lang.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::LocalHttpServer;
using testing::runTask;

// Two links of 30 bytes each. The text after "#" becomes the server's name, so a fetch that read
// this body gives exactly two servers, Alpha and Beta.
const std::string kLinks = "vless://u@a.example:443#Alpha\ntrojan://p@b.example:443#Beta\n";

// What kind of failure a fetch ended with.
enum class Failure { None, Message, Timeout, Connection, OtherHttp, Other };

// Holds the inputs of a fetch (device, maxBodyMiB) and the outcome of the last failing one
// (failure, failureText). A test that changes an input must do so before it fetches, because a
// service is built anew for each fetch. TearDown puts the language back, since Lang keeps it
// beyond a single test.
class SubscriptionServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }

    std::unique_ptr<SubscriptionService> service(std::chrono::milliseconds timeout = 5s) {
        SubscriptionService::Options options;
        options.timeout = timeout;
        options.maxBodyMiB = maxBodyMiB;
        // Without this a proxy configured on the machine could take the requests meant for the
        // loopback servers.
        options.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        return std::make_unique<SubscriptionService>(device, "hw-123", options);
    }

    // The temporary service lives until the end of the full expression, so it outlasts the task
    // that runTask waits for. Splitting this into a task made first and run later would leave the
    // task with a destroyed service.
    SubscriptionResult fetch(const std::string& url) { return runTask(service()->fetch(url)); }

    // Runs a fetch that must fail; keeps its kind and text.
    void fetchFailing(const std::string& url, std::chrono::milliseconds timeout = 5s) {
        // Cleared first so that a loop over several cases cannot pass on the failure of the case
        // before. A fetch that unexpectedly succeeds leaves None and an empty text, which the
        // callers' expectations then report.
        failure = Failure::None;
        failureText.clear();
        try {
            runTask(service(timeout)->fetch(url));
        } catch (const MessageError& e) {
            failure = Failure::Message;
            failureText = errorText(e);
        } catch (const HttpTimeoutError& e) {
            failure = Failure::Timeout;
            failureText = errorText(e);
        } catch (const HttpConnectionError& e) {
            failure = Failure::Connection;
            failureText = errorText(e);
        } catch (const HttpError& e) {
            // Handlers are tried from top to bottom, so the general types must stay below the
            // specific ones: moved up, std::exception would take every failure above and the kinds
            // could no longer be told apart.
            failure = Failure::OtherHttp;
            failureText = errorText(e);
        } catch (const std::exception& e) {
            failure = Failure::Other;
            failureText = e.what();
        }
    }

    static std::vector<std::string> userAgents(const LocalHttpServer& server) {
        std::vector<std::string> agents;
        for (const HttpRequest& request : server.requests()) {
            // A request without the header still adds an entry, so the length of the list equals
            // the number of requests and a comparison with the expected agents checks count, order
            // and values at once.
            agents.push_back(request.header("User-Agent").value_or("<none>"));
        }
        return agents;
    }

    // The values mix Cyrillic with ASCII to show how headers are made fit to send. The letters
    // outside ASCII are dropped and the spaces left around them shrink to one: the version goes
    // out as "12 ()" and the model as "Debian - box".
    DeviceInfo device{{"os", "linux"},
                      {"os_version", "12 (книжный)"},
                      {"model", "Debian - ПК Анны  box"},
                      {"os_name", "Debian"}};
    Failure failure = Failure::None;
    std::string failureText;
    int maxBodyMiB = SubscriptionService::kMaxBodyMiB;
};

TEST_F(SubscriptionServiceTest, ErrorAnswersAreRetriedOnceWithTheSecondAgent) {
    struct Case {
        const char* lang;
        HttpResponse answer;
        std::string text;
    };
    HttpResponse notFound;
    notFound.status = 404;
    HttpResponse serverError;
    serverError.status = 500;
    serverError.body = kLinks;  // a body never counts without a 200
    // The last two answers have status 200 but hold no link, one only comment lines and one
    // nothing. They are retried just like the error statuses, and the message comes from the final
    // answer.
    const Case cases[] = {
        {"en", notFound, "Exception: Subscription returned error 404"},
        {"ru", serverError, "Exception: Подписка вернула ошибку 500"},
        {"en", HttpResponse::ok("# nothing here\n# still nothing\n"),
         "Exception: No servers in the subscription"},
        {"ru", HttpResponse::ok(""), "Exception: В подписке нет серверов"},
    };
    for (const Case& c : cases) {
        Lang::setCurrent(c.lang);
        // A server per case keeps the recorded requests apart; with a shared one the list of
        // agents would grow from case to case.
        LocalHttpServer server([&](const HttpRequest&) { return c.answer; });
        fetchFailing(server.url("/sub"));
        EXPECT_EQ(failure, Failure::Message) << c.text;
        EXPECT_EQ(failureText, c.text);
        EXPECT_EQ(userAgents(server), (std::vector<std::string>{"Happ/3.0.0", "v2rayNG/1.10.0"}))
            << c.text;
    }
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so the single deflate call with
    // Z_FINISH below completes without a loop. It must come after deflateInit2, whose settings it
    // depends on; 16 + MAX_WBITS there selects the gzip wrapper. The spare bytes are cut off by
    // total_out.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// An answer over the limit is stopped as soon as it says or shows its size, and not asked for
// again; one just under it is read.
TEST_F(SubscriptionServiceTest, AnswersOverTheLimitAreStoppedAndNotRetried) {
    maxBodyMiB = 1;
    constexpr std::size_t kMiB = 1024 * 1024;
    std::string links;
    std::size_t written = 0;
    // Stops within 200 bytes of the limit. A line is at most 37 bytes long here (five-digit
    // numbers), so the last one added cannot carry the body past 1 MiB, and `written` counts the
    // links in it.
    for (; links.size() < kMiB - 200; ++written) {
        links += "trojan://p@h" + std::to_string(written) + ".example:443#S" +
                 std::to_string(written) + "\n";
    }
    struct Case {
        const char* name;
        HttpResponse answer;
    };
    HttpResponse declared;  // the head says 2 MiB, then nothing comes
    declared.headers = {{"Content-Length", std::to_string(2 * kMiB)}};
    declared.body = "x";
    declared.stallAfter = 200;
    HttpResponse endless;
    endless.endless = true;
    endless.body = kLinks;
    // The last case pads the same links with newlines to exactly 1,048,577 bytes, one more than 1
    // MiB. Newlines add no links, so size alone makes it differ from the body that is accepted at
    // the end of the test.
    const Case cases[] = {
        {"declared", declared},
        {"endless", endless},
        {"a byte over", HttpResponse::ok(links + std::string(kMiB - links.size() + 1, '\n'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&](const HttpRequest&) { return c.answer; });
        fetchFailing(server.url("/sub"));
        EXPECT_EQ(failure, Failure::Message);
        EXPECT_EQ(failureText,
                  "Exception: The subscription is larger than 1 MB and was not loaded");
        EXPECT_EQ(server.requests().size(), 1U);
    }
    LocalHttpServer server([&](const HttpRequest&) { return HttpResponse::ok(links); });
    // Every link of it was read, those past the most a subscription keeps included.
    const SubscriptionResult read = fetch(server.url("/sub"));
    EXPECT_EQ(read.servers.size() + read.overLimit, written);
}

// Compressed answers are read; one that unpacks to far more than was sent (or is broken) is
// refused by the HTTP client, and that is no subscription without servers.
TEST_F(SubscriptionServiceTest, CompressedAnswersAndBombs) {
    HttpResponse compressed = HttpResponse::ok(gzip(kLinks), {{"Content-Encoding", "gzip"}});
    LocalHttpServer plain([&](const HttpRequest&) { return compressed; });
    EXPECT_EQ(fetch(plain.url("/sub")).servers.size(), 2U);

    // 64 MiB of one repeated byte shrinks to roughly a thousandth of that, so little is sent and
    // only the unpacked size is extreme. The expected message is therefore the one about
    // unpacking, not the one about the size limit.
    HttpResponse bomb =
        HttpResponse::ok(gzip(std::string(size_t{64} << 20, '\n')), {{"Content-Encoding", "gzip"}});
    // A gzip header written by zlib takes 10 bytes, so the 12 kept leave it intact. The answer
    // begins as proper gzip and breaks only in the compressed data.
    HttpResponse broken = HttpResponse::ok(compressed.body.substr(0, 12) + "garbage garbage",
                                           {{"Content-Encoding", "gzip"}});
    for (const HttpResponse& answer : {bomb, broken}) {
        LocalHttpServer server([&](const HttpRequest&) { return answer; });
        fetchFailing(server.url("/sub"));
        EXPECT_EQ(failure, Failure::Message);
        EXPECT_EQ(failureText,
                  "Exception: The subscription's compressed answer could not be unpacked");
    }
}

TEST_F(SubscriptionServiceTest, TheRetryCanSucceed) {
    LocalHttpServer server([](const HttpRequest& request) {
        // The first agent gets a 403 and only the second gets the links, so two servers in the
        // result prove that the retry's answer is the one used.
        if (request.header("User-Agent") == "v2rayNG/1.10.0") {
            return HttpResponse::ok(kLinks);
        }
        HttpResponse forbidden;
        forbidden.status = 403;
        return forbidden;
    });
    const SubscriptionResult result = fetch(server.url("/sub"));
    EXPECT_EQ(result.servers.size(), 2U);
    EXPECT_EQ(server.requests().size(), 2U);
}

// Serves /hop/N as a redirect to /hop/N-1 (the given status) and /hop/0 as the links.
HttpResponse hops(const HttpRequest& request, int status = 302) {
    // The target must be "/hop/" followed by a number, as std::stoi throws on anything else.
    // "/hop/6" gives 6 and redirects to "/hop/5".
    const int hop = std::stoi(request.target.substr(std::string_view("/hop/").size()));
    return hop == 0 ? HttpResponse::ok(kLinks)
                    : HttpResponse::redirect("/hop/" + std::to_string(hop - 1), status);
}

TEST_F(SubscriptionServiceTest, TimeoutsAndBrokenConnectionsEndTheFetch) {
    struct Case {
        const char* what;
        LocalHttpServer::Handler handler;  // absent: nothing listens
        Failure failure;
        std::optional<std::size_t> requests;  // complete requests the server saw, when fixed
    };
    HttpResponse silent;
    silent.stallAfter = 0;
    HttpResponse halfBody = HttpResponse::ok(kLinks + kLinks);
    halfBody.stallAfter = 120;  // headers and the start of the body
    HttpResponse late = HttpResponse::ok(kLinks);
    // Well past the 300 ms these fetches are given, so the complete answer comes too late to
    // count.
    late.delay = 2s;
    HttpResponse dropped;
    dropped.drop = true;
    // A chain from /hop/6 needs six redirects and five are allowed: the server sees /hop/6 down to
    // /hop/1, six requests, and the redirect answered to the last one is not followed. The request
    // count is left open where timing or Qt's own resending decides it.
    const Case cases[] = {
        {"no answer", [&](const HttpRequest&) { return silent; }, Failure::Timeout, 1},
        {"body stalls", [&](const HttpRequest&) { return halfBody; }, Failure::Timeout, 1},
        {"late answer", [&](const HttpRequest&) { return late; }, Failure::Timeout, 1},
        // The limit covers the chain, not each hop.
        {"slow redirect chain",
         [](const HttpRequest& r) {
             HttpResponse response = hops(r);
             // No single hop reaches the 300 ms limit, but the third answer would arrive after 360
             // ms. The chain thus runs out of time before it runs into the limit on redirects,
             // which would give Connection instead of Timeout.
             response.delay = 120ms;
             return response;
         },
         Failure::Timeout, std::nullopt},
        {"six redirects", [](const HttpRequest& r) { return hops(r); }, Failure::Connection, 6},
        {"redirect to another scheme",
         [](const HttpRequest&) { return HttpResponse::redirect("ftp://127.0.0.1/sub"); },
         Failure::Connection, 1},
        // Qt itself may send the request once more on a fresh connection.
        {"closed without answer", [&](const HttpRequest&) { return dropped; }, Failure::Connection,
         std::nullopt},
        {"connection refused", {}, Failure::Connection, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<LocalHttpServer> server;
        // Points at a port where nothing listens, and is replaced below when the case has a
        // handler. An empty handler thus gives the refused connection.
        std::string url =
            "http://127.0.0.1:" + std::to_string(LocalHttpServer::closedPort()) + "/hop/6";
        if (c.handler) {
            server.emplace(c.handler);
            url = server->url("/hop/6");
        }
        fetchFailing(url, 300ms);
        EXPECT_EQ(failure, c.failure) << c.what << ": " << failureText;
        EXPECT_FALSE(failureText.empty()) << c.what;
        if (!server) {
            continue;
        }
        if (c.requests) {
            EXPECT_EQ(server->requests().size(), *c.requests) << c.what;
        }
        // No retry with the second User-Agent.
        EXPECT_FALSE(server->requests().empty()) << c.what;
        // Looking at the agents rather than at the count tells a retry by the service from a
        // resend by Qt, which repeats the same agent.
        for (const std::string& agent : userAgents(*server)) {
            EXPECT_EQ(agent, "Happ/3.0.0") << c.what;
        }
    }
}

TEST_F(SubscriptionServiceTest, FollowsUpToFiveRedirects) {
    // The chain ends on another server, reached by an absolute address.
    LocalHttpServer target([](const HttpRequest&) { return HttpResponse::ok(kLinks); });
    const int statuses[] = {301, 302, 303, 307, 308};
    LocalHttpServer server([&](const HttpRequest& r) {
        // The last character of the target is a digit, and its character code picks the status:
        // '5' is 53, and 53 % 5 = 3 gives 307. Going down, 4 gives 303, 3 gives 302, 2 gives 301
        // and 1 gives 308, so the chain of five meets each status once.
        HttpResponse response = hops(r, statuses[r.target.back() % 5]);
        // The last hop leads to the other server instead of /hop/0. A chain of N therefore costs N
        // requests here and one on `target`, which makes three there after the three chains.
        if (r.target == "/hop/1") {
            response.headers = {{"Location", target.url("/final")}};
        }
        return response;
    });
    for (const int chain : {1, 3, 5}) {
        // The server is shared by the chains and keeps earlier requests, so each chain is measured
        // by the difference.
        const std::size_t before = server.requests().size();
        const SubscriptionResult result = fetch(server.url("/hop/" + std::to_string(chain)));
        EXPECT_EQ(result.servers.size(), 2U) << chain;
        EXPECT_EQ(server.requests().size() - before, static_cast<std::size_t>(chain)) << chain;
    }
    ASSERT_EQ(target.requests().size(), 3U);
    // Every hop carries the device headers.
    EXPECT_EQ(target.requests()[0].target, "/final");
    EXPECT_EQ(target.requests()[0].header("x-hwid"), "hw-123");
    EXPECT_EQ(target.requests()[0].header("User-Agent"), "Happ/3.0.0");
}

TEST_F(SubscriptionServiceTest, FailedTlsHandshakesAreRetried) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    // A plain HTTP server answers the TLS greeting with text, so the handshake fails.
    LocalHttpServer server;
    fetchFailing("https://127.0.0.1:" + std::to_string(server.port()) + "/sub");
    EXPECT_EQ(failure, Failure::OtherHttp) << failureText;
    // Connections are counted because no HTTP request gets through a failed handshake. Two of them
    // mean one for each attempt, where the Connection failures tested above end the fetch after
    // the first.
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(SubscriptionServiceTest, SendsTheDeviceHeaders) {
    LocalHttpServer server([](const HttpRequest&) { return HttpResponse::ok(kLinks); });
    fetch(server.url("/sub?token=abc"));
    ASSERT_EQ(server.requests().size(), 1U);
    const HttpRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/sub?token=abc");
    EXPECT_EQ(request.header("User-Agent"), "Happ/3.0.0");
    EXPECT_EQ(request.header("x-hwid"), "hw-123");
    EXPECT_EQ(request.header("x-device-os"), "Linux");
    EXPECT_EQ(request.header("x-ver-os"), "12 ()");
    EXPECT_EQ(request.header("x-device-model"), "Debian - box");
}

TEST_F(SubscriptionServiceTest, DeviceRefusalsEndTheFetchWhateverTheStatusAndBody) {
    struct Case {
        const char* what;
        HttpResponse answer;
        DeviceRefusal refusal;
    };
    // Remnawave: 200, empty body or placeholder "servers" that carry its words, and "announce".
    HttpResponse empty =
        HttpResponse::ok("", {{"x-hwid-active", "true"},
                              {"x-hwid-max-devices-reached", "true"},
                              {"x-hwid-limit", "true"},
                              {"announce", "base64:" + base64::encode("Купите ещё устройство")}});
    HttpResponse placeholders =
        HttpResponse::ok("vless://0@0.0.0.0:1#Device%20limit%20reached\n",
                         {{"x-hwid-limit", "true"}, {"announce", "Купите ещё устройство"}});
    // Both flags are set here, and the refusal expected is NotSupported: a device that was not
    // identified takes precedence over the limit.
    HttpResponse unidentified = HttpResponse::ok("", {{"x-hwid-not-supported", "true"},
                                                      {"x-hwid-limit", "true"},
                                                      {"announce", "Купите ещё устройство"}});
    // Other panels refuse with an error status and the same flags.
    HttpResponse notFound;
    notFound.status = 404;
    // The same flag in other letter case, this time with a 404. The flags have to be looked at
    // before the status, or this answer would be retried like any other error and end in a plain
    // message.
    notFound.headers = {{"X-Hwid-Max-Devices-Reached", "true"},
                        {"announce", "Купите ещё устройство"}};
    const Case cases[] = {
        {"empty body", empty, DeviceRefusal::LimitReached},
        {"placeholder servers", placeholders, DeviceRefusal::LimitReached},
        {"no identity", unidentified, DeviceRefusal::NotSupported},
        {"error status", notFound, DeviceRefusal::LimitReached},
    };
    for (const Case& c : cases) {
        LocalHttpServer server([&](const HttpRequest&) { return c.answer; });
        try {
            // Fetched directly rather than through fetchFailing, which keeps only a kind and a
            // text, while this test needs the refusal and the announcement carried by the
            // exception.
            runTask(service()->fetch(server.url("/sub")));
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const DeviceRefusedError& e) {
            EXPECT_EQ(e.refusal(), c.refusal) << c.what;
            EXPECT_EQ(e.announce(), "Купите ещё устройство") << c.what;
            EXPECT_EQ(e.shown(), deviceRefusalText(c.refusal, "Купите ещё устройство"));
            EXPECT_EQ(errorText(e), e.shown()) << c.what;  // no "Exception: " before it
        }
        // Never asked twice: a second request would count the device again.
        EXPECT_EQ(userAgents(server), (std::vector<std::string>{"Happ/3.0.0"})) << c.what;
    }
}

TEST_F(SubscriptionServiceTest, ReadsThePanelHeadersAndCountsProxiesLeftOut) {
    // Three outbounds, each treated differently: trojan becomes a server, tuic is a proxy that is
    // not supported and is counted as such, and direct is no proxy and appears in neither number.
    // Hence one server and one unsupported.
    const std::string singBox =
        R"({"outbounds":[{"type":"trojan","tag":"T","server":"t.example","server_port":443,)"
        R"("password":"p","tls":{"enabled":true}},{"type":"tuic","tag":"U"},)"
        R"({"type":"direct","tag":"direct"}]})";
    LocalHttpServer server([&](const HttpRequest&) {
        return HttpResponse::ok(singBox, {{"Profile-Update-Interval", "6"},
                                          {"profile-web-page-url", "https://panel.example/u"},
                                          {"content-disposition", "attachment; filename=u.json"},
                                          {"announce-url", "https://t.me/news"},
                                          {"subscription-refill-date", "1799000000"}});
    });
    const SubscriptionResult result = fetch(server.url("/sub"));
    ASSERT_EQ(result.servers.size(), 1u);
    EXPECT_EQ(result.servers[0].name, "T");
    EXPECT_EQ(result.unsupported, 1u);
    EXPECT_EQ(result.updateHours, 6);
    EXPECT_EQ(result.webPageUrl, "https://panel.example/u");
    EXPECT_EQ(result.fileName, "u");
    EXPECT_EQ(result.announceUrl, "https://t.me/news");
    EXPECT_EQ(result.refillAt, DateTime::fromEpochSeconds(1'799'000'000));

    // Proxies only of protocols not spoken: no servers, said so.
    LocalHttpServer unspoken([&](const HttpRequest&) {
        return HttpResponse::ok(R"({"outbounds":[{"type":"tuic","tag":"U"}]})");
    });
    // Unlike an empty list, this one did hold a proxy, so the message names the unsupported type
    // instead of saying that there are no servers.
    fetchFailing(unspoken.url("/sub"));
    EXPECT_EQ(failureText, "Exception: The subscription has no servers of a type Zelvan supports");
}

TEST_F(SubscriptionServiceTest, ReadsTheAnswer) {
    struct Case {
        const char* what;
        testing::HeaderPairs headers;
        std::optional<std::string> title;
        std::optional<std::string> announce;
        std::optional<std::string> supportUrl;
        std::int64_t upload, download, total;
        std::optional<std::int64_t> expire;
    };
    // Texts are trimmed, and a "base64:" prefix is decoded. Bytes that are not valid UTF-8 are
    // read as Latin-1, so \xE9 becomes é. A support link keeps its letter case but is dropped when
    // its scheme is javascript. Traffic fields that are absent count as 0, and expire=0 means no
    // expiry, not the year 1970.
    const Case cases[] = {
        {"every header, names in any case",
         {{"Subscription-Userinfo", "upload=1; download=2; total=30000000000; expire=1700000000"},
          {"PROFILE-TITLE", "base64:" + base64::encode("Моя подписка 🚀")},
          {"announce", "  Новости: всё работает  "},
          {"Support-URL", "  HTTPS://Help.Example/Chat  "}},
         "Моя подписка 🚀",
         "Новости: всё работает",
         "HTTPS://Help.Example/Chat",
         1,
         2,
         30000000000,
         1700000000},
        {"raw bytes that are not UTF-8",
         {{"profile-title", "Caf\xE9 \xC0 la carte"}, {"announce", "\xA9 2024"}},
         "Café À la carte",
         "© 2024",
         std::nullopt,
         0,
         0,
         0,
         std::nullopt},
        {"unsafe support link, no expiry",
         {{"support-url", "javascript:alert(1)"}, {"subscription-userinfo", "expire=0; total=5"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         0,
         0,
         5,
         std::nullopt},
        {"no headers", {}, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, std::nullopt},
    };
    // The body as many servers send it: URL-safe Base64 without padding, broken into lines.
    std::string body = base64::encodeUrlSafe(kLinks, false);
    // The later position is filled first, so 20 and 40 both count characters of the unbroken text.
    // One break is CRLF and the other a bare LF, and the decoder has to skip both kinds.
    body.insert(40, "\r\n").insert(20, "\n");
    for (const Case& c : cases) {
        LocalHttpServer server(
            [&](const HttpRequest&) { return HttpResponse::ok(body, c.headers); });
        const SubscriptionResult result = fetch(server.url("/sub"));
        ASSERT_EQ(result.servers.size(), 2U) << c.what;
        // Compares the whole item, which also checks that the stored link keeps its "#Alpha" part
        // after the name has been taken from it.
        EXPECT_EQ(result.servers[0],
                  ServerItem("Alpha", "vless://u@a.example:443#Alpha", std::nullopt, std::nullopt))
            << c.what;
        EXPECT_EQ(result.servers[1].name, "Beta") << c.what;
        EXPECT_EQ(result.title, c.title) << c.what;
        EXPECT_EQ(result.announce, c.announce) << c.what;
        EXPECT_EQ(result.supportUrl, c.supportUrl) << c.what;
        EXPECT_EQ(result.upload, c.upload) << c.what;
        EXPECT_EQ(result.download, c.download) << c.what;
        EXPECT_EQ(result.total, c.total) << c.what;
        EXPECT_EQ(result.expiresAt,
                  c.expire ? std::optional(DateTime::fromEpochSeconds(*c.expire)) : std::nullopt)
            << c.what;
    }
}

}  // namespace
}  // namespace zelvan
