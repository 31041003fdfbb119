// The Qt tray and window services under the offscreen platform, alone and under the tray. They
// need a QApplication, so this program has its own main() instead of the shared one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#include <vector>

#include "async/detach.h"
#include "support/controller_harness.h"
#include "support/run_task.h"
#include "ui/tray/desktop_tray.h"
#include "ui/tray/fake_tray_services.h"
#include "ui/tray/qt_tray_service.h"
#include "ui/tray/qt_window_service.h"

namespace zelvan::testing {
namespace {

using ui::QtTrayService;
using ui::QtWindowService;
using ui::TrayMenuItem;

TEST(TrayIcons, EveryIconFileHoldsEverySize) {
    for (const char* name : {":/assets/tray_on.ico", ":/assets/tray_off.ico"}) {
        QImageReader reader(QString::fromLatin1(name));
        std::vector<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull()) << name << " image " << i;
            EXPECT_EQ(image.width(), image.height());
            EXPECT_TRUE(image.hasAlphaChannel());
            sizes.push_back(image.width());
        }
        EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256})) << name;
    }
    for (const char* name : {"assets/tray_on.ico", "assets/tray_off.ico"}) {
        const QImage image(QtTrayService::resourceFor(name));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(64, 64));
    }
}

TEST(QtTrayServiceTest, IconToolTipAndMenu) {
    QtTrayService service;
    runTask(service.setIcon("assets/tray_on.ico"));
    EXPECT_FALSE(service.icon().icon().isNull());
    runTask(service.setToolTip("Zelvan: Подключено\nHelsinki"));
    EXPECT_EQ(service.icon().toolTip(), QStringLiteral("Zelvan: Подключено\nHelsinki"));

    QSignalSpy chosen(&service, &ui::TrayService::menuItemChosen);
    std::vector<TrayMenuItem> items = {
        {"status", "Connected — Helsinki", TrayMenuItem::Kind::Normal, false},
        TrayMenuItem::separator(),
        {"toggle", "Disconnect", TrayMenuItem::Kind::Normal, true},
        {"quit", "Quit", TrayMenuItem::Kind::Normal, true},
    };
    runTask(service.setContextMenu(items));
    const QList<QAction*> actions = service.menu().actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Connected — Helsinki"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isEnabled());

    // A choice is reported after the menu is done with it; the menu may be rebuilt right then.
    QObject::connect(&service, &ui::TrayService::menuItemChosen, &service,
                     [&] { detach(service.setContextMenu(items), "test: "); });
    actions[2]->trigger();
    EXPECT_EQ(chosen.count(), 0);
    ASSERT_TRUE(chosen.wait(2000));
    EXPECT_EQ(chosen.at(0).at(0).value<std::string>(), "toggle");
    QCoreApplication::processEvents();
    EXPECT_EQ(service.menu().actions().size(), 4);
}

TEST(QtTrayServiceTest, ClicksAndRemoval) {
    QtTrayService service;
    QSignalSpy left(&service, &ui::TrayService::leftClicked);
    QSignalSpy right(&service, &ui::TrayService::rightClicked);
    emit service.icon().activated(QSystemTrayIcon::Trigger);
    emit service.icon().activated(QSystemTrayIcon::Context);
    emit service.icon().activated(QSystemTrayIcon::DoubleClick);
    emit service.icon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(right.count(), 1);

    runTask(service.setContextMenu({{"quit", "Quit", TrayMenuItem::Kind::Normal, true}}));
    runTask(service.popUpContextMenu());
    EXPECT_TRUE(service.menu().isVisible());
    runTask(service.removeIcon());
    EXPECT_FALSE(service.menu().isVisible());
    EXPECT_FALSE(service.icon().isVisible());
    // Gone for good: a late update does not bring it back.
    runTask(service.setIcon("assets/tray_off.ico"));
    runTask(service.popUpContextMenu());
    EXPECT_FALSE(service.icon().isVisible());
    EXPECT_FALSE(service.menu().isVisible());
}

class QtWindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 300);
        window.show();
    }
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(false); }

    QQuickWindow window;
};

TEST_F(QtWindowServiceTest, CloseBecomesARequestWhilePrevented) {
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QtWindowService service(&window);
    QSignalSpy requests(&service, &ui::WindowService::closeRequested);

    runTask(service.setPreventClose(true));
    // Closing the tray's menu with the window hidden must not end the program.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(window.close());
    EXPECT_EQ(requests.count(), 1);
    EXPECT_TRUE(window.isVisible());

    runTask(service.setPreventClose(false));
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    QGuiApplication::setQuitOnLastWindowClosed(false);  // this test has no event loop to end
    EXPECT_TRUE(window.close());
    EXPECT_EQ(requests.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QtWindowServiceTest, HideShowMinimiseRestore) {
    QtWindowService service(&window);
    runTask(service.hide());
    EXPECT_FALSE(window.isVisible());
    runTask(service.show());
    EXPECT_TRUE(window.isVisible());

    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_TRUE(runTask(service.isMinimized()));
    runTask(service.restore());
    EXPECT_FALSE(runTask(service.isMinimized()));
    runTask(service.focus());  // offscreen: nothing to see, but it must not fail
}

TEST_F(QtWindowServiceTest, DestroyEndsTheApplication) {
    QtWindowService service(&window);
    runTask(service.setPreventClose(true));
    QTimer::singleShot(0, &window, [&] { detach(service.destroy(), "test: "); });
    // Should destroy not end the event loop, this does, with another code.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}

// The tray over the real window: closing it hides it, a click on the icon brings it back.
class TrayOverQtWindowTest : public ControllerHarness {
protected:
    void TearDown() override {
        tray.reset();
        service.reset();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ControllerHarness::TearDown();
    }

    QQuickWindow window;
    Journal journal;
    FakeTray fakeTray{journal};
    std::unique_ptr<QtWindowService> service;
    std::unique_ptr<ui::DesktopTray> tray;
};

TEST_F(TrayOverQtWindowTest, ClosingHidesTheWindowAndAClickBringsItBack) {
    start();
    window.show();
    service = std::make_unique<QtWindowService>(&window);
    tray = std::make_unique<ui::DesktopTray>(*controller, fakeTray, *service, nullptr);
    runTask(tray->init());

    EXPECT_FALSE(window.close());
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(storedValue("tray_hint_shown"), "1");

    window.setWindowStates(Qt::WindowMinimized);
    emit fakeTray.leftClicked();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
}

}  // namespace
}  // namespace zelvan::testing

int main(int argc, char** argv) {
    // Listing the tests needs no screen either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // No test may end the program by closing its last window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
