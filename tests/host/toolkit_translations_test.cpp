#include "host/toolkit_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace zelvan::host {
namespace {

// The label Qt puts on a dialog's standard Cancel button.
QString cancelLabel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

TEST(ToolkitTranslationsTest, FollowsEveryLanguageChangeAndLeavesNothingBehind) {
    {
        ToolkitTranslations translations;
        EXPECT_EQ(cancelLabel(), "Cancel");
        ASSERT_TRUE(translations.apply("ru")) << "Russian catalogues of Qt are missing";
        EXPECT_EQ(cancelLabel(), QString::fromUtf8("Отмена"));
        EXPECT_TRUE(translations.apply("ru"));
        EXPECT_TRUE(translations.apply("en"));
        EXPECT_EQ(cancelLabel(), "Cancel");
        EXPECT_TRUE(translations.apply("ru"));
        EXPECT_EQ(cancelLabel(), QString::fromUtf8("Отмена"));
        EXPECT_TRUE(translations.apply("de"));  // any other language: the toolkit's English
        EXPECT_EQ(cancelLabel(), "Cancel");
        translations.apply("ru");
    }
    EXPECT_EQ(cancelLabel(), "Cancel");  // gone with the object
}

}  // namespace
}  // namespace zelvan::host
