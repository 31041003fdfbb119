/*
 * Drives PlatformApi over TLS against a local server that plays the platform, and checks both the
 * requests sent and what the caller gets back. The store and the crypto service last for a whole
 * test while api() replaces the client, so whatever a new client knows of an earlier one has come
 * through the store. Tests bend the server with its switches, or with a scripted function that
 * answers chosen requests and returns nullopt to leave the others to the server's normal
 * behaviour. Failures are mostly compared by their exact English message.
 */
#include "services/provider/platform_api.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/lang.h"
#include "core/provider/platform_crypto.h"
#include "fixtures/platform_test_server.h"
#include "models/decode_error.h"
#include "services/provider/platform_settings.h"
#include "services/store/store_keys.h"
#include "support/run_task.h"
#include "support/test_ca.h"
#include "text/base64.h"

namespace zelvan {
namespace {

using namespace std::chrono_literals;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::PlatformTestServer;
using testing::runTask;

// Members are built in the declared order: the store needs the folder, and the crypto service
// needs the store. The client comes last and is therefore destroyed first, before the things it
// was built from.
class PlatformApiTest : public ::testing::Test {
protected:
    PlatformApiTest() : store(folder.path().toStdString()), crypto(store) {
        // The language is one setting for the whole process, and the tests compare messages word
        // for word. The destructor sets it back to "system" for the tests that follow.
        Lang::setCurrent("en");
        // A function-local static runs once in the process, although this constructor runs for
        // each test; the authority is thus added a single time.
        static const int trusted =
            trustExtraCertificates(testing::TestCa::shared().caFile().toStdString());
        EXPECT_EQ(trusted, 1);
        runTask(crypto.init());
        device = {{"os", "linux"}, {"os_version", "Debian 12"}, {"model", "box"}};
        server.setSeller("shop.example",
                         QJsonObject{{"provider", "p1"}, {"name", "Shop"}, {"star", true}});
    }
    ~PlatformApiTest() override { Lang::setCurrent("system"); }

    PlatformApi::Options options(std::vector<std::string> bases = {}) {
        PlatformApi::Options made;
        // An empty list stands for the test server alone.
        made.baseUrls = bases.empty() ? std::vector<std::string>{server.baseUrl()} : bases;
        made.verifyKey = *base64::decode(server.verifyKeyB64());
        // Both limits lie far below the 10 s for which one test holds answers, so that test ends
        // by a limit and not by the answer.
        made.requestLimit = 3s;
        made.longPollLimit = 1s;
        // Keeps a proxy set on the machine from getting between the client and 127.0.0.1.
        made.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        return made;
    }
    PlatformApi& api(std::vector<std::string> bases = {}) {
        // This destroys the previous client, so a reference from an earlier api() call must not be
        // used afterwards. The store is the same, so a token saved there carries over to the new
        // client.
        client = std::make_unique<PlatformApi>(store, crypto, device, options(std::move(bases)));
        runTask(client->init());
        return *client;
    }
    // The user message of a call that must fail with ApiException.
    template <typename T>
    std::string failure(QCoro::Task<T> task) {
        // An exception of another type passes through to the test. A task that ends normally is
        // reported here, and the empty string returned then also fails a comparison with an
        // expected message.
        try {
            runTask(std::move(task));
        } catch (const ApiException& e) {
            return e.what();
        }
        ADD_FAILURE() << "no ApiException";
        return {};
    }
    static std::string https(quint16 port) { return "https://127.0.0.1:" + std::to_string(port); }

