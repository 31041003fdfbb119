// The home list as the view sees it: updates change rows in place (never a reset), a probe result
// touches one row's ping role, a status report touches nothing; the deep links that arrive
// before start-up has finished. QAbstractItemModelTester watches every model here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sstream>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/fake_engine.h"
#include "ui/app_state.h"
#include "ui/connection_view_model.h"
#include "ui/home_row.h"
#include "ui/home_view_model.h"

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

// Watches a model the way a view does: reads a row's title only when it is inserted, and applies
// removals and moves to what it read. After an update it must hold the model's titles, and a row
// that was neither inserted nor removed keeps the item (here: the text) it had.
struct ViewMirror {
    explicit ViewMirror(QAbstractItemModel& model)
        : model(model), tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 titles.insert(titles.begin() + row, title(row));
                             }
                             inserted += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             titles.erase(titles.begin() + first, titles.begin() + last + 1);
                             removed += last - first + 1;
                         });
        QObject::connect(
            &model, &QAbstractItemModel::rowsMoved,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                ASSERT_EQ(first, last);  // the model moves one row at a time
                const QString moving = titles[static_cast<std::size_t>(first)];
                titles.erase(titles.begin() + first);
                titles.insert(titles.begin() + (to > first ? to - 1 : to), moving);
                ++moved;
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                for (int row = from.row(); row <= to.row(); ++row) {
                    changes.push_back({row, roles});
                }
            });
    }

    QString title(int row) const {
        return model.data(model.index(row, 0), HomeRowsModel::TitleRole).toString();
    }
    std::vector<QString> modelTitles() const {
        std::vector<QString> all;
        for (int row = 0; row < model.rowCount(); ++row) {
            all.push_back(title(row));
        }
        return all;
    }
    void clear() {
        inserted = removed = moved = resets = 0;
        changes.clear();
    }

    struct Change {
        int row;
        QList<int> roles;
    };
    QAbstractItemModel& model;
    QAbstractItemModelTester tester;
    std::vector<QString> titles;
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int resets = 0;
    std::vector<Change> changes;
};

