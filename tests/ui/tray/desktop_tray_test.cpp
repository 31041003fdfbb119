// The tray over a controller with a fake engine and recording tray and window services: what the
// icon, tooltip and menu show in each state, when the tray is left alone, hiding on close with
// the one-time hint, the menu's choices and quitting.
#include "ui/tray/desktop_tray.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "async/detach.h"
#include "support/controller_harness.h"
#include "text/text.h"
#include "ui/tray/fake_tray_services.h"

namespace zelvan::testing {
namespace {

using ui::DesktopTray;
using ui::TrayMenuItem;

const std::string kHintEn =
    "The app keeps running in the background — see the icon near the clock. To quit: "
    "right-click it → Quit.";
const std::string kHintRu =
    "Программа работает в фоне — значок у часов. Выход: правый клик по значку → «Выход».";

struct Notification {
    int id;
    std::string title;
    std::string body;
};

// Where a test brings the tunnel.
enum class Reach { Connecting, Connected, Failed, Disconnected };

// Puts a DesktopTray between a real controller over a fake engine and fake tray and window
// services. Both fakes write to one journal, so a test can check the order of calls across the
// two. A test stores its servers first, then calls startTray(), then moves the tunnel with reach()
// or emits the fakes' signals, and last reads the fakes, the journal and the notifications.
class DesktopTrayTest : public ControllerHarness {
protected:
    void TearDown() override {
        // A start the test held ends, so no coroutine is left asleep.
        if (startGate) {
            startGate->release();
            settle();
        }
        // The tray refers to the controller and both fakes, so it goes first, while they are all
        // still there.
        tray.reset();
        ControllerHarness::TearDown();
    }

    // Brings the tunnel there as the user and the engine would.
    void reach(Reach state) {
        switch (state) {
            case Reach::Connected:
                // Drops a handler that an earlier Connecting or Failed left behind, which would
                // hold or fail this connection too.
                engine->onConnect = nullptr;
                runTask(controller->tunnel().connectTunnel());
                break;
            case Reach::Connecting:
                // Each Connecting gets a latch of its own. The handler shares its ownership, so a
                // test may reset startGate without destroying the latch the handler uses.
                startGate = std::make_shared<Latch>();
                // A lambda's captures live in the closure and not in the coroutine's frame, so the
                // closure that was called has to outlive the wait on the gate.
                engine->onConnect = [gate = startGate](FakeEngine&,
                                                       ServerItem) -> QCoro::Task<bool> {
                    co_await *gate;
                    co_return true;
                };
                // Detached, because waiting for this task would never end: it finishes only after
                // the test releases the gate.
                detach(controller->tunnel().connectTunnel(), "test: ");
                break;
            case Reach::Failed:
                engine->onConnect = [](FakeEngine&, ServerItem) -> QCoro::Task<bool> {
                    throw MessageError("core did not start");
                    // Never reached, but it makes the lambda a coroutine: the exception then
                    // travels in the task and comes out where the task is awaited, instead of
                    // leaving the call itself.
                    co_return true;
                };
                runTask(controller->tunnel().connectTunnel());
                break;
            case Reach::Disconnected:
                runTask(controller->tunnel().disconnectTunnel());
                break;
        }
    }

    // A stored subscription with one server of this name, as an earlier run left it.
    void storeServer(const std::string& name) {
        storedSubs({subscription("sub000000001", "https://sub.invalid/a", {name})});
    }

    // A controller over the store as it is, and a tray for it in `language`; earlier ones end.
    DesktopTray& startTray(const std::string& language = "en") {
        // Must come before start(), which replaces the controller that the old tray refers to.
        tray.reset();
        start();
        // Set before the tray's init(), so that the first tooltip and menu are already in this
        // language.
        Lang::setCurrent(language);
        // Counts and positions start afresh with each tray. The notifications are kept on purpose:
        // the hint test counts them across a restart.
        journal.clear();
        fakeTray = std::make_unique<FakeTray>(journal);
        fakeWindow = std::make_unique<FakeWindow>(journal);
        tray =
            std::make_unique<DesktopTray>(*controller, *fakeTray, *fakeWindow,
                                          [this](int id, std::string title, std::string body) {
                                              return record(id, std::move(title), std::move(body));
                                          });
        runTask(tray->init());
        return *tray;
    }

