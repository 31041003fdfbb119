// The desktop notification backend against a private message bus and a notification server
// played by the test.
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/notification_service_linux.h"
#include "services/provider/notifications.h"
#include "support/run_task.h"
#include "support/within.h"

namespace zelvan {
namespace {

using testing::runTask;
using testing::within;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A message bus of its own for each test. The configuration names no service folders, so
// nothing installed on this machine is started in place of the test's server.
class PrivateBus {
public:
    // The bus's address; empty when it did not start.
    QString start() {
        // A missing daemon is recorded as a failure rather than a skip. The empty address returned
        // then also stops the test in SetUp.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            ADD_FAILURE() << "dbus-daemon is missing (tools/install-deps.sh installs it)";
            return {};
        }
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot write the bus configuration";
            return {};
        }
        // The socket is created inside the temporary folder, so buses of tests running at the same
        // time cannot collide. The open policy lets any connection own the notification name and
        // send signals, which both the played server and the impostor test depend on.
        config.write(QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(dir_.path())
                         .toUtf8());
        config.close();
        // With --nofork the daemon stays the direct child of daemon_, so the destructor's kill
        // reaches it. With --print-address it writes its address to standard output once it
        // listens.
        daemon_.start(program, {QStringLiteral("--config-file=") + config.fileName(),
                                QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Waiting for a whole line, not just for some bytes, keeps a half-written address from
        // being returned.
        if (!within(3000, [&] { return daemon_.canReadLine(); })) {
            ADD_FAILURE() << "dbus-daemon did not print its address: "
                          << daemon_.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(daemon_.readLine()).trimmed();
    }

    // Waits after the kill, so the daemon is gone before the members are destroyed.
    ~PrivateBus() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(3000);
        }
    }

private:
    // Declared before daemon_ and so destroyed after it: the folder with the socket and
    // configuration outlives the process using them.
    QTemporaryDir dir_;
    QProcess daemon_;
};

// The desktop's notification server as the test plays it: records every Notify and answers
// with ids counted from 40.
class FakeServer : public QDBusVirtualObject {
public:
    // One recorded call. The icon, args[2], is not kept.
    struct Notify {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    QString introspect(const QString& /*path*/) const override { return {}; }

    // Answers by hand what arrives at the registered path. Returning false makes Qt reply with a
    // D-Bus error, which is what a foreign interface, an unknown member or a Notify without
    // exactly eight arguments gets.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface) {
            return false;
        }
        const QVariantList args = message.arguments();
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities)));
        } else if (message.member() == QLatin1String("Notify") && args.size() == 8) {
            Notify call;
            call.appName = args[0].toString();
            call.replacesId = args[1].toUInt();
            call.summary = args[3].toString();
            call.body = args[4].toString();
            call.actions = args[5].toStringList();
            // A map nested in a message arrives still marshalled as a QDBusArgument, so it needs
            // qdbus_cast; a plain toMap() would come back empty.
            call.hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
            call.timeout = args[7].toInt();
            notifies.push_back(call);
            // A replacement keeps its id and uses up no new one: a first Notify gets 40, one
            // replacing 40 gets 40 again, and the next new bubble gets 41. The ids written out in
            // the tests rely on this.
            const uint id = call.replacesId != 0 ? call.replacesId : nextId++;
            connection.send(message.createReply(QVariant::fromValue(id)));
        } else if (message.member() == QLatin1String("CloseNotification")) {
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    // Returned as it stands at the moment of the call, so a test can change it to play a different
    // server.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    std::vector<Notify> notifies;
    uint nextId = 40;
};

// Stands in for opening a browser. The address is taken by value, so the coroutine owns it; the
// list is only pointed to and must outlive the task.
QCoro::Task<bool> record(std::vector<std::string>* opened, std::string url) {
    opened->push_back(std::move(url));
    co_return true;
}

