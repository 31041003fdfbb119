/*
 * Table-driven checks of how the headers of a subscription answer become a PanelHeaders value, and
 * of the message shown when a panel refuses the device. The first test passes one header map per
 * row to readPanelHeaders and compares the result field by field with an expected value that
 * starts out empty, so a row about one header also proves that the other fields stay unset. The
 * second test builds the message from a refusal and the seller's optional announcement. It sets
 * the current language for every row and puts it back to "system" at the end, because that setting
 * outlives the test.
 */
#include "core/subscription/panel_headers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/lang.h"

namespace zelvan {
namespace {

using std::chrono::hours;

// Turns a date into its ISO text so that two dates are compared, and a mismatch is printed, as
// readable strings. A missing date stays missing, so it equals another missing date and differs
// from every present one.
std::optional<std::string> isoOf(const std::optional<DateTime>& date) {
    return date ? std::optional(date->toIso()) : std::nullopt;
}

// Every header a panel sends, each with values panels send and values they must not break.
TEST(PanelHeadersTest, ReadsEachHeaderAndIgnoresBadValues) {
    struct Case {
        // Used in failure messages alone; it tells which row of the table went wrong.
        const char* what;
        HeaderMap headers;
        PanelHeaders expected;
    };
    // Builds an expected value inside the table: `set` changes a default PanelHeaders, and what it
    // does not touch stays unset. A row that expects nothing at all writes `{}` instead.
    const auto with = [](auto set) {
        PanelHeaders headers;
        set(headers);
        return headers;
    };
    // Has to be declared before the table, since the refill row's lambda captures it by reference
    // and runs while the table is being built.
    const std::string refill = DateTime::fromEpochSeconds(1'799'000'000).toIso();
    const Case cases[] = {
        {"nothing", {}, {}},
        // --- the device refusal
        {"limit full (the panel sends all three)",
         {{"x-hwid-active", "true"},
          {"x-hwid-max-devices-reached", "true"},
          {"x-hwid-limit", "true"}},
         with([](PanelHeaders& h) { h.deviceRefusal = DeviceRefusal::LimitReached; })},
        {"limit alone, any case and spacing",
         {{"x-hwid-limit", " TRUE "}},
         with([](PanelHeaders& h) { h.deviceRefusal = DeviceRefusal::LimitReached; })},
        {"max devices reached as 1",
         {{"x-hwid-max-devices-reached", "1"}},
         with([](PanelHeaders& h) { h.deviceRefusal = DeviceRefusal::LimitReached; })},
        {"no identity outranks the limit flag sent with it",
         {{"x-hwid-not-supported", "true"}, {"x-hwid-limit", "true"}},
         with([](PanelHeaders& h) { h.deviceRefusal = DeviceRefusal::NotSupported; })},
        {"the number of devices allowed is no refusal", {{"x-hwid-limit", "1"}}, {}},
        {"false flags", {{"x-hwid-max-devices-reached", "false"}, {"x-hwid-limit", "0"}}, {}},
        {"active alone is a normal answer", {{"x-hwid-active", "true"}}, {}},
        // --- the refresh period
        {"period in hours", {{"profile-update-interval", " 12 "}}, with([](PanelHeaders& h) {
             // The blanks around " 12 " do not hinder the number. Of the rows that follow, 100000
             // hours is still a readable number and is cut to 168 (7 * 24), while the 23-digit
             // value does not fit in 64 bits and is dropped like a word, not cut.
             h.updateInterval = hours(12);
         })},
        {"period beyond a week is a week",
         {{"profile-update-interval", "100000"}},
         with([](PanelHeaders& h) { h.updateInterval = hours(168); })},
        {"period zero", {{"profile-update-interval", "0"}}, {}},
        {"period negative", {{"profile-update-interval", "-5"}}, {}},
        {"period fractional", {{"profile-update-interval", "0.5"}}, {}},
        {"period words", {{"profile-update-interval", "daily"}}, {}},
        {"period overflowing", {{"profile-update-interval", "99999999999999999999999"}}, {}},
        // --- the account page and the announcement's link
        {"account page",
         {{"profile-web-page-url", " https://panel.example/sub/abc "}},
         with([](PanelHeaders& h) { h.webPageUrl = "https://panel.example/sub/abc"; })},
        {"account page in Telegram",
         {{"profile-web-page-url", "tg://resolve?domain=seller"}},
         with([](PanelHeaders& h) { h.webPageUrl = "tg://resolve?domain=seller"; })},
        {"account page with a script scheme",
         {{"profile-web-page-url", "javascript:alert(1)"}},
         {}},
        {"account page as a file", {{"profile-web-page-url", "file:///etc/passwd"}}, {}},
        {"account page without a host", {{"profile-web-page-url", "https://"}}, {}},
        {"announcement link",
         {{"announce-url", "https://t.me/seller_news"}},
         with([](PanelHeaders& h) { h.announceUrl = "https://t.me/seller_news"; })},
        {"announcement link to a program", {{"announce-url", "ms-settings:network"}}, {}},
        // --- the file name
        {"bare file name",
         {{"content-disposition", "attachment; filename=user_123456"}},
         with([](PanelHeaders& h) { h.fileName = "user_123456"; })},
        {"quoted, its extension dropped",
         {{"content-disposition", R"(attachment; filename="Seller VPN.yaml")"}},
         with([](PanelHeaders& h) { h.fileName = "Seller VPN"; })},
        {"extended form before the plain one",
         {{"content-disposition",
           "attachment; filename=\"fallback.txt\"; filename*=UTF-8''%D0%9C%D0%BE%D0%B9%20VPN"}},
         with([](PanelHeaders& h) { h.fileName = "Мой VPN"; })},
        {"extended form broken: the plain one",
         {{"content-disposition", "attachment; filename*=UTF-8''%ZZ; filename=plain"}},
         with([](PanelHeaders& h) { h.fileName = "plain"; })},
        {"a path keeps its last piece",
         {{"content-disposition", R"(attachment; filename="../../etc/sub.txt")"}},
         with([](PanelHeaders& h) { h.fileName = "sub"; })},
        {"inline, no name", {{"content-disposition", "inline"}}, {}},
        {"empty name", {{"content-disposition", R"(attachment; filename="")"}}, {}},
        {"only an extension", {{"content-disposition", "attachment; filename=.txt"}}, {}},
        {"control character",
         {{"content-disposition",
           "attachment; filename=a\x01"
           "b"}},
         {}},
        {"other charset", {{"content-disposition", "attachment; filename*=koi8-r''%ED%CF%CA"}}, {}},
        // --- the refill date
        {"refill date", {{"subscription-refill-date", "1799000000"}}, with([&](PanelHeaders& h) {
             // The header counts seconds. The same moment in milliseconds, 1799000000000, read as
             // seconds would land tens of thousands of years ahead, which is why the row below
             // expects no date for it.
             h.refillDate = DateTime::parse(refill);
         })},
        {"refill date zero", {{"subscription-refill-date", "0"}}, {}},
        {"refill date in milliseconds is past the year 9999",
         {{"subscription-refill-date", "1799000000000"}},
         {}},
        {"refill date as a date text", {{"subscription-refill-date", "2027-01-01"}}, {}},
    };
    for (const Case& c : cases) {
        const PanelHeaders read = readPanelHeaders(c.headers);
        // The fields are compared one by one, so a failure shows which field differs. A field
        // added to PanelHeaders needs its own line here, or a wrong value in it passes unnoticed.
        EXPECT_EQ(read.deviceRefusal, c.expected.deviceRefusal) << c.what;
        EXPECT_EQ(read.updateInterval, c.expected.updateInterval) << c.what;
        EXPECT_EQ(read.webPageUrl, c.expected.webPageUrl) << c.what;
        EXPECT_EQ(read.fileName, c.expected.fileName) << c.what;
        EXPECT_EQ(read.announceUrl, c.expected.announceUrl) << c.what;
        // Goes through isoOf because both sides may hold no date.
        EXPECT_EQ(isoOf(read.refillDate), isoOf(c.expected.refillDate)) << c.what;
    }
}

// The announcement is trimmed and goes on a second line below the refusal. When it is absent, or
// blank as in the "   " row, the refusal stands alone without a trailing line break.
TEST(PanelHeadersTest, RefusalTextInBothLanguagesWithTheSellersWords) {
    struct Case {
        const char* lang;
        DeviceRefusal refusal;
        std::optional<std::string> announce;
        std::string text;
    };
    const Case cases[] = {
        {"en", DeviceRefusal::LimitReached, std::nullopt,
         "This device is over the seller's device limit"},
        {"ru", DeviceRefusal::LimitReached, "  Удалите старое устройство в боте  ",
         "Это устройство сверх лимита устройств продавца\nУдалите старое устройство в боте"},
        {"en", DeviceRefusal::NotSupported, "   ",
         "The seller does not accept this device: it did not identify itself"},
        {"ru", DeviceRefusal::NotSupported, "Обновите приложение",
         "Продавец не принимает это устройство: оно не назвало себя\nОбновите приложение"},
    };
    for (const Case& c : cases) {
        // Comes before deviceRefusalText, which takes no language argument and answers in the
        // current one.
        Lang::setCurrent(c.lang);
        EXPECT_EQ(deviceRefusalText(c.refusal, c.announce), c.text);
    }
    // Without this, Russian from the last row would stay set for the tests that run after this one
    // in the same process.
    Lang::setCurrent("system");
}

}  // namespace
}  // namespace zelvan