    // Takes its texts by value, so they belong to the coroutine's frame. It awaits nothing, and a
    // QCoro task starts at once, so the notification is recorded during the call.
    QCoro::Task<> record(int id, std::string title, std::string body) {
        notifications.push_back({id, std::move(title), std::move(body)});
        co_return;
    }

    // Journal entries of the tray service since `from`.
    std::vector<std::string> trayCallsSince(std::size_t from) const {
        std::vector<std::string> calls;
        for (std::size_t at = from; at < journal.size(); ++at) {
            // Window calls share the journal and are left out here.
            if (journal[at].starts_with("tray.")) {
                calls.push_back(journal[at]);
            }
        }
        return calls;
    }
    // Compares whole entries: setIcon is journaled with its path, so each icon is counted
    // separately, while setToolTip and setContextMenu are journaled by name alone. The count runs
    // from the last startTray().
    int count(const std::string& entry) const {
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }
    // Position of the first `entry` in the journal; -1 when absent.
    int position(const std::string& entry) const {
        auto found = std::find(journal.begin(), journal.end(), entry);
        return found == journal.end() ? -1 : static_cast<int>(found - journal.begin());
    }
    // Runs what is already pending and does not wait for anything later. A step that may take
    // longer, such as a connection started from the menu, needs waitFor().
    void settle() { QCoreApplication::processEvents(); }

