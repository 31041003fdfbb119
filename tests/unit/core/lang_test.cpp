#include "core/lang.h"

#include <gtest/gtest.h>

namespace zelvan {
namespace {

class LangTest : public ::testing::Test {
protected:
    void TearDown() override {
        Lang::setCurrent("system");
        Lang::setSystemLocale("");
    }
};

TEST_F(LangTest, SystemCodeIsRussianForRussianReadingLocales) {
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU", "ru"}, {"uk-UA", "ru"}, {"UK", "ru"}, {"kk_KZ.UTF-8", "ru"}, {"ka", "ru"},
        {"de_DE", "en"}, {"en_US", "en"}, {"", "en"},   {"C", "en"},           {"rus", "en"},
    };
    for (auto [locale, code] : cases) {
        EXPECT_EQ(Lang::systemCodeFor(locale), code) << locale;
    }
}

TEST_F(LangTest, SettingWinsOverTheSystem) {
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

}  // namespace
}  // namespace zelvan
