/*
 * Builds short display strings; byte units and the fallback name follow the interface language,
 * while the date has one fixed form.
 */
#include "core/describe/display_format.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "core/lang.h"

namespace zelvan {

std::string formatBytes(std::int64_t bytes) {
    static constexpr std::array<const char*, 5> kEnglish = {"B", "KB", "MB", "GB", "TB"};
    static constexpr std::array<const char*, 5> kRussian = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    // Every language code other than "en" gets the Russian units.
    const auto& units = Lang::code() == "en" ? kEnglish : kRussian;
    if (bytes <= 0) {
        return std::string("0 ") + units[0];
    }
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 1536 is divided once and becomes 1.5 KB. The index stops at TB, so larger counts just grow
    // in number, as in 2048 TB.
    while (value >= 1024 && unit < units.size() - 1) {
        value /= 1024;
        ++unit;
    }
    // Whole bytes and values from 100 up go without a decimal: 153600 gives "150 KB".
    const int decimals = value >= 100 || unit == 0 ? 0 : 1;
    // to_chars, unlike printf, ignores the process locale: the separator stays a full stop.
    std::array<char, 64> buffer{};
    // The largest count comes to 8388608 TB, so the buffer is always long enough.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr) + " " + units[unit];
}

std::string formatDate(const DateTime& date) {
    const DateTime::Fields fields = date.fields();
    std::array<char, 32> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%02d.%02d.%d", fields.day,
                                     fields.month, fields.year);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string serverTitle(std::string_view name) {
    return name.empty() ? tr("Сервер", "Server") : std::string(name);
}

}  // namespace zelvan
