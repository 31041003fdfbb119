/*
 * Converts between microseconds since 1970 and calendar fields, and reads and writes those fields
 * as ISO-8601 text. On the way in, parseIso yields checked fields, utcMicros or localMicros turns
 * fields into whole seconds, and combineMicros scales them under overflow checks. On the way out,
 * fields splits the count with floored division and toIso prints the parts. Parsing reports
 * failure as an empty optional, while fromFields and fromEpochSeconds clamp to an end of the
 * range.
 */
#include "text/date_time.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace zelvan {
namespace {

using Int = std::int64_t;
constexpr Int kMicrosPerSecond = 1'000'000;
constexpr Int kMaxInt = std::numeric_limits<Int>::max();
constexpr Int kMinInt = std::numeric_limits<Int>::min();

// Rounds toward negative infinity where the built-in division truncates toward zero, so times
// before 1970 fall into the right second and day: floorDiv(-1, 86400) is -1, not 0.
Int floorDiv(Int a, Int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
// The remainder that pairs with floorDiv. For a positive b it lies in 0..b-1: floorMod(-1, 86400)
// is 86399, the last second of the previous day.
Int floorMod(Int a, Int b) {
    const Int r = a % b;
    return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

std::optional<Int> checkedAdd(Int a, Int b) {
    // The limit is compared before adding because signed overflow is undefined behaviour and
    // cannot be detected afterwards.
    if ((b > 0 && a > kMaxInt - b) || (b < 0 && a < kMinInt - b)) {
        return std::nullopt;
    }
    return a + b;
}

// a * b for a positive factor b.
std::optional<Int> checkedMul(Int a, Int b) {
    if (a > kMaxInt / b || a < kMinInt / b) {
        return std::nullopt;
    }
    return a * b;
}

Int saturatedSecondsToMicros(Int seconds) {
    if (seconds > kMaxInt / kMicrosPerSecond) {
        return kMaxInt;
    }
    if (seconds < kMinInt / kMicrosPerSecond) {
        return kMinInt;
    }
    return seconds * kMicrosPerSecond;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm). A month outside
// 1..12 rolls over into the neighbouring years, as mktime does.
Int daysFromCivil(Int y, Int m, Int d) {
    // Month 14 of 2023 becomes month 2 of 2024, and month 0 becomes December of the year before.
    y += floorDiv(m - 1, 12);
    m = floorMod(m - 1, 12) + 1;
    // Years run from March here, which puts the leap day at the very end, where it cannot shift
    // the month offsets below.
    y -= m <= 2 ? 1 : 0;
    const Int era = floorDiv(y, 400);
    const Int yoe = y - era * 400;
    // Zero-based day of the March year: 1 March gives 0, 29 February gives 337 + 28 = 365. The day
    // is simply added, so one past the month's end runs on into the next month.
    const Int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const Int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the sum before the subtraction is 4 * 146097 + 135080 = 719468, which makes
    // that date day 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    Int year, month, day;
};

// The inverse of daysFromCivil, again on March years: day -1 gives era 4, year 369 of it and day
// 305, which is 1969-12-31.
Civil civilFromDays(Int z) {
    z += 719468;
    const Int era = floorDiv(z, 146097);
    const Int doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term keeps the final day of an era,
    // 146096, in year 399 instead of 400.
    const Int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const Int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const Int mp = (5 * doy + 2) / 153;
    const Int day = doy - (153 * mp + 2) / 5 + 1;
    const Int month = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(Int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(Int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

Int subSecondMicros(const DateTime::Fields& f) {
    return Int{f.millisecond} * 1000 + f.microsecond;
}

// seconds * 10^6 + sub, checked. The earliest representable instants need the sub-second part
// folded in first, since their whole seconds alone scale past the range.
std::optional<Int> combineMicros(Int seconds, Int sub) {
    // The smallest count splits into -9223372036855 s and 224192 us, and scaling those seconds
    // would overflow. Shifted to -9223372036854 s and -775808 us, the sum is the same and every
    // step fits.
    if (seconds < 0 && sub > 0) {
        seconds += 1;
        sub -= kMicrosPerSecond;
    }
    const auto micros = checkedMul(seconds, kMicrosPerSecond);
    return micros ? checkedAdd(*micros, sub) : std::nullopt;
}

// Fields are not range-checked here: the sum is linear, so hour 25 lands at 01:00 of the next day.
std::optional<Int> utcMicros(const DateTime::Fields& f) {
    const Int days = daysFromCivil(f.year, f.month, f.day);
    // Seconds stay far inside the range for any int year; only microseconds can overflow.
    const Int seconds = days * 86400 + Int{f.hour} * 3600 + Int{f.minute} * 60 + f.second;
    return combineMicros(seconds, subSecondMicros(f));
}

std::optional<Int> localMicros(const DateTime::Fields& f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;  // let the zone rules decide
    // A result of -1 is also the valid instant one second before 1970, so it counts as failure
    // only together with errno, which has to be cleared beforehand.
    errno = 0;
    const std::time_t t = std::mktime(&tm);
    if (t == -1 && errno != 0) {
        return std::nullopt;
    }
    return combineMicros(static_cast<Int>(t), subSecondMicros(f));
}

// The two platform calls differ in argument order and in how they signal success. On false, fields
// falls back to the UTC arithmetic.
bool toLocalTm(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// A small cursor over the text for the ISO-8601 reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // The '\0' at the end is not a digit, so digits and fractionMicros stop there and can index
    // text_ without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool accept(char c) {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool acceptAny(std::string_view chars) {
        if (!atEnd() && chars.find(peek()) != std::string_view::npos) {
            ++pos_;
            return true;
        }
        return false;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // Exactly `count` digits.
    std::optional<int> digits(int count) {
        // On failure the digits read so far stay consumed; parseIso gives up at that point, so
        // nothing has to rewind.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigit(peek())) {
                return std::nullopt;
            }
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }
    // One or more digits read as a fraction of a second in microseconds; digits beyond the
    // sixth are dropped.
    std::optional<int> fractionMicros() {
        if (!isDigit(peek())) {
            return std::nullopt;
        }
        int value = 0;
        int scale = 100'000;
        while (isDigit(peek())) {
            value += (text_[pos_++] - '0') * scale;
            // After the sixth digit the scale reaches 0 and further digits add nothing. "25" gives
            // 200000 + 50000.
            scale /= 10;
        }
        return value;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Parsed {
    DateTime::Fields fields;
    std::optional<Int> offsetSeconds;  // present when a zone was written
};

// Rejects out-of-range fields instead of rolling them over. It converts nothing: parse chooses UTC
// or local time by whether offsetSeconds is set.
std::optional<Parsed> parseIso(std::string_view text) {
    Reader in(text);
    Parsed p{{0, 1, 1, 0, 0, 0, 0, 0}, std::nullopt};
    DateTime::Fields& f = p.fields;

    // Years beyond four digits need a sign and exactly six digits (ISO expanded form).
    std::optional<int> year;
    if (in.peek() == '+' || in.peek() == '-') {
        const bool negative = in.peek() == '-';
        in.accept(in.peek());
        year = in.digits(6);
        if (year && negative) {
            year = -*year;
        }
    } else {
        year = in.digits(4);
    }
    if (!year || !in.accept('-')) {
        return std::nullopt;
    }
    const auto month = in.digits(2);
    if (!month || !in.accept('-')) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day) {
        return std::nullopt;
    }
    f.year = *year;
    f.month = *month;
    f.day = *day;
    // The month tests must come first, since daysInMonth uses the month as a table index.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month)) {
        return std::nullopt;
    }
    if (in.atEnd()) {
        return p;
    }

    if (!in.acceptAny("Tt ")) {
        return std::nullopt;
    }
    const auto hour = in.digits(2);
    if (!hour || *hour > 23) {
        return std::nullopt;
    }
    f.hour = *hour;
    // Minutes, seconds and fraction are nested, so each needs the one before it; "13" and "13:07"
    // are complete times.
    if (in.accept(':')) {
        const auto minute = in.digits(2);
        if (!minute || *minute > 59) {
            return std::nullopt;
        }
        f.minute = *minute;
        if (in.accept(':')) {
            const auto second = in.digits(2);
            if (!second || *second > 59) {
                return std::nullopt;
            }
            f.second = *second;
            if (in.acceptAny(".,")) {
                const auto micros = in.fractionMicros();
                if (!micros) {
                    return std::nullopt;
                }
                f.millisecond = *micros / 1000;
                f.microsecond = *micros % 1000;
            }
        }
    }

    if (in.acceptAny("Zz")) {
        p.offsetSeconds = 0;
    } else if (in.peek() == '+' || in.peek() == '-') {
        const Int sign = in.peek() == '-' ? -1 : 1;
        in.accept(in.peek());
        const auto offsetHours = in.digits(2);
        if (!offsetHours || *offsetHours > 23) {
            return std::nullopt;
        }
        int offsetMinutes = 0;
        // Colon and minutes are optional: +02, +0230 and +02:30 all pass.
        if (!in.atEnd()) {
            in.accept(':');
            const auto minutes = in.digits(2);
            if (!minutes || *minutes > 59) {
                return std::nullopt;
            }
            offsetMinutes = *minutes;
        }
        p.offsetSeconds = sign * (Int{*offsetHours} * 3600 + Int{offsetMinutes} * 60);
    }
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return p;
}

}  // namespace

DateTime DateTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::microseconds>(since).count(), false};
}

DateTime DateTime::fromEpochSeconds(std::int64_t seconds) {
    return {saturatedSecondsToMicros(seconds), false};
}

DateTime DateTime::fromEpochMicros(std::int64_t micros, bool utc) {
    return {micros, utc};
}

DateTime DateTime::fromFields(const Fields& fields, bool utc) {
    auto micros = utc ? utcMicros(fields) : localMicros(fields);
    if (!micros) {
        // Only fields far outside any calendar in use get here; keep the nearest end.
        micros = fields.year < 1970 ? kMinInt : kMaxInt;
    }
    return {*micros, utc};
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
    const auto parsed = parseIso(text);
    if (!parsed) {
        return std::nullopt;
    }
    if (!parsed->offsetSeconds) {
        const auto micros = localMicros(parsed->fields);
        return micros ? std::optional(DateTime(*micros, false)) : std::nullopt;
    }
    const auto micros = utcMicros(parsed->fields);
    if (!micros) {
        return std::nullopt;
    }
    // The offset says how far the written clock is ahead of UTC, so it is subtracted: 13:00+02:00
    // is 11:00Z. Near the ends of the range this step can overflow on its own.
    const auto instant = checkedAdd(*micros, -*parsed->offsetSeconds * kMicrosPerSecond);
    return instant ? std::optional(DateTime(*instant, true)) : std::nullopt;
}

DateTime::Fields DateTime::fields() const {
    // Flooring keeps the sub-second part non-negative: -1 us splits into second -1 and 999999 us.
    const Int seconds = floorDiv(micros_, kMicrosPerSecond);
    const Int subSecond = floorMod(micros_, kMicrosPerSecond);
    const int millisecond = static_cast<int>(subSecond / 1000);
    const int microsecond = static_cast<int>(subSecond % 1000);
    std::tm tm{};
    if (!utc_ && toLocalTm(static_cast<std::time_t>(seconds), tm)) {
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,  tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     millisecond, microsecond};
    }
    const Civil date = civilFromDays(floorDiv(seconds, 86400));
    const Int secondOfDay = floorMod(seconds, 86400);
    return {static_cast<int>(date.year),
            static_cast<int>(date.month),
            static_cast<int>(date.day),
            static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60),
            millisecond,
            microsecond};
}

std::string DateTime::toIso() const {
    const Fields f = fields();
    char buffer[64];
    int n = 0;
    if (f.year >= 0 && f.year <= 9999) {
        n = std::snprintf(buffer, sizeof buffer, "%04d", f.year);
    } else {
        // The sign is printed apart from the digits because %06d would count a minus toward the
        // width.
        n = std::snprintf(buffer, sizeof buffer, "%c%06d", f.year < 0 ? '-' : '+',
                          f.year < 0 ? -f.year : f.year);
    }
    std::string out(buffer, static_cast<std::size_t>(n));
    n = std::snprintf(buffer, sizeof buffer, "-%02d-%02dT%02d:%02d:%02d.%03d", f.month, f.day,
                      f.hour, f.minute, f.second, f.millisecond);
    out.append(buffer, static_cast<std::size_t>(n));
    // These digits directly follow the milliseconds, so 250 ms and 5 us read .250005, a single
    // fraction for parse.
    if (f.microsecond != 0) {
        n = std::snprintf(buffer, sizeof buffer, "%03d", f.microsecond);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    if (utc_) {
        out.push_back('Z');
    }
    return out;
}

}  // namespace zelvan