class DBusNotificationsTest : public ::testing::Test {
protected:
    // Server and client get separate connections, so messages really cross the bus. The object is
    // registered but the service name is not claimed yet: for clients there is no notification
    // server until claimName() runs.
    void SetUp() override {
        address = bus.start();
        ASSERT_FALSE(address.isEmpty());
        server = QDBusConnection::connectToBus(address, QStringLiteral("zelvan-test-server"));
        ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
        ASSERT_TRUE(server.registerVirtualObject(kPath, &fakeServer));
        client = QDBusConnection::connectToBus(address, QStringLiteral("zelvan-test-client"));
        ASSERT_TRUE(client.isConnected()) << client.lastError().message().toStdString();
    }

    // The notifications go first, while the client connection they use is still open. The named
    // connections are then dropped from Qt's process-wide registry, so the next test can connect
    // under the same names.
    void TearDown() override {
        notifications.reset();
        server.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("zelvan-test-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("zelvan-test-client"));
    }

    // Separate from SetUp so that a test decides when the server appears. It is also used to take
    // the name again after giving it up.
    void claimName() { ASSERT_TRUE(server.registerService(kService)); }

    // The reference stays valid until the next make() or TearDown. On a second call the new object
    // is built before the old one is destroyed, so both exist for a moment.
    Notifications& make() {
        notifications = std::make_unique<Notifications>(
            std::make_unique<DBusNotificationService>(client),
            [this](std::string url) { return record(&opened, std::move(url)); });
        return *notifications;
    }

    // The server sends a signal about one of its notifications.
    void serverSignals(const QString& member, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, member);
        signal.setArguments(args);
        ASSERT_TRUE(server.send(signal));
    }
    // Only sends the signal and does not wait for it to be handled. A test that expects nothing to
    // happen has to follow it with clickAndWait.
    void click(uint serverId, const QString& action = QStringLiteral("default")) {
        serverSignals(QStringLiteral("ActionInvoked"), {serverId, action});
    }
    // Clicks a notification known to carry `payload` and waits until it is opened. Signals from
    // one sender arrive in order, so every earlier signal of the server has been handled then;
    // tests compare the whole list of opened addresses afterwards.
    void clickAndWait(uint serverId, const std::string& payload) {
        // Compares with the count before the click, so a payload that was opened earlier does not
        // satisfy the wait.
        const auto times = [&] { return std::count(opened.begin(), opened.end(), payload); };
        const auto before = times();
        click(serverId);
        EXPECT_TRUE(within(2000, [&] { return times() > before; })) << payload;
    }

    // First of the members, so it is destroyed last, after the connections to it.
    PrivateBus bus;
    QString address;
    FakeServer fakeServer;
    // QDBusConnection has no default constructor; these two are placeholders until SetUp assigns
    // the real connections.
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    std::vector<std::string> opened;
    std::unique_ptr<Notifications> notifications;
};

// The three bubbles get the ids 40, 41 and 42 in the order they are shown; the clicks further down
// refer to these.
TEST_F(DBusNotificationsTest, NotifyCarriesTheNotificationAndTheDefaultActionOpensItsPayload) {
    claimName();
    Notifications& n = make();
    runTask(n.show(5, "", "Half price this week", "https://seller.example/sale"));
    runTask(n.show(6, "Tray", "Still running"));
    runTask(n.show(7, "News", "Read more", "https://seller.example/news"));

    ASSERT_EQ(fakeServer.notifies.size(), 3u);
    const FakeServer::Notify& withUrl = fakeServer.notifies[0];
    EXPECT_EQ(withUrl.appName, "Zelvan");
    EXPECT_EQ(withUrl.replacesId, 0u);
    // An empty title is replaced by "VPN".
    EXPECT_EQ(withUrl.summary, "VPN");
    EXPECT_EQ(withUrl.body, "Half price this week");
    ASSERT_EQ(withUrl.actions.size(), 2);
    // Actions come as pairs of key and label. The key must be exactly "default", while the label
    // may be any text that is not empty.
    EXPECT_EQ(withUrl.actions[0], "default");
    EXPECT_FALSE(withUrl.actions[1].isEmpty());
    EXPECT_EQ(withUrl.hints.value(QStringLiteral("desktop-entry")).toString(), "zelvan");
    EXPECT_EQ(withUrl.timeout, -1);
    // Without an address there is nothing to click.
    EXPECT_TRUE(fakeServer.notifies[1].actions.isEmpty());

    // Neither click can be waited for, as neither may open anything. They are sent first, so a
    // wrong opening would show up in the final list.
    click(40, QStringLiteral("other"));  // not the default action
    click(41);                           // carries no payload
    // The later bubble is clicked first: the list then proves that each id leads to its own
    // payload, not just to the next or newest one.
    clickAndWait(42, "https://seller.example/news");
    clickAndWait(40, "https://seller.example/sale");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://seller.example/news",
                                                "https://seller.example/sale"}));
}

