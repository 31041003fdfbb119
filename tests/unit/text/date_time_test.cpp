/*
 * Checks DateTime, which pairs an instant in microseconds since 1970 with a flag for UTC or local
 * time, in its conversions to and from ISO text, calendar fields and epoch seconds. Most tests
 * walk a table of cases and compare the instant, the flag or the text. Local results depend on the
 * TZ variable, so a test that relies on them holds a TimeZone object while it runs. TZ belongs to
 * the whole process, so tests that set it must not run side by side in threads of one process.
 * Cases that the Windows C library cannot represent are left out through kFullLocalTime.
 */
#include "text/date_time.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace zelvan {

// Failure messages show the value as text (found by argument-dependent lookup).
void PrintTo(const DateTime& value, std::ostream* os) {
    *os << value.toIso() << " (" << value.epochMicros() << ")";
}

namespace {

// Epoch values are in microseconds, so counts of seconds are multiplied by this, except where they
// go to fromEpochSeconds.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kHour = 3600 * kSecond;
// 2024-05-01T13:07:09Z and 2024-05-01T00:00:00Z.
constexpr std::int64_t kMay1At130709 = 1714568829 * kSecond;
constexpr std::int64_t kMay1Midnight = 1714521600 * kSecond;
// A fixed zone three hours east of UTC, and one with daylight saving time.
constexpr const char* kPlus3 = "ZLV-3";
// POSIX offsets count westward, hence the minus sign in the eastern zone above and the plain 5
// here. Summer time runs from the second Sunday in March to the first Sunday in November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

#ifdef _WIN32
// The Windows C library reads a fixed offset with an optional summer-time name from TZ but no
// rules, and has local time only from 1970 to 3000.
constexpr bool kFullLocalTime = false;
#else
constexpr bool kFullLocalTime = true;
#endif
// 3000-01-01T00:00:00Z: later local times are past the Windows C library's end.
constexpr std::int64_t kYear3000 = 32503680000 * kSecond;

// A null zone removes the variable. The C library caches the zone, so it must be told to read TZ
// again after each change.
void setTimeZoneVariable(const char* zone) {
#ifdef _WIN32
    // On Windows an empty value deletes the variable.
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
        ::setenv("TZ", zone, 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
#endif
}

// Sets TZ for one test and puts the previous value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The value is copied before TZ changes, since the pointer from getenv may refer to
        // storage that the next change overwrites or frees.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setTimeZoneVariable(zone);
    }
    // Runs even when a failed ASSERT leaves the test early, so the zone does not leak into later
    // tests.
    ~TimeZone() { setTimeZoneVariable(old_ ? old_->c_str() : nullptr); }
    // A copy would restore TZ a second time, possibly while another zone is meant to be in force.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Stays empty when TZ was not set, which makes the destructor remove the variable again.
    std::optional<std::string> old_;
};

// The flag goes to fromEpochMicros and decides both the zone of the written fields and whether a
// "Z" follows.
struct IsoCase {
    std::int64_t micros;
    bool utc;
    std::string iso;
};