// Server rows keyed and titled by one letter each; a lower-case letter marks a selected row.
std::vector<HomeRow> lettered(const std::string& letters) {
    std::vector<HomeRow> rows;
    for (char letter : letters) {
        const char upper = static_cast<char>(std::toupper(letter));
        HomeRow row;
        row.key = QByteArray(1, upper);
        row.subId = QStringLiteral("s");
        row.kind = HomeRow::Kind::Server;
        row.serverIndex = static_cast<int>(rows.size());
        row.setTexts(QString(QChar(upper)), {});
        row.selected = letter != upper;
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(HomeRowsModel, UpdatesInPlaceWithTheRolesThatChanged) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        int inserted, removed, moved;
        // Rows reported as changed (after the update) and the roles they must carry.
        std::vector<std::pair<int, QList<int>>> changes;
    };
    using M = HomeRowsModel;
    const Case cases[] = {
        {"first load", "", "ABC", 3, 0, 0, {}},
        {"nothing changed", "ABC", "ABC", 0, 0, 0, {}},
        {"selection moves",
         "aBC",
         "AbC",
         0,
         0,
         0,
         {{0, {M::SelectedRole}}, {1, {M::SelectedRole}}}},
        {"rows appear", "AD", "ABCDE", 3, 0, 0, {{3, {M::ServerIndexRole}}}},
        {"rows vanish",
         "ABCDE",
         "BD",
         0,
         3,
         0,
         {{0, {M::ServerIndexRole}}, {1, {M::ServerIndexRole}}}},
        {"everything goes", "ABC", "", 0, 3, 0, {}},
        {"a row moves up",
         "ABCD",
         "DABC",
         0,
         0,
         1,
         {{0, {M::ServerIndexRole}},
          {1, {M::ServerIndexRole}},
          {2, {M::ServerIndexRole}},
          {3, {M::ServerIndexRole}}}},
        {"reversed", "ABC", "CBA", 0, 0, 2, {{0, {M::ServerIndexRole}}, {2, {M::ServerIndexRole}}}},
        {"all at once",
         "AbCDE",
         "EXbA",
         1,
         2,
         2,
         {{0, {M::ServerIndexRole}}, {2, {M::ServerIndexRole}}, {3, {M::ServerIndexRole}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeRowsModel model;
        model.update(lettered(c.before));
        ViewMirror view(model);
        view.titles = view.modelTitles();
        model.update(lettered(c.after));

        EXPECT_EQ(view.titles, view.modelTitles());
        EXPECT_EQ(view.modelTitles().size(), std::string(c.after).size());
        EXPECT_EQ(view.resets, 0);
        EXPECT_EQ(view.inserted, c.inserted);
        EXPECT_EQ(view.removed, c.removed);
        EXPECT_EQ(view.moved, c.moved);
        std::vector<std::pair<int, QList<int>>> changes;
        for (const ViewMirror::Change& change : view.changes) {
            changes.emplace_back(change.row, change.roles);
        }
        EXPECT_EQ(changes, c.changes);
    }
}

// Subscriptions as blocks of an update by subscription, from "a:XY b:Z": subscription a with the
// servers X and Y, then b with Z. A server written in lower case has a description (its subtitle);
// a subscription written "=a" comes without rows, as unchanged since the last update.
std::vector<HomeRowsModel::Block> blocks(const std::string& spec) {
    std::vector<HomeRowsModel::Block> list;
    std::istringstream words(spec);
    std::string word;
    while (words >> word) {
        const bool kept = word.front() == '=';
        const std::string id = word.substr(kept ? 1 : 0, word.find(':') - (kept ? 1 : 0));
        HomeRowsModel::Block& block = list.emplace_back();
        block.subId = QString::fromStdString(id);
        if (kept) {
            continue;
        }
        Subscription sub;
        sub.id = id;
        for (char letter : word.substr(word.find(':') + 1)) {
            const std::string name(1, static_cast<char>(std::toupper(letter)));
            ServerItem& server = sub.servers.emplace_back(
                name, "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8388#" + name);
            if (letter != name.front()) {
                server.description = "described";
            }
        }
        block.rows = subscriptionRows(std::make_shared<const Subscription>(std::move(sub)), {});
    }
    return list;
}

TEST(HomeRowsModel, UpdatesBySubscriptionChangeOnlyTheSubscriptionsThatChanged) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        int inserted, removed, moved;
        std::vector<std::pair<int, QList<int>>> changes;
    };
    using M = HomeRowsModel;
    const Case cases[] = {
        {"first load", "", "a:XY", 3, 0, 0, {}},
        {"every subscription kept", "a:XY b:Z", "=a =b", 0, 0, 0, {}},
        {"built again, the same rows", "a:XY b:Z", "a:XY =b", 0, 0, 0, {}},
        {"a server more", "a:XY b:Z", "=a b:ZW", 1, 0, 0, {{3, {M::InfoRole}}}},
        {"a description", "a:XY b:Z", "a:Xy =b", 0, 0, 0, {{2, {M::SubtitleRole}}}},
        {"a subscription goes", "a:XY b:Z c:V", "=a =c", 0, 2, 0, {}},
        {"a subscription comes", "a:X c:V", "=a b:ZW =c", 3, 0, 0, {}},
        {"changes around a kept one",
         "a:X b:Z c:V",
         "a:XY =b c:",
         2,
         1,
         0,
         {{0, {M::InfoRole}}, {5, {M::InfoRole}}}},
        {"a new order", "a:X b:Z", "=b =a", 0, 0, 2, {}},
        {"everything goes", "a:X b:Z", "", 0, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeRowsModel model;
        model.updateBlocks(blocks(c.before));
        ViewMirror view(model);
        view.titles = view.modelTitles();
        model.updateBlocks(blocks(c.after));

        EXPECT_EQ(view.titles, view.modelTitles());
        EXPECT_EQ(view.resets, 0);
        EXPECT_EQ(view.inserted, c.inserted);
        EXPECT_EQ(view.removed, c.removed);
        EXPECT_EQ(view.moved, c.moved);
        std::vector<std::pair<int, QList<int>>> changes;
        for (const ViewMirror::Change& change : view.changes) {
            changes.emplace_back(change.row, change.roles);
        }
        EXPECT_EQ(changes, c.changes);
        // Each subscription's header leads its rows, where the list finds it.
        for (const HomeRowsModel::Block& block : blocks(c.after)) {
            EXPECT_TRUE(model.hasSubscription(block.subId));
        }
    }
}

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
        options.engineFactory = [this](VpnEngine::StatusCallback report,
                                       VpnEngine::SettingsSource settings) {
            auto made =
                std::make_unique<testing::FakeEngine>(std::move(report), std::move(settings));
            engine_ = made.get();
            engine_->pingPlans["A"] = {.value = 80};
            engine_->pingPlans[""] = {.value = 95, .delay = std::chrono::milliseconds(30)};
            return made;
        };
        controller_ = std::make_unique<AppController>(std::move(options));
    }
    void TearDown() override { Lang::setCurrent("system"); }

    void init() { QCoro::waitFor(controller_->init()); }

    QTemporaryDir dir_;
    std::unique_ptr<AppController> controller_;
    testing::FakeEngine* engine_ = nullptr;
};