// The first two calls share the caller's id 5, so the second names server id 40 as the one it
// replaces. Id 6 is new and becomes server id 41.
TEST_F(DBusNotificationsTest, SameIdReplacesTheBubbleUntilTheServerClosesIt) {
    claimName();
    Notifications& n = make();
    runTask(n.show(5, "t", "first", "https://seller.example/1"));
    runTask(n.show(5, "t", "second", "https://seller.example/2"));
    runTask(n.show(6, "t", "other", "https://seller.example/6"));
    ASSERT_EQ(fakeServer.notifies.size(), 3u);
    EXPECT_EQ(fakeServer.notifies[1].replacesId, 40u);
    EXPECT_EQ(fakeServer.notifies[2].replacesId, 0u);
    // The replaced bubble's click opens the newer address.
    clickAndWait(40, "https://seller.example/2");

    // The first argument is the closed bubble's id. After this signal both directions must be
    // forgotten: a click on 40 opens nothing, and showing id 5 again replaces nothing.
    serverSignals(QStringLiteral("NotificationClosed"), {40u, 2u});
    click(40);  // closed: forgotten
    clickAndWait(41, "https://seller.example/6");
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://seller.example/2", "https://seller.example/6"}));

    // Caller id 5 is used a third time, but with its bubble closed it must start a new one, hence
    // a replaced id of 0.
    runTask(n.show(5, "t", "third"));
    EXPECT_EQ(fakeServer.notifies[3].replacesId, 0u);
}

TEST_F(DBusNotificationsTest, IdsAreForgottenWhenTheServerChangesAndBeyondTheNewest) {
    claimName();
    Notifications& n = make();
    runTask(n.show(5, "t", "first", "https://seller.example/1"));
    // The server restarts: its next ids belong to other bubbles, maybe other programs'.
    QDBusServiceWatcher seen(kService, client, QDBusServiceWatcher::WatchForOwnerChange);
    int changes = 0;
    // Giving up the name and claiming it again are two owner changes, so the wait below ends only
    // after both have been seen.
    QObject::connect(&seen, &QDBusServiceWatcher::serviceOwnerChanged, [&] { ++changes; });
    // The same connection drops and retakes the name, so its unique bus name stays the same. A
    // click after this cannot be rejected for its sender; the ids themselves must have been
    // forgotten.
    ASSERT_TRUE(server.unregisterService(kService));
    claimName();
    ASSERT_TRUE(within(2000, [&] { return changes >= 2; }));
    // Gives other receivers of the owner change a turn, as this test's own watcher may be told
    // first.
    QCoreApplication::processEvents();
    click(40);
    // The click was sent on the server's connection ahead of the reply to this call, so it has
    // reached the client by the time the task ends and the empty list below means something.
    runTask(n.show(5, "t", "again"));
    EXPECT_EQ(fakeServer.notifies.back().replacesId, 0u);  // not the old server's bubble
    EXPECT_TRUE(opened.empty());

    // Only the newest bubbles are remembered.
    const std::size_t many = DBusNotificationService::kRemembered + 10;
    // Ids 40 and 41 are used up by now, so this is 42 and the bubble of round i gets 42 + i.
    const uint firstId = fakeServer.nextId;
    for (std::size_t i = 0; i < many; ++i) {
        // Caller ids from 100 upwards are all different, so no bubble replaces another and each
        // takes a place of its own.
        runTask(n.show(100 + static_cast<std::int64_t>(i), "t", "b",
                       "https://seller.example/" + std::to_string(i)));
    }
    // With kRemembered + 9 newer bubbles after it, the first one of the loop has been pushed out.
    click(firstId);  // too old: forgotten
    clickAndWait(firstId + static_cast<uint>(many) - 1,
                 "https://seller.example/" + std::to_string(many - 1));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://seller.example/" + std::to_string(many - 1)}));
}

