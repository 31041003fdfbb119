/*
 * Checks the texts that screens show for byte counts, dates and server names, in English and
 * Russian. Byte units and the fallback title follow the language chosen through Lang, so those
 * tests set it first.
 */
#include "core/describe/display_format.h"

#include <gtest/gtest.h>

#include <clocale>

#include "core/lang.h"

namespace zelvan {
namespace {

class DisplayFormatTest : public ::testing::Test {
protected:
    // The language is shared by the whole process; it is put back here, which also happens when an
    // ASSERT ends a test early.
    void TearDown() override { Lang::setCurrent("system"); }
};

TEST_F(DisplayFormatTest, FormatBytesInEnglish) {
    Lang::setCurrent("en");
    // The decimal depends on the value before rounding: 99 * 1024 + 1000 bytes are 99.98 KB, below
    // 100, and print as 100.0, while 150 KB has none. TB is the largest unit, hence 5120 TB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},
        {-5, "0 B"},
        {1, "1 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {99 * 1024 + 1000, "100.0 KB"},  // rounds up below the 100 threshold: one decimal kept
        {150 * 1024, "150 KB"},
        {100LL * 1024 * 1024, "100 MB"},
        {3LL * 1024 * 1024 * 1024 / 2, "1.5 GB"},
        {5LL * 1024 * 1024 * 1024 * 1024 * 1024, "5120 TB"},
    };
    for (auto [bytes, text] : cases) {
        EXPECT_EQ(formatBytes(bytes), text) << bytes;
    }
}

TEST_F(DisplayFormatTest, FormatBytesInRussianUsesRussianUnitsAndAFullStop) {
    Lang::setCurrent("ru");
    EXPECT_EQ(formatBytes(0), "0 Б");
    EXPECT_EQ(formatBytes(1536), "1.5 КБ");
    EXPECT_EQ(formatBytes(2LL * 1024 * 1024 * 1024 * 1024), "2.0 ТБ");
    // A process locale with a decimal comma must not leak into the text.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        EXPECT_EQ(formatBytes(1536), "1.5 КБ");
        // LC_NUMERIC is process-wide too, so it must not stay set for later tests.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST_F(DisplayFormatTest, FormatDatePadsDayAndMonthNotYear) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-05", "05.03.2025"},
        {"2024-12-31T23:59:59Z", "31.12.2024"},  // UTC fields, no conversion to local time
#ifndef _WIN32  // the Windows C library has no local time before 1970
        {"0987-11-20", "20.11.987"},
#endif
    };
    for (auto [iso, text] : cases) {
        const std::optional<DateTime> date = DateTime::parse(iso);
        // Stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(date) << iso;
        EXPECT_EQ(formatDate(*date), text) << iso;
    }
}

TEST_F(DisplayFormatTest, ServerTitleFallsBackToTheWordServer) {
    Lang::setCurrent("ru");
    EXPECT_EQ(serverTitle(""), "Сервер");
    EXPECT_EQ(serverTitle("Frankfurt"), "Frankfurt");
    Lang::setCurrent("en");
    EXPECT_EQ(serverTitle(""), "Server");
}

}  // namespace
}  // namespace zelvan