    // Declared before the fakes that write to it, and the fakes before the tray that uses them, so
    // that destruction runs the other way round.
    Journal journal;
    std::unique_ptr<FakeTray> fakeTray;
    std::unique_ptr<FakeWindow> fakeWindow;
    std::vector<Notification> notifications;
    std::unique_ptr<DesktopTray> tray;
    std::shared_ptr<Latch> startGate;
};

TEST_F(DesktopTrayTest, InitTakesOverClosingAndShowsTheWholeMenu) {
    storeServer("Helsinki");
    startTray();

    EXPECT_TRUE(fakeWindow->preventClose);
    EXPECT_EQ(fakeTray->icon, DesktopTray::kIconOff);
    EXPECT_EQ(fakeTray->toolTip, "Zelvan: Not connected\nHelsinki");
    // The whole menu is compared, so keys, order, separators and the disabled status line all
    // count.
    const std::vector<TrayMenuItem> expected = {
        {"status", "Not connected — Helsinki", TrayMenuItem::Kind::Normal, false},
        TrayMenuItem::separator(),
        {"toggle", "Connect", TrayMenuItem::Kind::Normal, true},
        {"show", "Open Zelvan", TrayMenuItem::Kind::Normal, true},
        TrayMenuItem::separator(),
        {"quit", "Quit", TrayMenuItem::Kind::Normal, true},
    };
    EXPECT_EQ(fakeTray->menu, expected);
}

struct StateCase {
    const char* what;
    Reach reach;
    const char* server;  // null: no server at all
    const char* language;
    const char* icon;
    const char* toolTip;
    const char* statusItem;
    const char* toggle;
    bool toggleEnabled;
};

class DesktopTrayStateTest : public DesktopTrayTest,
                             public ::testing::WithParamInterface<StateCase> {};

// Each case gets a fresh fixture. With no server the store stays empty, and the status line must
// be disabled in every state.
TEST_P(DesktopTrayStateTest, ShowsStateServerAndLanguage) {
    const StateCase& c = GetParam();
    if (c.server != nullptr) {
        storeServer(c.server);
    }
    startTray(c.language);
    reach(c.reach);

    EXPECT_EQ(fakeTray->icon, c.icon);
    EXPECT_EQ(fakeTray->toolTip, c.toolTip);
    EXPECT_EQ(fakeTray->label("status"), c.statusItem);
    EXPECT_FALSE(fakeTray->enabled("status"));
    EXPECT_EQ(fakeTray->label("toggle"), c.toggle);
    EXPECT_EQ(fakeTray->enabled("toggle"), c.toggleEnabled);
}

// While connecting, the icon is still the off one but the toggle already offers to disconnect. The
// two cases without a visible server name show the same texts and differ only in the toggle: it
// follows whether a server exists, not whether its name has anything left to show. The first field
// becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    States, DesktopTrayStateTest,
    ::testing::Values(
        StateCase{"ConnectedFlagRemoved", Reach::Connected, "🇫🇮 Helsinki", "en",
                  DesktopTray::kIconOn, "Zelvan: Connected\nHelsinki", "Connected — Helsinki",
                  "Disconnect", true},
        StateCase{"ConnectingRu", Reach::Connecting, "🇫🇮 Helsinki", "ru", DesktopTray::kIconOff,
                  "Zelvan: Подключение…\nHelsinki", "Подключение… — Helsinki", "Отключить", true},
        // The failure stays with its cause until the user acts.
        StateCase{"FailedNamesItsCause", Reach::Failed, "🇫🇮 Helsinki", "en", DesktopTray::kIconOff,
                  "Zelvan: Connection failed\nHelsinki\nCould not connect: "
                  "Exception: core did not start",
                  "Connection failed — Helsinki", "Connect", true},
        StateCase{"DisconnectedWithoutServer", Reach::Disconnected, nullptr, "en",
                  DesktopTray::kIconOff, "Zelvan: Not connected", "Not connected", "Connect",
                  false},
        StateCase{"DisconnectedRu", Reach::Disconnected, "🇳🇱 Amsterdam", "ru",
                  DesktopTray::kIconOff, "Zelvan: Не подключено\nAmsterdam",
                  "Не подключено — Amsterdam", "Подключить", true},
        // The server is there, only its name is empty once the flag is gone.
        StateCase{"ServerNamedByFlagOnly", Reach::Disconnected, "🇩🇪 ", "en", DesktopTray::kIconOff,
                  "Zelvan: Not connected", "Not connected", "Connect", true}),
    [](const ::testing::TestParamInfo<StateCase>& param) { return param.param.what; });

// Flags are pairs of regional indicator letters, U+1F1E6 to U+1F1FF, and are removed wherever they
// stand. White space is trimmed from what is left: "🇫🇮 Helsinki" first becomes " Helsinki", then
// "Helsinki". Spaces inside the name stay.
TEST(DesktopTrayPlain, RemovesFlagLettersAndSurroundingSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"🇫🇮 Helsinki", "Helsinki"},
        {"  🇺🇸🇩🇪 Two flags  ", "Two flags"},
        {"Mid🇫🇮dle", "Middle"},
        {"🇫🇮", ""},
        {"Tokyo 🗼", "Tokyo 🗼"},                              // other emoji stay
        {"\u00A0Paris\u3000", "Paris"},                      // Unicode white space, not only ASCII
        {"\U0001F1E5x\U0001F200", "\U0001F1E5x\U0001F200"},  // just outside the range
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(DesktopTray::plain(in), out) << in;
    }
}