    QTemporaryDir folder;
    SecureStore store;
    CryptoService crypto;
    DeviceInfo device;
    PlatformTestServer server;
    std::unique_ptr<PlatformApi> client;
};

TEST_F(PlatformApiTest, FirstSyncRegistersWithoutTokenThenSyncsWithIt) {
    // The leading space and the capitals are there on purpose: the hash checked below is that of
    // "shop.example", so the name has to be trimmed and lowered before hashing.
    const std::optional<ProviderConfig> config =
        runTask(api().sync(" Shop.Example", DateTime::fromEpochSeconds(1'900'000'000)));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->provider, "p1");
    EXPECT_EQ(config->name, "Shop");
    EXPECT_TRUE(config->star);

    // Exactly two requests: init() sends none of its own, and registration happens only when the
    // first call needs a token.
    ASSERT_EQ(server.requests().size(), 2U);
    const HttpRequest& registration = server.requests()[0];
    EXPECT_EQ(registration.target, "/app/v1/devices/register");
    EXPECT_FALSE(registration.header("Authorization"));
    EXPECT_EQ(registration.header("Content-Type"), "application/json");
    const Json body = Json::parse(registration.body);
    EXPECT_EQ(body, (Json{{"hwid", crypto.hwid()},
                          {"public_key", crypto.publicKeyB64()},
                          {"os", "linux"},
                          {"os_version", "Debian 12"},
                          {"app_version", "0.1.0"},
                          {"model", "box"}}));
    EXPECT_EQ(server.registeredPublicKey(), crypto.publicKeyB64());

    const HttpRequest& sync = server.requests()[1];
    EXPECT_EQ(sync.target, "/app/v1/sync");
    EXPECT_EQ(sync.header("Authorization"), "Bearer " + server.lastToken());
    const Json syncBody = Json::parse(sync.body);
    EXPECT_EQ(syncBody["domain_hash"], platform_crypto::domainHash("shop.example"));
    // The 1900000000 seconds given above, written in UTC with milliseconds.
    EXPECT_EQ(syncBody["expires_at"], "2030-03-17T17:46:40.000Z");
    // The token lives in the store, and a later client uses it without registering.
    EXPECT_EQ(store.readNow(store_keys::kDeviceToken), server.lastToken());
    runTask(api().sync("shop.example", std::nullopt));
    EXPECT_EQ(server.registrations(), 1);
    // The whole body is compared: without an expiry the field is left out, not sent as null.
    EXPECT_EQ(Json::parse(server.requests().back().body),
              (Json{{"domain_hash", syncBody["domain_hash"]}}));
}

TEST_F(PlatformApiTest, ARevokedTokenRegistersOnceMoreAndRepeatsOnce) {
    PlatformApi& client = api();
    runTask(client.sync("shop.example", std::nullopt));
    server.revokeTokens();
    EXPECT_TRUE(runTask(client.sync("shop.example", std::nullopt)));
    // One registration from the first sync and one after the refused token. The caller sees only
    // the successful answer to the repeated request.
    EXPECT_EQ(server.registrations(), 2);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + server.lastToken());

    // A second 401 is the answer: its detail, after one more registration and one repeat.
    server.rejectAllTokens = true;
    // Counted from here so that the earlier syncs do not matter: the first try and its single
    // repeat make before + 2. Without that bound, a platform refusing all tokens would keep the
    // client registering forever.
    const std::size_t before = server.requestsTo("/app/v1/sync").size();
    EXPECT_EQ(failure(client.sync("shop.example", std::nullopt)), "Unknown device token");
    EXPECT_EQ(server.registrations(), 3);
    EXPECT_EQ(server.requestsTo("/app/v1/sync").size(), before + 2);
}

TEST_F(PlatformApiTest, UntrustedOrMissingMetadata) {
    PlatformApi& client = api();
    // The client checks the signature against verifyKey from its options, so metadata signed with
    // another key is refused even though it came over a trusted connection.
    server.signWithStrangerKey = true;
    EXPECT_EQ(failure(client.sync("shop.example", std::nullopt)), "Server signature check failed");
    server.signWithStrangerKey = false;
    // The signature is good again, and the hardware id inside the payload no longer matches this
    // device. A genuine config copied from another device must not be accepted.
    server.payloadHwid = "ffffffffffffffff";
    EXPECT_EQ(failure(client.sync("shop.example", std::nullopt)),
              "This config was issued for another device");
    server.payloadHwid.reset();
    // A host the platform does not know has no metadata.
    EXPECT_FALSE(runTask(client.sync("unknown.example", std::nullopt)));
}

TEST_F(PlatformApiTest, ErrorAnswersGiveTheirDetailOrTheStatus) {
    PlatformApi& client = api();
    EXPECT_EQ(failure(client.activateLink("nope")), "Link not found or already used");
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // A detail that is text is used as it stands, as in the unknown link above; an object is
    // written out as compact JSON, losing the space after its colon. A null detail, a body that is
    // not an object and a body that is not JSON fall back to the status number.
    const Case cases[] = {
        {500, "<html><body>Bad gateway</body></html>", "Error 500"},
        {400, R"({"detail": {"field": "code"}})", R"({"field":"code"})"},
        {403, R"({"detail": null})", "Error 403"},
        {409, R"(["detail"])", "Error 409"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.scripted = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
            // Registration also passes through here on the first round. It must get its normal
            // answer, or the call would fail before it reached the link.
            if (request.target != "/app/v1/links/activate") {
                return std::nullopt;
            }
            HttpResponse response;
            response.status = c.status;
            response.body = c.body;
            return response;
        };
        EXPECT_EQ(failure(client.activateLink("x")), c.message);
    }
}

TEST_F(PlatformApiTest, ALockedLinkOpensToItsSubscriptionUrl) {
    server.addLink("ABC", "https://sub.example/s/1");
    server.addLink("OWN", server.url("/s/2"));
    PlatformApi& client = api();
    EXPECT_EQ(runTask(client.activateLink("ABC")), "https://sub.example/s/1");
    EXPECT_EQ(Json::parse(server.requests().back().body), (Json{{"code", "ABC"}}));
    EXPECT_EQ(runTask(client.activateLink("OWN")), server.url("/s/2"));
    // Only a web address away from this machine and its network is ever downloaded, whoever
    // sealed the box; the platform's own origin excepted.
    const std::string refused[] = {
        "file:///etc/passwd",      "http://127.0.0.1:22/",
        "https://127.0.0.1:1/s/2", "http://localhost:8080/",
        "http://admin.localhost/", "http://[::1]:22/",
        "http://0.0.0.0:22/",      "http://10.1.2.3/",
        "http://172.20.0.1/",      "http://192.168.1.1/",
        "http://100.64.0.1/",      "http://169.254.169.254/latest/meta-data/",
        "http://[fd00::1]/",       "http://[fe80::1]/",
    };
    for (const std::string& url : refused) {
        server.addLink("LOCAL", url);
        EXPECT_EQ(failure(client.activateLink("LOCAL")),
                  "The seller's link does not lead to a subscription")
            << url;
    }
}

TEST_F(PlatformApiTest, PushListsAreReadStrictly) {
    PlatformApi& client = api();
    server.post(QJsonObject{
        {"id", 5}, {"title", "Hi"}, {"body", "Text"}, {"open_url", "https://x.example"}});
    server.post(QJsonObject{{"id", 6}, {"provider", "p1"}, {"command", "refresh"}});
    // Message 6 carries a command and is left out unless commands are asked for: one message here,
    // two with the flag set below.
    const std::vector<PushMessage> plain = runTask(client.pullPush(4));
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_EQ(plain[0].title, "Hi");
    EXPECT_EQ(plain[0].openUrl, "https://x.example");
    EXPECT_EQ(server.requests().back().target, "/app/v1/push?since_id=4");
    EXPECT_EQ(runTask(client.pullPush(4, true)).size(), 2U);
    EXPECT_EQ(server.requests().back().target, "/app/v1/push?since_id=4&commands=1");
    // Asked from id 5, so message 5 itself is not repeated and only the command remains. The query
    // says 50 although longPollLimit is 1 s here: the client's own limit does not change what it
    // asks of the platform.
    const std::optional<std::vector<PushMessage>> waited = runTask(client.waitPush(5));
    ASSERT_TRUE(waited);
    ASSERT_EQ(waited->size(), 1U);
    EXPECT_EQ(waited->front().command, PushCommand::Refresh);
    EXPECT_EQ(server.requests().back().target,
              "/app/v1/push/wait?since_id=5&timeout=50&commands=1");

    // One element that cannot be read loses the whole list.
    for (const std::string broken : {R"([{"id": 7}, {"id": "8"}])", R"({"id": 7})",
                                     R"([{"id": 7}, 3])", R"([{"id": 7, "title": 1}])"}) {
        // The four forms are an id given as text, an object instead of a list, an element that is
        // no object, and a title that is a number. A good first element does not save the list.
        SCOPED_TRACE(broken);
        server.scripted = [&](const HttpRequest&) -> std::optional<HttpResponse> {
            return HttpResponse::ok(broken);
        };
        EXPECT_THROW(runTask(client.pullPush(0)), DecodeError);
    }
    // A poll's error answer is an empty list; the long poll tells "none offered" apart.
    server.scripted = [](const HttpRequest&) -> std::optional<HttpResponse> {
        HttpResponse response;
        response.status = 500;
        return response;
    };
    EXPECT_TRUE(runTask(client.pullPush(0)).empty());
    EXPECT_EQ(failure(client.waitPush(0)), "push 500");
    // The script would answer before the long poll switch could matter, so it is removed first.
    server.scripted = nullptr;
    server.longPoll = PlatformTestServer::LongPoll::NotAllowed;
    EXPECT_FALSE(runTask(client.waitPush(0)));
    server.longPoll = PlatformTestServer::LongPoll::NotFound;
    EXPECT_FALSE(runTask(client.waitPush(0)));
}

TEST_F(PlatformApiTest, AnAnswerOverTheCapEndsThereWithAMessage) {
    using Call = std::function<QCoro::Task<>(PlatformApi&)>;
    // The path says which request gets the oversized answer, and the call is what leads to it.
    // Sync stands twice because registering is a step inside it, with no call of its own here.
    struct Case {
        const char* path;
        Call call;
    };
    const Case calls[] = {
        {"/app/v1/devices/register",
         [](PlatformApi& c) -> QCoro::Task<> { co_await c.sync("shop.example", std::nullopt); }},
        {"/app/v1/sync",
         [](PlatformApi& c) -> QCoro::Task<> { co_await c.sync("shop.example", std::nullopt); }},
        {"/app/v1/links/activate",
         [](PlatformApi& c) -> QCoro::Task<> { co_await c.activateLink("ABC"); }},
        {"/app/v1/push", [](PlatformApi& c) -> QCoro::Task<> { co_await c.pullPush(0, true); }},
        {"/app/v1/push/wait", [](PlatformApi& c) -> QCoro::Task<> { co_await c.waitPush(0); }},
    };
    // A body that never ends, and one that declares a length over the cap before it is sent.
    HttpResponse endless = HttpResponse::ok(std::string(64 * 1024, '['));
    endless.endless = true;
    HttpResponse declared = HttpResponse::ok(std::string(16, ' '));
    // One byte over the cap is declared while the body holds 16 spaces, so the refusal has to come
    // from the header and not from counting what arrives.
    declared.headers = {{"Content-Length", std::to_string(PlatformApi::kMaxAnswerBytes + 1)}};
    declared.stallAfter = 200;
    const std::pair<const char*, HttpResponse> answers[] = {{"endless", endless},
                                                            {"declared", declared}};
    for (const auto& [kind, answer] : answers) {
        for (const Case& c : calls) {
            SCOPED_TRACE(std::string(kind) + " " + c.path);
            server.scripted = [&](const HttpRequest& request) -> std::optional<HttpResponse> {
                // The query is cut off before comparing: "/app/v1/push?since_id=0&commands=1"
                // becomes "/app/v1/push", while "/app/v1/push/wait" stays different. Without a
                // question mark, find() gives npos and the whole target is kept.
                if (request.target.substr(0, request.target.find('?')) != c.path) {
                    return std::nullopt;
                }
                return answer;
            };
            // The platform forgets the device each time, so every call registers again.
            server.revokeTokens();
            PlatformApi& client = api();
            EXPECT_EQ(failure(c.call(client)),
                      "The platform's answer is larger than 1 MB and was not read");
        }
    }
}

TEST_F(PlatformApiTest, BasesAreTriedInOrderAndNetworkFailuresSaySo) {
    // Nothing listens on this port, so connecting fails and the client goes on to the next base.
    const quint16 closed = testing::LocalHttpServer::closedPort();
    EXPECT_TRUE(runTask(api({https(closed), server.baseUrl()}).sync("shop.example", std::nullopt)));

    const std::string down =
        failure(api({https(closed), https(closed)}).sync("a.example", std::nullopt));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // the text after it varies with the network error.
    EXPECT_EQ(down.rfind("Server unavailable: ", 0), 0U) << down;

    // A held answer past the time limit counts as unavailable too.
    server.hold = 10s;
    const std::string late = failure(api().waitPush(99));
    EXPECT_NE(late.find("Server unavailable: Request timed out"), std::string::npos) << late;
}

TEST_F(PlatformApiTest, OnlyTrustedHttpsIsSpokenTo) {
    // Another authority's certificate fails at once: no other base is tried.
    testing::TestCa stranger;
    // This server listens and answers, but its certificate comes from an authority that was not
    // added to the trusted ones.
    testing::LocalHttpServer impostor({}, stranger.serverConfiguration());
    EXPECT_THROW(
        runTask(api({impostor.url(""), server.baseUrl()}).sync("shop.example", std::nullopt)),
        HttpError);
    // The good server was second in the list and saw no request. Unlike a closed port, a bad
    // certificate must not lead the client on to the next base.
    EXPECT_EQ(server.requests().size(), 0U);

    const std::string plain =
        failure(api({"http" + server.baseUrl().substr(5)}).sync("shop.example", std::nullopt));
    EXPECT_NE(plain.find("Not an HTTPS address"), std::string::npos) << plain;
}

}  // namespace
}  // namespace zelvan