// Instant -1 must round down to the last microsecond of 1969, not toward zero. Years outside four
// digits get a sign and six digits: 253402300800 seconds is the first instant of year 10000, and
// -62167219201 is one second before year 0.
TEST(DateTimeToIso, WritesMillisecondsMicrosecondsOnlyWhenSetAndZOnlyForUtc) {
    const TimeZone zone(kPlus3);
    const IsoCase cases[] = {
        {0, true, "1970-01-01T00:00:00.000Z"},
        {0, false, "1970-01-01T03:00:00.000"},
        {kMay1At130709 + 250'000, true, "2024-05-01T13:07:09.250Z"},
        {kMay1At130709 + 250'000, false, "2024-05-01T16:07:09.250"},
        {kMay1At130709 + 250'123, true, "2024-05-01T13:07:09.250123Z"},
        {kMay1At130709 + 7, true, "2024-05-01T13:07:09.000007Z"},
        {-1, true, "1969-12-31T23:59:59.999999Z"},
        {-62135596800 * kSecond, true, "0001-01-01T00:00:00.000Z"},
        {253402300799 * kSecond, true, "9999-12-31T23:59:59.000Z"},
        {253402300800 * kSecond, true, "+010000-01-01T00:00:00.000Z"},
        {-62167219201 * kSecond, true, "-000001-12-31T23:59:59.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::fromEpochMicros(c.micros, c.utc).toIso(), c.iso);
    }
}

TEST(DateTimeToIso, LocalTimeFollowsDaylightSavingTime) {
    if (!kFullLocalTime) {
        GTEST_SKIP() << "no summer-time rules in this C library's TZ";
    }
    const TimeZone zone(kNewYork);
    // 2024-07-01T16:00Z is summer time (UTC-4), 2024-01-15T17:00Z winter time (UTC-5).
    EXPECT_EQ(DateTime::fromEpochSeconds(1719849600).toIso(), "2024-07-01T12:00:00.000");
    EXPECT_EQ(DateTime::fromEpochSeconds(1705338000).toIso(), "2024-01-15T12:00:00.000");
    // Reading local text applies the offset in force on that date: noon in July is 16:00Z, noon in
    // January 17:00Z.
    EXPECT_EQ(DateTime::parse("2024-07-01T12:00:00")->epochMicros(), 1719849600 * kSecond);
    EXPECT_EQ(DateTime::parse("2024-01-15 12:00")->epochMicros(), 1705338000 * kSecond);
}

struct ParseCase {
    std::string text;
    std::optional<std::int64_t> micros;  // absent: the text does not parse
    // Compared only when the text parses, so rejected cases leave it at its default, as do texts
    // without a zone.
    bool utc = false;
};

// An offset is subtracted to reach UTC: 13:07:09.5-05:30 lies five and a half hours after
// 13:07:09.5Z, and 23:30-01:00 on 1 May is 00:30Z on 2 May. Local "T13" is 10:00Z under kPlus3.
// Digits past the sixth are cut off, not rounded: .123456789 gives 123456 microseconds. 2000 is a
// leap year and 1900 is not, because a century year must be divisible by 400.
TEST(DateTimeParse, ReadsDatesTimesFractionsAndZones) {
    const TimeZone zone(kPlus3);
    const ParseCase cases[] = {
        // Without a zone the fields are local time (here UTC+3).
        {"2024-05-01", kMay1Midnight - 3 * kHour},
        {"2024-05-01T13:07:09", kMay1At130709 - 3 * kHour},
        {"2024-05-01 13:07:09.25", kMay1At130709 - 3 * kHour + 250'000},
        {"2024-05-01t13:07", kMay1At130709 - 3 * kHour - 9 * kSecond},
        {"2024-05-01T13", kMay1Midnight + 10 * kHour},
        // A zone gives that instant, held in UTC.
        {"2024-05-01T13:07:09Z", kMay1At130709, true},
        {"2024-05-01T13:07:09z", kMay1At130709, true},
        {"2024-05-01T13:07:09.1Z", kMay1At130709 + 100'000, true},
        {"2024-05-01T13:07:09,5Z", kMay1At130709 + 500'000, true},
        {"2024-05-01T13:07:09.123456789Z", kMay1At130709 + 123'456, true},
        {"2024-05-01T13:07:09.000001Z", kMay1At130709 + 1, true},
        {"2024-05-01T13:07:09+03:00", kMay1At130709 - 3 * kHour, true},
        {"2024-05-01T13:07:09+0300", kMay1At130709 - 3 * kHour, true},
        {"2024-05-01T13:07:09-05", kMay1At130709 + 5 * kHour, true},
        {"2024-05-01T13:07:09.5-05:30", kMay1At130709 + 5 * kHour + 1800 * kSecond + 500'000, true},
        {"2024-05-01T23:30:00-01:00", 1714609800 * kSecond, true},
        {"2024-02-29T00:00:00Z", 1709164800 * kSecond, true},
        {"2000-02-29T00:00:00Z", 951782400 * kSecond, true},
        {"+010000-01-01T00:00:00Z", 253402300800 * kSecond, true},
        // Malformed or out-of-range fields.
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"2024-05", std::nullopt},
        {"2024-5-01", std::nullopt},
        {"24-05-01", std::nullopt},
        {"20240501", std::nullopt},
        {"12024-05-01", std::nullopt},
        {"+2024-05-01", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2024-05-00", std::nullopt},
        {"2024-05-01T24:00:00", std::nullopt},
        {"2024-05-01T12:60", std::nullopt},
        {"2024-05-01T12:00:60", std::nullopt},
        {"2024-05-01T1:00", std::nullopt},
        {"2024-05-01T12:00:00.", std::nullopt},
        {"2024-05-01T12:00:00.5.5", std::nullopt},
        {"2024-05-01T12:00:00+24:00", std::nullopt},
        {"2024-05-01T12:00:00+03:60", std::nullopt},
        {"2024-05-01T12:00:00+3", std::nullopt},
        {"2024-05-01T12:00:00+03:", std::nullopt},
        {"2024-05-01T12:00:00ZZ", std::nullopt},
        {"2024-05-01T12:00:00 ", std::nullopt},
        {" 2024-05-01", std::nullopt},
        {"2024-05-01Z", std::nullopt},
        {"2024-05-01X12:00", std::nullopt},
        {"+999999-01-01T00:00:00Z", std::nullopt},  // beyond 64-bit microseconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = DateTime::parse(c.text);
        // ASSERT ends the test on a mismatch, so once parsed holds a value, c.micros is known to
        // hold one too and can be dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.micros.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->epochMicros(), *c.micros);
            EXPECT_EQ(parsed->isUtc(), c.utc);
        }
    }
}

TEST(DateTimeParse, ReadsBackWhatToIsoWrote) {
    // The ends of the range fall in the years 294247 and -290308. Local fields there can lie
    // outside the range when taken as UTC: kMax under kPlus3 reads three hours past it, and kMin
    // under kNewYork five hours before it. Parsing must therefore apply the offset before it
    // decides that a value does not fit.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t instants[] = {
        0,
        -1,
        kMay1At130709 + 250'000,
        kMay1At130709 + 999'999,
        1'000 * kSecond + 1,
        -86'400'000 * kSecond + 42,  // in the year 1967
        253402300800 * kSecond,      // year 10000
        kMax,
        kMin,
    };
    // With "UTC0" local and UTC fields are the same, so only the "Z" tells the two kinds of value
    // apart.
    for (const char* tz : {kPlus3, kNewYork, "UTC0"}) {
        // Comparing pointers is enough here, because the list holds the constant itself.
        if (!kFullLocalTime && tz == kNewYork) {
            continue;
        }
        const TimeZone zone(tz);
        for (const std::int64_t micros : instants) {
            for (const bool utc : {true, false}) {
                // Only local values are skipped. UTC values are checked over the whole range on
                // every platform.
                if (!kFullLocalTime && !utc && (micros < 0 || micros > kYear3000)) {
                    continue;
                }
                const DateTime value = DateTime::fromEpochMicros(micros, utc);
                SCOPED_TRACE(std::string(tz) + " " + value.toIso());
                // An empty optional is unequal to any value, so text that fails to parse is
                // reported as a failure. Equality also covers the zone flag, so a lost or added
                // "Z" is caught.
                EXPECT_EQ(DateTime::parse(value.toIso()), value);
            }
        }
    }
}

// The microsecond field holds only what remains after the milliseconds: 250'123 splits into 250
// and 123. In the last check, month 13 of 2023 becomes January 2024, and its day 32 becomes 1
// February.
TEST(DateTimeFields, AreInTheValuesOwnZone) {
    const TimeZone zone(kPlus3);
    const DateTime utc = DateTime::fromEpochMicros(kMay1At130709 + 250'123, true);
    const DateTime::Fields u = utc.fields();
    EXPECT_EQ((std::array{u.year, u.month, u.day, u.hour, u.minute, u.second, u.millisecond,
                          u.microsecond}),
              (std::array{2024, 5, 1, 13, 7, 9, 250, 123}));
    // Instant -1 lies before 1970, where the Windows C library has no local time.
    if (kFullLocalTime) {
        const DateTime::Fields l = DateTime::fromEpochMicros(-1, false).fields();
        EXPECT_EQ((std::array{l.year, l.month, l.day, l.hour, l.minute, l.second, l.millisecond,
                              l.microsecond}),
                  (std::array{1970, 1, 1, 2, 59, 59, 999, 999}));
    }
    EXPECT_EQ(DateTime::fromFields(u, true), utc);
    // The same clock reading taken as local time is an earlier instant east of UTC: 13:07:09 at
    // UTC+3 is 10:07:09Z.
    EXPECT_EQ(DateTime::fromFields(u, false).epochMicros(), utc.epochMicros() - 3 * kHour);
    // Fields past their range roll over, as the C library does for local time.
    EXPECT_EQ(DateTime::fromFields({2023, 13, 32, 0, 0, 0, 0, 0}, true).toIso(),
              "2024-02-01T00:00:00.000Z");
}

TEST(DateTimeFactories, EpochSecondsAreLocalAndSaturate) {
    const TimeZone zone(kPlus3);
    EXPECT_EQ(DateTime::fromEpochSeconds(1714568829),
              DateTime::fromEpochMicros(kMay1At130709, false));
    EXPECT_FALSE(DateTime::fromEpochSeconds(1).isUtc());
    // Seconds too large for microseconds stay at the end of the range instead of wrapping.
    const DateTime huge = DateTime::fromEpochSeconds(std::numeric_limits<std::int64_t>::max());
    // The largest count of seconds times 1'000'000 overflows 64 bits. Wrapping could turn a far
    // future time into a past one, so the result is held at the limit, and likewise at the lower
    // end.
    EXPECT_EQ(huge.epochMicros(), std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(huge, DateTime::fromEpochSeconds(253402300800));
    EXPECT_EQ(DateTime::fromEpochSeconds(std::numeric_limits<std::int64_t>::min()).epochMicros(),
              std::numeric_limits<std::int64_t>::min());
}

TEST(DateTimeFactories, NowIsLocalAndCurrent) {
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Clock readings on both sides bracket the value. Equal readings are allowed, since all three
    // may fall in the same microsecond. The check relies on the system clock not being set back in
    // between.
    const std::int64_t before = micros();
    const DateTime now = DateTime::now();
    const std::int64_t after = micros();
    EXPECT_FALSE(now.isUtc());
    EXPECT_GE(now.epochMicros(), before);
    EXPECT_LE(now.epochMicros(), after);
}

// Code that sorts or looks for duplicates through <=> sees these two values as the same, while ==
// keeps them apart. No zone is set, because the comparisons use only the instant and the flag.
TEST(DateTimeCompare, OrdersByInstantButEqualityNeedsTheSameZoneFlag) {
    const DateTime localValue = DateTime::fromEpochMicros(100, false);
    const DateTime utcValue = DateTime::fromEpochMicros(100, true);
    EXPECT_NE(localValue, utcValue);
    EXPECT_EQ(localValue <=> utcValue, std::strong_ordering::equal);
    EXPECT_LT(DateTime::fromEpochMicros(99, true), localValue);
    EXPECT_GT(DateTime::fromEpochMicros(101, false), utcValue);
}

}  // namespace
}  // namespace zelvan