TEST(DesktopTrayToolTip, CutsAtACharacterBoundary) {
    // 119 characters, then one that takes four bytes in UTF-8 and two units in UTF-16.
    const std::string head(119, 'a');
    // The limit is 120 code points. The 119 letters and one emoji reach it exactly, at 123 bytes
    // or 121 UTF-16 units, so a limit counted in either of those would drop the emoji or split it.
    const std::string cut = DesktopTray::cutToolTip(head + "😀😀 tail");
    EXPECT_EQ(cut, head + "😀");
    EXPECT_TRUE(text::decodeUtf8Strict(cut).has_value());

    std::string cyrillic;
    for (int i = 0; i < 200; ++i) {
        cyrillic += "ж";
    }
    const std::string cutCyrillic = DesktopTray::cutToolTip(cyrillic);
    // 120 letters of two bytes each make the 240 bytes below.
    EXPECT_EQ(text::codePointCount(cutCyrillic), 120u);
    EXPECT_EQ(cutCyrillic.size(), 240u);

    // A text exactly at the limit comes back unchanged.
    const std::string exact(120, 'b');
    EXPECT_EQ(DesktopTray::cutToolTip(exact), exact);
}

TEST_F(DesktopTrayTest, LongServerNameCutsTheToolTipButNotTheMenu) {
    const std::string name = "🇯🇵 " + std::string(200, 'x');
    storeServer(name);
    startTray();

    // The first line and its break take 22 characters, which leaves 98 of the 200 for the name.
    // The flag takes up none of the limit, as it is gone before the cut. Cutting by bytes works
    // here because the text is plain ASCII.
    const std::string full = "Zelvan: Not connected\n" + std::string(200, 'x');
    EXPECT_EQ(fakeTray->toolTip, full.substr(0, 120));
    EXPECT_EQ(fakeTray->label("status"), "Not connected — " + std::string(200, 'x'));
}

TEST_F(DesktopTrayTest, UnchangedStateLeavesTheTrayAlone) {
    storeServer("Helsinki");
    startTray();
    runTask(controller->tunnel().connectTunnel());
    // Taken after the connection, so the calls that showed it are not counted.
    const std::size_t mark = journal.size();

    // Status reports with new speeds and durations, and unrelated notifications.
    for (int second = 1; second <= 5; ++second) {
        CoreStatus status;
        status.state = ConnectionState::Connected;
        status.uploadSpeed = second * 1000;
        status.duration = "00:00:0" + std::to_string(second);
        // Only speed and duration differ between the reports, and neither appears in the tray. The
        // state stays Connected, so there is nothing new to show.
        engine->report(status);
    }
    emit controller->changed();
    settle();

    EXPECT_EQ(trayCallsSince(mark), std::vector<std::string>{});
}

TEST_F(DesktopTrayTest, IconIsSetOnlyWhenItChanges) {
    storeServer("Helsinki");
    startTray();
    ASSERT_EQ(count("tray.setIcon assets/tray_off.ico"), 1);

    reach(Reach::Connecting);  // still the off icon
    EXPECT_EQ(count("tray.setIcon assets/tray_off.ico"), 1);
    EXPECT_EQ(fakeTray->label("toggle"), "Disconnect");

    startGate->release();
    // The held connection finishes through the event loop, so the test waits for the state itself
    // before it moves on.
    ASSERT_TRUE(waitFor(
        [&] { return std::holds_alternative<tunnel::Connected>(controller->tunnel().state()); }));
    startGate.reset();
    reach(Reach::Disconnected);
    // Installs a new gate, which TearDown releases.
    reach(Reach::Connecting);
    EXPECT_EQ(count("tray.setIcon assets/tray_on.ico"), 1);
    // One from init and one for leaving Connected. Disconnecting, not connected and connecting
    // share the off icon, so it is not set again between them.
    EXPECT_EQ(count("tray.setIcon assets/tray_off.ico"), 2);
    // Every state shown once: not connected, connecting, connected, disconnecting, not
    // connected, connecting.
    EXPECT_EQ(count("tray.setToolTip"), 6);
    EXPECT_EQ(count("tray.setContextMenu"), 6);
}