// The same body is sent in both cases and only the announced capabilities differ. Escaping for a
// server without body-markup would show the user a literal "&lt;".
TEST_F(DBusNotificationsTest, BodyIsEscapedOnlyForAServerThatReadsMarkup) {
    struct Case {
        QStringList capabilities;
        QString body;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("body")}, QStringLiteral("<b>5 & 6</b>")},
        {{QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("&lt;b&gt;5 &amp; 6&lt;/b&gt;")},
    };
    claimName();
    for (const Case& c : cases) {
        fakeServer.capabilities = c.capabilities;
        fakeServer.notifies.clear();
        // A new object for each case, so nothing learned from the previous capabilities carries
        // over.
        runTask(make().show(1, "t", "<b>5 & 6</b>"));
        ASSERT_EQ(fakeServer.notifies.size(), 1u);
        EXPECT_EQ(fakeServer.notifies[0].body, c.body) << c.capabilities.join(',').toStdString();
    }
}

TEST_F(DBusNotificationsTest, SetUpFailsWithoutAServerAndSucceedsOnceOneAppears) {
    // The name has not been claimed, so the bus works but nobody answers for the notification
    // service.
    Notifications& n = make();
    EXPECT_THROW(runTask(n.init()), MessageError);
    EXPECT_FALSE(n.initialized());

    claimName();
    // No second init() here: show() itself has to make up for the failed set-up, and clicks must
    // work afterwards too.
    runTask(n.show(2, "t", "b", "https://seller.example/2"));
    EXPECT_TRUE(n.initialized());
    ASSERT_EQ(fakeServer.notifies.size(), 1u);
    clickAndWait(40, "https://seller.example/2");
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/2"});
}

TEST_F(DBusNotificationsTest, SetUpFailsWhenTheBusCannotBeReached) {
    const QString name = QStringLiteral("zelvan-test-nobus");
    // Connecting to a socket that does not exist still returns an object, just not a connected
    // one. The private bus from SetUp plays no part in this test.
    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
    DBusNotificationService service(nowhere);
    EXPECT_THROW(runTask(service.setUp({"Zelvan", "Zelvan.App", "g"}, {})), MessageError);
    QDBusConnection::disconnectFromBus(name);
}

// Any client on the bus may send a signal with the right path, interface and member, so the sender
// has to be checked as well.
TEST_F(DBusNotificationsTest, ClicksFromAnotherClientAreIgnored) {
    claimName();
    Notifications& n = make();
    runTask(n.show(5, "t", "b", "https://seller.example/5"));
    runTask(n.show(6, "t", "b", "https://seller.example/6"));

    const QString name = QStringLiteral("zelvan-test-impostor");
    QDBusConnection impostor = QDBusConnection::connectToBus(address, name);
    ASSERT_TRUE(impostor.isConnected());
    // Equal to what click(40) sends, except that it leaves through another connection. Bubble 40
    // exists and has a payload, so only its sender can keep it from being opened.
    QDBusMessage forged = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    forged << 40u << QStringLiteral("default");
    ASSERT_TRUE(impostor.send(forged));
    // A round trip to the bus: the forged signal has been routed before the server's own.
    EXPECT_TRUE(impostor.interface()->isServiceRegistered(kService).value());

    // Bubble 41 is clicked by the real server. Once it opens, the forged click has had its chance,
    // and the list must not contain the address of 40.
    clickAndWait(41, "https://seller.example/6");
    EXPECT_EQ(opened, std::vector<std::string>{"https://seller.example/6"});
    QDBusConnection::disconnectFromBus(name);
}

}  // namespace
}  // namespace zelvan

#endif  // Q_OS_LINUX
