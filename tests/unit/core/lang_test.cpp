/*
 * Checks how the interface language is chosen and how tr picks one of two texts by it. An explicit
 * setting wins, "system" follows the locale, and a Lang::OnThisThread object overrides both for
 * its thread while it lives.
 */
#include "core/lang.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvan {
namespace {

class LangTest : public ::testing::Test {
protected:
    // Setting and locale are shared by the whole process, so both are put back.
    void TearDown() override {
        Lang::setCurrent("system");
        Lang::setSystemLocale("");
    }
};

TEST_F(LangTest, SystemCodeIsRussianForRussianReadingLocales) {
    // The language part before _ or - is compared whole and in either case, so "rus" does not
    // count as "ru".
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU", "ru"}, {"uk-UA", "ru"}, {"UK", "ru"}, {"kk_KZ.UTF-8", "ru"}, {"ka", "ru"},
        {"de_DE", "en"}, {"en_US", "en"}, {"", "en"},   {"C", "en"},           {"rus", "en"},
    };
    for (auto [locale, code] : cases) {
        EXPECT_EQ(Lang::systemCodeFor(locale), code) << locale;
    }
}

TEST_F(LangTest, SettingWinsOverTheSystem) {
    // Relies on the setting still being "system" here.
    Lang::setSystemLocale("uk_UA");
    EXPECT_EQ(tr("да", "yes"), "да");
    Lang::setCurrent("en");
    EXPECT_EQ(tr("да", "yes"), "yes");
    Lang::setSystemLocale("de_DE");
    Lang::setCurrent("ru");
    EXPECT_EQ(Lang::code(), "ru");
    Lang::setCurrent("system");
    EXPECT_TRUE(Lang::en());
}

// Work handed to another thread builds its texts in the language it was given, whatever the
// setting says, and only there and only while it runs.
TEST_F(LangTest, AThreadCanTakeTheLanguageAlong) {
    Lang::setCurrent("ru");
    std::string nested;
    std::string onWorker;
    std::string afterwards;
    std::thread worker([&] {
        {
            const Lang::OnThisThread texts("en");
            {
                // Overrides nest: when inner ends, the worker is back to English, not to the
                // shared setting.
                const Lang::OnThisThread inner("ru");
                nested = tr("да", "yes");
            }
            onWorker = tr("да", "yes");
        }
        afterwards = Lang::code();
    });
    // The strings are written without a lock, so they may be read only after the join.
    worker.join();
    EXPECT_EQ(nested, "да");
    EXPECT_EQ(onWorker, "yes");
    EXPECT_EQ(afterwards, "ru");
    EXPECT_EQ(tr("да", "yes"), "да");
    {
        const Lang::OnThisThread texts("en");
        EXPECT_EQ(tr("да", "yes"), "yes");
    }
    EXPECT_EQ(tr("да", "yes"), "да");
}

}  // namespace
}  // namespace zelvan