TEST_F(DesktopTrayTest, LanguageChangeShowsAtTheNextNotification) {
    storeServer("🇫🇮 Helsinki");
    startTray("en");
    const std::size_t mark = journal.size();

    // A changed copy of the current settings, so nothing but the language differs.
    AppSettings russian = controller->settings();
    russian.language = "ru";
    runTask(controller->updateSettings(russian));

    // No setIcon here: the icon does not depend on the language.
    EXPECT_EQ(trayCallsSince(mark),
              (std::vector<std::string>{"tray.setToolTip", "tray.setContextMenu"}));
    EXPECT_EQ(fakeTray->toolTip, "Zelvan: Не подключено\nHelsinki");
    EXPECT_EQ(fakeTray->label("show"), "Открыть Zelvan");
    EXPECT_EQ(fakeTray->label("quit"), "Выход");
}

TEST_F(DesktopTrayTest, OverlappingUpdatesEndOnTheLatestState) {
    storeServer("Helsinki");
    startTray();
    const std::size_t shownBefore = fakeTray->toolTips.size();
    // The tray service is slow to take icons.
    fakeTray->plan.hold("setIcon");
    // This returns although the icon is held, so a slow tray does not keep the tunnel waiting.
    reach(Reach::Connected);
    // The same state again while the first update waits: nothing new reaches the tray.
    reach(Reach::Connected);
    // The held call is already in the journal. The second request for the same state must not add
    // another.
    EXPECT_EQ(count("tray.setIcon assets/tray_on.ico"), 1);

    // Disconnected again before the first update got on.
    reach(Reach::Disconnected);
    fakeTray->plan.release("setIcon");
    ASSERT_TRUE(waitFor([&] { return fakeTray->toolTips.size() > shownBefore; }));
    settle();

    // "Connecting…" needed no new icon and showed at once; the updates that waited for the
    // icon (connected, disconnecting) were overtaken and stopped; the latest state came last.
    EXPECT_EQ(std::vector<std::string>(
                  fakeTray->toolTips.begin() + static_cast<std::ptrdiff_t>(shownBefore),
                  fakeTray->toolTips.end()),
              (std::vector<std::string>{"Zelvan: Connecting…\nHelsinki",
                                        "Zelvan: Not connected\nHelsinki"}));
    EXPECT_EQ(fakeTray->label("toggle"), "Connect");
    // One from init, one for connecting and one for the final state; the overtaken updates never
    // got as far as the menu.
    EXPECT_EQ(count("tray.setContextMenu"), 3);
}

TEST_F(DesktopTrayTest, FailedUpdateIsTriedAgainAtTheNextNotification) {
    storeServer("Helsinki");
    startTray();
    // Only the menu fails; the icon before it is set as usual.
    fakeTray->plan.fail("setContextMenu");
    reach(Reach::Connected);
    EXPECT_EQ(fakeTray->label("toggle"), "Connect");  // the old menu is still there

    fakeTray->plan.heal("setContextMenu");
    // The state is the same as before, yet the menu is sent again, because one that failed does
    // not count as shown. The icon does count, so it is still set only once below.
    emit controller->changed();
    settle();
    EXPECT_EQ(fakeTray->label("toggle"), "Disconnect");
    EXPECT_EQ(count("tray.setIcon assets/tray_on.ico"), 1);
}

TEST_F(DesktopTrayTest, InitFailureLeavesTheApplicationWithoutATray) {
    storeServer("Helsinki");
    // start() alone: the fixture's own tray stays empty, and the one under test is local, with a
    // journal and fakes of its own.
    start();
    Journal calls;
    FakeTray failingTray(calls);
    FakeWindow window(calls);
    failingTray.plan.fail("setIcon");
    // The notifier is an empty function, so this test must not reach the hint.
    DesktopTray broken(*controller, failingTray, window, {});
    runTask(broken.init());  // the failure is only written to the debug output

    // Counted after the failed init. The connection that follows must add no calls, so a tray that
    // could not start does not go on following the controller.
    const int before = failingTray.calls();
    reach(Reach::Connected);
    EXPECT_EQ(failingTray.calls(), before);
}

