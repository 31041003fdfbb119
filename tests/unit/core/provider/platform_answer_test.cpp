/*
 * Runs failed platform answers, each a status with a body, through platformErrorText and compares
 * the text the user would see. A readable detail wins over the status.
 */
#include "core/provider/platform_answer.h"

#include <gtest/gtest.h>

#include "core/lang.h"

namespace zelvan {
namespace {

TEST(PlatformAnswerTest, AFailedAnswerIsShownByItsDetailElseByItsStatus) {
    // Only the "Error 500" kind of fallback depends on the language, so it is fixed before the
    // table is compared.
    const Lang::OnThisThread english("en");
    struct Case {
        int status;
        std::string body;
        std::string shown;
    };
    const Case cases[] = {
        {403, R"({"detail":"Subscription expired"})", "Subscription expired"},
        {400, R"({"detail":{"code":7}})", R"({"code":7})"},
        {429, R"({"detail":30})", "30"},
        // Nothing the user could read: the status at least.
        {500, R"({"detail":""})", "Error 500"},
        {500, R"({"detail":null})", "Error 500"},
        {502, "<html>Bad gateway</html>", "Error 502"},
        {503, "", "Error 503"},
        {500, R"(["detail"])", "Error 500"},
        {500, "{\"detail\":\"\xff\"}", "Error 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(platformErrorText(c.status, c.body), c.shown);
    }
    // Takes over while english is still in scope; "{}" has no detail, so the translated status is
    // shown.
    const Lang::OnThisThread russian("ru");
    EXPECT_EQ(platformErrorText(404, "{}"), "Ошибка 404");
}

}  // namespace
}  // namespace zelvan
