// Links reach the system's handler only when they are web or Telegram links: sellers write them,
// so a file, script or program link must never be started from a press in the window.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "ui/app_state.h"

namespace zelvan::ui {
namespace {

class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Lang::setCurrent("en");
        AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        controller_ = std::make_unique<AppController>(std::move(options));
        state_ = std::make_unique<AppState>(*controller_);
        state_->setUrlOpener([this](const QUrl& url) {
            handed_.append(url.toString());
            return launcherWorks_;
        });
    }
    void TearDown() override { Lang::setCurrent("system"); }

    QTemporaryDir dir_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<AppState> state_;
    QStringList handed_;
    bool launcherWorks_ = true;
};

TEST_F(OpenUrlTest, OnlyWebAndTelegramLinksReachTheSystem) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://t.me/zelvan_vpn", true},
        {"http://seller.example/renew?id=1", true},
        {"HTTPS://Seller.Example/Support", true},
        {"tg://resolve?domain=seller_support", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share/setup.exe", false},
        {"zelvan://add/vless%3A%2F%2Fx", false},
        {"ms-settings:network", false},
        {"https://", false},              // no host
        {"seller.example/renew", false},  // no scheme
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        handed_.clear();
        QSignalSpy messages(state_.get(), &AppState::message);
        EXPECT_EQ(state_->openUrl(QString::fromUtf8(c.url)), c.opened);
        EXPECT_EQ(handed_.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(messages.count(), 0);
        } else {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages[0][0].toString(), QString("Could not open ") + c.url);
            EXPECT_EQ(messages[0][1], QVariant(false));
        }
    }
}

TEST_F(OpenUrlTest, ALauncherFailureSaysSoInTheInterfaceLanguage) {
    launcherWorks_ = false;
    Lang::setCurrent("ru");
    QSignalSpy messages(state_.get(), &AppState::message);
    QSignalSpy controllerMessages(controller_.get(), &AppController::message);
    EXPECT_FALSE(state_->openUrl("https://t.me/zelvan_vpn"));
    EXPECT_EQ(handed_.size(), 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), QString("Не удалось открыть https://t.me/zelvan_vpn"));
    // Not a controller message: an add running now must not take it for its own failure.
    EXPECT_EQ(controllerMessages.count(), 0);
}

}  // namespace
}  // namespace zelvan::ui