TEST_F(DesktopTrayTest, ClosingHidesAndShowsTheHintOnceAcrossRestarts) {
    storeServer("Helsinki");
    startTray();

    emit fakeWindow->closeRequested();
    settle();
    EXPECT_FALSE(fakeWindow->visible);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].id, 900000001);
    EXPECT_EQ(notifications[0].title, "Zelvan");
    EXPECT_EQ(notifications[0].body, kHintEn);
    // The mark is in the store and not only in memory, which is how the next run knows of it.
    EXPECT_EQ(storedValue("tray_hint_shown"), "1");

    // Brings the window back first; otherwise it would still be hidden from before and the check
    // below would prove nothing.
    runTask(tray->showWindow());
    emit fakeWindow->closeRequested();
    settle();
    EXPECT_FALSE(fakeWindow->visible);
    EXPECT_EQ(notifications.size(), 1u);

    // The next run of the application.
    startTray();
    emit fakeWindow->closeRequested();
    settle();
    EXPECT_FALSE(fakeWindow->visible);
    EXPECT_EQ(notifications.size(), 1u);
}

TEST_F(DesktopTrayTest, HintIsInTheInterfaceLanguage) {
    // No server is stored, so the hint does not depend on having one.
    startTray("ru");
    emit fakeWindow->closeRequested();
    settle();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].body, kHintRu);
}

TEST_F(DesktopTrayTest, LeftClickRestoresAndRaisesTheWindow) {
    startTray();
    // Both hidden and minimized, so that the click needs all three steps: restore, show, then
    // focus.
    fakeWindow->visible = false;
    fakeWindow->minimized = true;
    const std::size_t mark = journal.size();

    emit fakeTray->leftClicked();
    settle();

    EXPECT_EQ(std::vector<std::string>(journal.begin() + static_cast<std::ptrdiff_t>(mark),
                                       journal.end()),
              (std::vector<std::string>{"window.restore", "window.show", "window.focus"}));
    EXPECT_FALSE(fakeWindow->minimized);
    EXPECT_TRUE(fakeWindow->visible);

    // A window that is only hidden needs no restoring.
    fakeWindow->visible = false;
    emit fakeTray->leftClicked();
    settle();
    // Still the one from the first click, as the journal was not cleared in between.
    EXPECT_EQ(count("window.restore"), 1);
    EXPECT_TRUE(fakeWindow->visible);
}

TEST_F(DesktopTrayTest, RightClickPopsTheMenuUp) {
    startTray();
    emit fakeTray->rightClicked();
    settle();
    EXPECT_EQ(count("tray.popUpContextMenu"), 1);
}

TEST_F(DesktopTrayTest, MenuChoices) {
    storeServer("Helsinki");
    startTray();

    emit fakeTray->menuItemChosen("toggle");
    // The choice only starts the connection, so the test waits for the state and not for a task.
    ASSERT_TRUE(waitFor(
        [&] { return std::holds_alternative<tunnel::Connected>(controller->tunnel().state()); }));
    EXPECT_EQ(engine->connected, std::vector<std::string>{"Helsinki"});
    EXPECT_EQ(fakeTray->icon, DesktopTray::kIconOn);

    emit fakeTray->menuItemChosen("toggle");
    ASSERT_TRUE(waitFor([&] {
        return std::holds_alternative<tunnel::Disconnected>(controller->tunnel().state());
    }));

    fakeWindow->visible = false;
    emit fakeTray->menuItemChosen("show");
    settle();
    EXPECT_TRUE(fakeWindow->visible);
    EXPECT_TRUE(fakeWindow->focused);

    // The status line and unknown keys do nothing.
    const std::size_t mark = journal.size();
    emit fakeTray->menuItemChosen("status");
    emit fakeTray->menuItemChosen("");
    emit fakeTray->menuItemChosen("bogus");
    settle();
    EXPECT_EQ(journal.size(), mark);
    EXPECT_FALSE(tray->quitting());

    emit fakeTray->menuItemChosen("quit");
    settle();
    EXPECT_TRUE(tray->quitting());
    EXPECT_TRUE(fakeWindow->destroyed);
}

