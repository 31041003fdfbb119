// The first frames, drawn before the controller has loaded, already use the stored theme and
// language: a light-theme user never sees a dark loading page, a Russian one no English text.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/run_task.h"
#include "ui/app_state.h"

namespace zelvan::ui {
namespace {

TEST(StoredLookTest, TheStoredThemeAndLanguageComeBeforeLoading) {
    struct Case {
        const char* stored;  // the settings text; nullptr for none
        bool dark;
        const char* language;
    };
    const Case cases[] = {
        {R"({"theme":"light","language":"ru"})", false, "ru"},
        {R"({"theme":"dark","language":"en"})", true, "en"},
        {nullptr, true, "en"},      // a first start: the defaults
        {"{not json", true, "en"},  // unreadable: the defaults until the controller says more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        Lang::setSystemLocale("en_US");
        Lang::setCurrent("system");
        QTemporaryDir dir;
        if (c.stored != nullptr) {
            SecureStore(dir.path().toStdString()).writeNow("settings", c.stored);
        }
        AppController::Options options;
        options.dataFolder = dir.path().toStdString();
        options.backgroundRefresh = false;
        AppController controller(std::move(options));
        AppState state(controller);
        EXPECT_FALSE(state.ready());
        EXPECT_EQ(state.dark(), c.dark);
        EXPECT_EQ(state.language(), QString::fromLatin1(c.language));

        testing::runTask(controller.init());
        EXPECT_EQ(state.dark(), c.dark);  // the same once loaded
    }
    Lang::setCurrent("system");
}

}  // namespace
}  // namespace zelvan::ui
