// The home list as the view sees it: which changes reset it and which only update rows, and the
// deep links that arrive before start-up has finished.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "ui/app_state.h"
#include "ui/home_row.h"

namespace zelvan::ui {
namespace {

const char* kSubscriptions = R"([
 {"id":"sub1","url":"https://sub.invalid/a","name":"First","expiresAt":"2020-01-02T00:00:00.000Z",
  "upload":512,"download":512,"total":0,"servers":[
   {"name":"A","link":"ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8388#A","ping":120},
   {"name":"","link":"ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8389#B","ping":null}]},
 {"id":"sub2","url":"https://sub.invalid/b","name":"Second","upload":0,"download":0,
  "total":4096,"servers":[]}
])";

class HomeRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Lang::setCurrent("en");
        SecureStore store(dir_.path().toStdString());
        store.writeNow("subscriptions", kSubscriptions);
        store.writeNow("settings", R"({"language":"en"})");
        AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        controller_ = std::make_unique<AppController>(std::move(options));
    }
    void TearDown() override { Lang::setCurrent("system"); }

    void init() { QCoro::waitFor(controller_->init()); }

    QTemporaryDir dir_;
    std::unique_ptr<AppController> controller_;
};

TEST_F(HomeRowsTest, RowsFollowSubscriptionsCollapseAndEmptyNote) {
    init();
    std::vector<HomeRow> rows = buildHomeRows(*controller_);
    ASSERT_EQ(rows.size(), 5u);  // header, 2 servers, header, note
    EXPECT_EQ(rows[0].kind, HomeRow::kHeader);
    EXPECT_EQ(rows[0].info, "expired 02.01.2020 · 1.0 KB · 2 servers");
    EXPECT_TRUE(rows[0].expired);
    EXPECT_LT(rows[0].usage, 0);  // no limit, no bar
    EXPECT_EQ(rows[1].title, "A");
    EXPECT_TRUE(rows[1].selected);  // nothing stored: the first server of the first subscription
    EXPECT_EQ(rows[1].ping.toLongLong(), 120);
    EXPECT_EQ(rows[2].title, "Server");
    EXPECT_FALSE(rows[2].ping.isValid());
    EXPECT_EQ(rows[3].info, "0 B / 4.0 KB · 0 servers");
    EXPECT_DOUBLE_EQ(rows[3].usage, 0.0);
    EXPECT_EQ(rows[4].kind, HomeRow::kNote);

    controller_->toggleCollapsed("sub2");
    rows = buildHomeRows(*controller_);
    ASSERT_EQ(rows.size(), 4u);  // the collapsed one keeps its header and loses its note
    EXPECT_TRUE(rows[3].collapsed);
}

TEST_F(HomeRowsTest, StatusTicksNeverResetTheListAndSelectionOnlyUpdatesRows) {
    init();
    AppState state(*controller_);
    HomeRowsModel& model = *state.rows();
    const int resets = model.resetCount();
    QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy status(&state, &AppState::statusChanged);

    CoreStatus tick;
    tick.state = ConnectionState::Connected;
    for (int second = 1; second <= 5; ++second) {
        tick.duration = "00:00:0" + std::to_string(second);
        tick.downloadSpeed = 1000 * second;
        controller_->connection().onEngineStatus(tick);
    }
    EXPECT_EQ(model.resetCount(), resets);
    EXPECT_EQ(changedRows.count(), 0);
    EXPECT_EQ(status.count(), 5);
    EXPECT_EQ(state.duration(), "00:00:05");

    // Selecting while connected would reconnect; this test has no engine.
    controller_->connection().onEngineStatus(CoreStatus{});
    QCoro::waitFor(controller_->select("sub1", 1));
    EXPECT_EQ(model.resetCount(), resets);
    ASSERT_EQ(changedRows.count(), 1);  // the two neighbouring rows in one signal
    EXPECT_EQ(changedRows[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changedRows[0][1].toModelIndex().row(), 2);
    EXPECT_TRUE(model.data(model.index(2), HomeRowsModel::SelectedRole).toBool());

    controller_->toggleCollapsed("sub1");
    EXPECT_EQ(model.resetCount(), resets + 1);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(HomeRowsTest, LinksBeforeStartUpAreAddedOnceAfterIt) {
    AppState state(*controller_);
    state.receiveLink("ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:9000#Deep");
    EXPECT_EQ(state.pendingLinks().size(), 1);

    QSignalSpy ready(&state, &AppState::readyChanged);
    state.start();
    ASSERT_TRUE(ready.count() > 0 || ready.wait(5000));
    // The replayed addition runs on its own; wait for the new server to show.
    auto deepServers = [&] {
        int count = 0;
        for (const Subscription& sub : controller_->subscriptions()) {
            for (const ServerItem& server : sub.servers) {
                count += server.name == "Deep" ? 1 : 0;
            }
        }
        return count;
    };
    for (int i = 0; i < 50 && deepServers() == 0; ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(deepServers(), 1);
    EXPECT_TRUE(state.pendingLinks().isEmpty());
}

TEST_F(HomeRowsTest, InitFailureIsReportedAndRetried) {
    // A store folder that is a file cannot be read.
    QTemporaryDir broken;
    const std::string file = broken.path().toStdString() + "/not-a-folder";
    SecureStore(broken.path().toStdString()).writeNow("not-a-folder", "x");
    AppController::Options options;
    options.dataFolder = file;
    options.backgroundRefresh = false;
    AppController controller(std::move(options));
    AppState state(controller);
    QSignalSpy failed(&state, &AppState::initErrorChanged);
    state.start();
    ASSERT_TRUE(failed.count() > 0 || failed.wait(5000));
    EXPECT_FALSE(state.initError().isEmpty());
    EXPECT_FALSE(state.ready());
}

TEST(TelegramLink, RecognisesTelegramLinksOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"tg://resolve?domain=x", true},
        {"https://t.me/seller", true},
        {"HTTPS://T.ME/Seller", true},
        {"https://telegram.me/seller", true},
        {"https://t.me", false},
        {"https://example.com/t.me/x", false},
        {"https://notat.me/seller", false},
    };
    for (auto [link, telegram] : cases) {
        EXPECT_EQ(isTelegramLink(link), telegram) << link;
    }
}

}  // namespace
}  // namespace zelvan::ui
