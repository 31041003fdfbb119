// The details screen's view of a server, by kind: a share link shows its fields and can be
// copied, a JSON server shows its JSON, and a server whose seller hides its settings shows
// nothing technical at all, whatever it was added from.
#include "ui/server_details_view_model.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/run_task.h"
#include "ui/app_state.h"

namespace zelvan::ui {
namespace {

// The first case's link() must give this text back whole, query and "#Helsinki" included.
const char* kVless =
    "vless://7f1c2e4a-1b2c-4d5e-8f90-123456789abc@fi1.example.invalid:443"
    "?encryption=none&type=tcp&security=tls&sni=fi1.example.invalid#Helsinki";
// A raw string keeps its backslashes, so this JSON is already escaped for its place inside a
// quoted "json" value and does not parse on its own.
const char* kJson =
    R"({\"outbounds\":[{\"protocol\":\"trojan\",\"settings\":{\"servers\":[{\"address\":\"j.example.invalid\",\"port\":443,\"password\":\"p\"}]}}]})";

// The order matters, since the tests open servers by index: in "Plain", 0 is the share link, 1 the
// JSON server without a name and 2 the link that yields no fields. "Locked" holds the same JSON as
// index 1, so only lockedLink can account for the empty view.
std::string subscriptions() {
    // Copied into std::string because + cannot join a string literal to a const char*.
    const std::string vless = kVless;
    const std::string json = kJson;
    return R"([{"id":"plain0000001","url":"https://a.example.invalid/s","name":"Plain","servers":[)"
           R"({"name":"Helsinki","link":")" +
           vless +
           R"(","ping":48},)"
           R"({"name":"","link":null,"json":")" +
           json +
           R"(","ping":-1},)"
           R"({"name":"Broken","link":"ftp://example.invalid/file","ping":null}]},)"
           R"({"id":"locked000001","url":"https://b.example.invalid/s","name":"Locked","lockedLink":true,)"
           R"("servers":[{"name":"Hidden","link":null,"json":")" +
           json + R"(","ping":12}]}])";
}

class ServerDetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Lang::setCurrent("en");
        // The store has to be filled before init() runs below, as that is where the controller
        // loads its list.
        SecureStore(dir_.path().toStdString()).writeNow("subscriptions", subscriptions());
        AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        controller_ = std::make_unique<AppController>(std::move(options));
        state_ = std::make_unique<AppState>(*controller_);
        // open() hands the view model only an id and an index, so the servers have to reach it
        // through this instance.
        AppState::setInstance(state_.get());
        testing::runTask(controller_->init());
        // Stops a test here when the stored text was not read as two subscriptions, before the
        // views fail for a less obvious reason.
        ASSERT_EQ(controller_->list().all().size(), 2u);
    }
    // The instance is cleared while state_ still exists; the members are destroyed only after
    // TearDown, and the global pointer must not outlive them.
    void TearDown() override {
        AppState::setInstance(nullptr);
        Lang::setCurrent("system");
    }

    std::unique_ptr<ServerDetailsViewModel> open(const char* subId, int index) {
        auto details = std::make_unique<ServerDetailsViewModel>();
        details->setSubscriptionId(subId);
        details->setIndex(index);
        return details;
    }

    // Destroyed in reverse order: the state goes before the controller it refers to, and the
    // folder goes last.
    QTemporaryDir dir_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<AppState> state_;
};

TEST_F(ServerDetailsTest, EachKindOfServerGetsItsView) {
    using View = ServerDetailsViewModel::View;
    struct Case {
        const char* what;
        const char* subId;
        int index;
        View view;
        const char* title;
        const char* pingText;
        bool fields, link, json;
    };
    // The ping texts come from the stored numbers: 48 gives "48 ms", -1 gives "no response" and
    // null gives nothing. The empty name falls back to "Server". A locked server still shows its
    // name and ping, but no fields, link or JSON.
    const Case cases[] = {
        {"share link", "plain0000001", 0, View::Fields, "Helsinki", "48 ms", true, true, true},
        {"JSON", "plain0000001", 1, View::JsonView, "Server", "no response", true, false, true},
        {"unreadable link", "plain0000001", 2, View::Fields, "Broken", "", false, true, false},
        {"locked JSON", "locked000001", 0, View::Locked, "Hidden", "12 ms", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto details = open(c.subId, c.index);
        ASSERT_TRUE(details->found());
        EXPECT_EQ(details->view(), c.view);
        EXPECT_EQ(details->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(details->pingText(), QString::fromUtf8(c.pingText));
        EXPECT_EQ(!details->fields().isEmpty(), c.fields);
        EXPECT_EQ(!details->link().isEmpty(), c.link);
        EXPECT_EQ(!details->prettyJson().isEmpty(), c.json);
    }
    EXPECT_EQ(open("plain0000001", 0)->link(), QString::fromUtf8(kVless));
}

TEST_F(ServerDetailsTest, AServerThatWentAwayIsNotFound) {
    const auto details = open("plain0000001", 0);
    ASSERT_TRUE(details->found());
    // The same view model is asked again afterwards without setting its id or index anew, so it
    // has to follow the list as it is now and not a server it found earlier.
    testing::runTask(controller_->removeSubscription("plain0000001"));
    EXPECT_FALSE(details->found());
    EXPECT_TRUE(details->link().isEmpty());
    EXPECT_FALSE(open("plain0000001", 7)->found());
}

}  // namespace
}  // namespace zelvan::ui