TEST_F(DesktopTrayTest, QuitWhileConnectedDisconnectsThenEndsTheWindowOnce) {
    storeServer("Helsinki");
    startTray();
    runTask(controller->tunnel().connectTunnel());
    ASSERT_TRUE(std::holds_alternative<tunnel::Connected>(controller->tunnel().state()));
    // Quitting waits for the icon's removal; a second quit arrives meanwhile.
    fakeTray->plan.hold("removeIcon");

    emit fakeTray->menuItemChosen("quit");
    settle();
    EXPECT_TRUE(tray->quitting());
    // The engine is stopped and the tunnel is down while the icon's removal is still held, so
    // disconnecting comes first.
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(controller->tunnel().state()));
    // The held removeIcon is already in the journal at this point, so nothing more may appear
    // until it is released.
    const std::size_t mark = journal.size();

    // Finishes although the first quit is still held: a repeated quit returns without waiting for
    // it and without repeating its steps.
    runTask(tray->quit());
    emit fakeTray->menuItemChosen("quit");
    emit fakeTray->menuItemChosen("toggle");  // no new connection while quitting
    emit fakeWindow->closeRequested();        // no hiding either
    settle();
    EXPECT_EQ(journal.size(), mark);

    fakeTray->plan.release("removeIcon");
    ASSERT_TRUE(waitFor([&] { return fakeWindow->destroyed; }));
    settle();
    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_EQ(engine->connected.size(), 1u);
    EXPECT_EQ(count("tray.removeIcon"), 1);
    EXPECT_EQ(count("window.destroy"), 1);
    EXPECT_FALSE(fakeWindow->visible);
    // The close request during quitting brought no hint either.
    EXPECT_TRUE(notifications.empty());
    // In this order: the icon goes, closing is allowed, then the window ends.
    EXPECT_LT(position("tray.removeIcon"), position("window.allowClose"));
    // position() gives -1 for a missing entry, which would pass on the left side. The counts above
    // show that removeIcon is there, and the line before then shows the same for allowClose.
    EXPECT_LT(position("window.allowClose"), position("window.destroy"));
}

TEST_F(DesktopTrayTest, QuitCompletesWhenDisconnectAndIconRemovalFail) {
    storeServer("Helsinki");
    startTray();
    runTask(controller->tunnel().connectTunnel());
    // Both steps before the window's end fail here, and neither may keep the application from
    // closing.
    engine->disconnectError = "core would not stop";
    fakeTray->plan.fail("removeIcon");

    runTask(tray->quit());

    EXPECT_EQ(engine->disconnects, 1);
    EXPECT_TRUE(fakeWindow->destroyed);
    // Closing must have been allowed again, or the window would go on refusing it.
    EXPECT_FALSE(fakeWindow->preventClose);
}

TEST_F(DesktopTrayTest, QuitWhileDisconnectedDoesNotTouchTheEngine) {
    storeServer("Helsinki");
    startTray();
    runTask(tray->quit());
    EXPECT_EQ(engine->disconnects, 0);
    EXPECT_TRUE(fakeTray->removed);
    EXPECT_TRUE(fakeWindow->destroyed);

    // The controller goes on notifying until the application ends; the tray no longer follows.
    const std::size_t mark = journal.size();
    // Connects through the controller directly, past the tray, so any new journal entry could only
    // come from a tray that still listens.
    reach(Reach::Connected);
    emit controller->changed();
    EXPECT_EQ(journal.size(), mark);
}

}  // namespace
}  // namespace zelvan::testing
