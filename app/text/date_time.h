#pragma once
// A point in time with a flag telling whether it is held in UTC or in local time, written as
// ISO-8601 extended text (2024-05-01T13:07:09.250, "Z" only for UTC values).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

class DateTime {
public:
    struct Fields {
        int year, month, day, hour, minute, second, millisecond, microsecond;
    };

    static DateTime now();  // local
    // Local; seconds beyond the microsecond range stay at its nearest end.
    static DateTime fromEpochSeconds(std::int64_t seconds);
    static DateTime fromEpochMicros(std::int64_t micros, bool utc);
    // Local or UTC fields to a point in time (local fields through the system's time zone).
    static DateTime fromFields(const Fields& fields, bool utc);

    // ISO-8601 date, or date and time after "T" or a space, with an optional fraction and an
    // optional "Z" or numeric offset (either makes the result UTC). Absent when it does not parse
    // or a field is out of range. Years beyond 0000..9999 take a sign and six digits.
    static std::optional<DateTime> parse(std::string_view text);

    std::int64_t epochMicros() const { return micros_; }
    bool isUtc() const { return utc_; }
    // Calendar fields in the value's own zone: UTC fields for UTC values, local ones otherwise.
    Fields fields() const;
    // 2024-05-01T13:07:09.250, microseconds only when non-zero, "Z" only for UTC values; years
    // beyond 0000..9999 as a sign and six digits (+010000-01-01T00:00:00.000Z), so parse reads
    // every value back.
    std::string toIso() const;

    bool operator==(const DateTime&) const = default;
    // Orders by the instant alone.
    std::strong_ordering operator<=>(const DateTime& other) const {
        return micros_ <=> other.micros_;
    }

private:
    DateTime(std::int64_t micros, bool utc) : micros_(micros), utc_(utc) {}
    std::int64_t micros_ = 0;
    bool utc_ = false;
};

}  // namespace zelvan