TEST_F(HomeRowsTest, RowsFollowSubscriptionsCollapseAndEmptyNote) {
    init();
    std::vector<HomeRow> rows = buildHomeRows(*controller_);
    ASSERT_EQ(rows.size(), 5u);  // header, 2 servers, header, note
    EXPECT_EQ(rows[0].kind, HomeRow::Kind::Header);
    EXPECT_EQ(rows[0].info, "expired 02.01.2020 · 1.0 KB · 2 servers");
    EXPECT_TRUE(rows[0].expired);
    EXPECT_LT(rows[0].usage, 0);  // no limit, no bar
    EXPECT_EQ(rows[1].title(), "A");
    EXPECT_TRUE(rows[1].selected);  // nothing stored: the first server of the first subscription
    EXPECT_EQ(rows[1].ping, Ping::measured(120));
    EXPECT_EQ(rows[2].title(), "Server");
    EXPECT_EQ(rows[2].ping.state(), Ping::State::NotMeasured);
    EXPECT_EQ(rows[3].info, "0 B / 4.0 KB · 0 servers");
    EXPECT_DOUBLE_EQ(rows[3].usage, 0.0);
    EXPECT_EQ(rows[4].kind, HomeRow::Kind::Note);
    // Every row has a key of its own.
    std::vector<QByteArray> keys;
    for (const HomeRow& row : rows) {
        keys.push_back(row.key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

    controller_->toggleCollapsed("sub2");
    rows = buildHomeRows(*controller_);
    ASSERT_EQ(rows.size(), 4u);  // the collapsed one keeps its header and loses its note
    EXPECT_TRUE(rows[3].collapsed);
}

TEST_F(HomeRowsTest, StatusTicksTouchNoRowAndLayoutChangesUpdateInPlace) {
    init();
    HomeViewModel home(*controller_);
    ConnectionViewModel connection(*controller_);
    ViewMirror view(*home.rows());
    view.titles = view.modelTitles();
    QSignalSpy status(&connection, &ConnectionViewModel::statusChanged);
    QSignalSpy state(&connection, &ConnectionViewModel::stateChanged);

    QCoro::waitFor(controller_->tunnel().connectTunnel());
    EXPECT_EQ(state.count(), 2);  // connecting, connected
    EXPECT_EQ(connection.state(), ConnectionViewModel::Connected);
    view.clear();
    CoreStatus tick;
    tick.state = ConnectionState::Connected;
    for (int second = 1; second <= 5; ++second) {
        tick.duration = "00:00:0" + std::to_string(second);
        tick.downloadSpeed = 1000 * second;
        engine_->report(tick);
    }
    EXPECT_EQ(view.changes.size(), 0u);
    EXPECT_EQ(view.inserted + view.removed + view.moved + view.resets, 0);
    EXPECT_EQ(status.count(), 5);
    EXPECT_EQ(state.count(), 2);  // ticks are no change of state
    EXPECT_EQ(connection.duration(), "00:00:05");

    // Selecting while connected would reconnect.
    QCoro::waitFor(controller_->tunnel().disconnectTunnel());
    EXPECT_EQ(connection.state(), ConnectionViewModel::Disconnected);
    QCoro::waitFor(controller_->select("sub1", 1));
    ASSERT_EQ(view.changes.size(), 2u);
    EXPECT_EQ(view.changes[0].row, 1);
    EXPECT_EQ(view.changes[1].row, 2);
    EXPECT_EQ(view.changes[0].roles, QList<int>{HomeRowsModel::SelectedRole});
    EXPECT_EQ(connection.serverName(), "");

    view.clear();
    controller_->toggleCollapsed("sub1");
    EXPECT_EQ(view.removed, 2);
    controller_->toggleCollapsed("sub1");
    EXPECT_EQ(view.inserted, 2);
    EXPECT_EQ(view.resets, 0);
    EXPECT_EQ(view.titles, view.modelTitles());
    EXPECT_TRUE(home.rows()->data(home.rows()->index(2), HomeRowsModel::SelectedRole).toBool());
}

TEST_F(HomeRowsTest, AProbeResultChangesOnlyItsRowsPing) {
    init();
    HomeViewModel home(*controller_);
    ViewMirror view(*home.rows());
    view.titles = view.modelTitles();
    QSignalSpy busy(&home, &HomeViewModel::busyChanged);

    // Each result: its own row, its value and its spinner alone, told as the result comes.
    std::vector<int> results;
    QObject::connect(&controller_->latency(), &LatencyScheduler::resultArrived,
                     [&](const std::string&, int index) {
                         ASSERT_FALSE(view.changes.empty());
                         EXPECT_EQ(view.changes.back().row, index + 1);  // after the header
                         EXPECT_EQ(
                             view.changes.back().roles,
                             (QList<int>{HomeRowsModel::PingingRole, HomeRowsModel::PingRole}));
                         results.push_back(view.changes.back().row);
                     });
    QCoro::waitFor(controller_->latency().pingAll(std::string("sub1")));

    // Every other change is the run's start or end, which shows or hides the spinners (and
    // clears the old values).
    for (const ViewMirror::Change& change : view.changes) {
        EXPECT_TRUE(change.roles.contains(HomeRowsModel::PingingRole)) << change.row;
    }
    EXPECT_EQ(results, (std::vector<int>{1, 2}));
    EXPECT_EQ(view.inserted + view.removed + view.moved + view.resets, 0);
    const HomeRowsModel& rows = *home.rows();
    EXPECT_EQ(rows.data(rows.index(1), HomeRowsModel::PingRole).toLongLong(), 80);
    EXPECT_EQ(rows.data(rows.index(2), HomeRowsModel::PingRole).toLongLong(), 95);
    // The shared spinner clock ran for the run, and stopped with it.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(home.busy());
}

// The window scrolls to the selected server's row as the view-model gives it: wherever the
// selection moves, and none while its subscription is collapsed.
TEST_F(HomeRowsTest, TheSelectedServersRowFollowsTheSelection) {
    init();
    HomeViewModel home(*controller_);
    const HomeRowsModel& rows = *home.rows();
    const auto markedRow = [&] { return rows.firstSelected(0, rows.rowCount() - 1); };
    EXPECT_EQ(home.selectedRow(), 1);  // nothing stored: the first server
    EXPECT_EQ(markedRow(), 1);

    QCoro::waitFor(controller_->select("sub1", 1));
    EXPECT_EQ(home.selectedRow(), 2);
    EXPECT_EQ(markedRow(), 2);
    EXPECT_EQ(rows.firstSelected(0, 1), -1);  // only the rows asked about
    EXPECT_EQ(rows.firstSelected(2, 99), 2);

    controller_->toggleCollapsed("sub1");
    EXPECT_EQ(home.selectedRow(), -1);
    EXPECT_EQ(markedRow(), -1);
    controller_->toggleCollapsed("sub1");
    EXPECT_EQ(home.selectedRow(), 2);

    // An index beyond the servers selects no row.
    QCoro::waitFor(controller_->select("sub1", 7));
    EXPECT_EQ(home.selectedRow(), -1);
    EXPECT_EQ(markedRow(), -1);
}

TEST_F(HomeRowsTest, ASubscriptionIsGoneWhenTheViewHearsItsRowsGo) {
    init();
    HomeViewModel home(*controller_);
    // The home screen closes a menu open on a subscription whose rows went.
    std::vector<bool> listed;
    QObject::connect(home.rows(), &QAbstractItemModel::rowsRemoved,
                     [&] { listed.push_back(home.rows()->hasSubscription("sub2")); });
    QCoro::waitFor(controller_->removeSubscription("sub2"));
    EXPECT_EQ(listed, std::vector<bool>{false});
    EXPECT_TRUE(home.rows()->hasSubscription("sub1"));
}

TEST_F(HomeRowsTest, TextsFollowTheLanguage) {
    init();
    HomeViewModel home(*controller_);
    ViewMirror view(*home.rows());
    const HomeRowsModel& rows = *home.rows();
    // The second server has no name: its title is the word for "server".
    EXPECT_EQ(view.title(2), "Server");
    EXPECT_EQ(rows.data(rows.index(0), HomeRowsModel::InfoRole).toString(),
              "expired 02.01.2020 · 1.0 KB · 2 servers");

    AppSettings russian = controller_->settings();
    russian.language = "ru";
    ASSERT_EQ(QCoro::waitFor(controller_->updateSettings(russian)), std::nullopt);
    EXPECT_EQ(view.title(2), "Сервер");
    EXPECT_EQ(rows.data(rows.index(0), HomeRowsModel::InfoRole).toString(),
              "закончилась 02.01.2020 · 1.0 КБ · 2 серв.");
    // The view heard of both, so it reads them again.
    auto told = [&](int row, int role) {
        return std::any_of(view.changes.begin(), view.changes.end(), [&](const auto& change) {
            return change.row == row && change.roles.contains(role);
        });
    };
    EXPECT_TRUE(told(2, HomeRowsModel::TitleRole));
    EXPECT_TRUE(told(0, HomeRowsModel::InfoRole));
    EXPECT_EQ(view.inserted + view.removed + view.moved + view.resets, 0);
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
        for (const Subscription& sub : controller_->list().all()) {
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

// Run as root (as these tests may be), the window says at start that it should not be; run as
// a user, it says nothing of the kind.
TEST_F(HomeRowsTest, TheWindowWarnsWhenRunAsRoot) {
    AppState state(*controller_);
    QSignalSpy messages(&state, &AppState::message);
    QSignalSpy ready(&state, &AppState::readyChanged);
    state.start();
    ASSERT_TRUE(ready.count() > 0 || ready.wait(5000));
    bool warned = false;
    for (const QList<QVariant>& message : messages) {
        warned = warned || message.at(0).toString().startsWith("Zelvan is running as root.");
    }
    EXPECT_EQ(warned, ::geteuid() == 0);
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

TEST(HomeRowsHeader, ShowsWhatTheSellersPanelSaid) {
    Lang::setCurrent("en");
    Subscription sub;
    sub.id = "s";
    sub.url = "https://sub.example/s";
    sub.name = "Seller";
    sub.servers = {ServerItem("A", "vless://id@a.example:443#A")};
    sub.refillAt = DateTime::fromFields({2027, 1, 15, 12, 0, 0, 0, 0}, false);
    sub.webPageUrl = "https://panel.example/acc";
    sub.announce = "Скидка";
    sub.announceUrl = "https://t.me/news";
    RowsState state;
    state.refusal = "This device is over the seller's device limit\nAsk @bot";
    const std::vector<HomeRow> rows =
        subscriptionRows(std::make_shared<const Subscription>(sub), state);
    ASSERT_EQ(rows.size(), 2u);
    const HomeRow& header = rows.front();
    EXPECT_EQ(header.info.toStdString(), "resets on 15.01.2027 · 1 server");
    // The account page is the way to renew when no seller platform names one.
    EXPECT_EQ(header.renewUrl.toStdString(), "https://panel.example/acc");
    EXPECT_EQ(header.announceUrl.toStdString(), "https://t.me/news");
    EXPECT_EQ(header.refusal.toStdString(), state.refusal);

    Lang::setCurrent("ru");
    const std::vector<HomeRow> russian =
        subscriptionRows(std::make_shared<const Subscription>(sub), {});
    EXPECT_EQ(russian.front().info.toStdString(), "сброс трафика 15.01.2027 · 1 серв.");
    EXPECT_TRUE(russian.front().refusal.isEmpty());
    Lang::setCurrent("system");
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
