/*
 * Converts between address text and bytes in network order. parse takes text without a colon as
 * IPv4 and the rest as IPv6, where each side of "::" is read separately and the gap is filled with
 * zero groups. text() writes one fixed form, so different spellings of the same IPv6 address come
 * out equal.
 */
#include "core/firewall/ip_address.h"

#include <algorithm>
#include <vector>

#include "text/uri.h"

namespace zelvan {
namespace {

std::optional<std::array<std::uint8_t, 4>> parseQuad(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        // At most three digits are taken, so value stays below 1000; a fourth digit then fails the
        // check for a dot or for the end of the text.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // A leading zero is refused because some readers take "010" as octal 8; a lone "0" is
        // accepted.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        bytes[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return bytes;
}

// The 16-bit groups of one side of "::"; a dotted quad may end the last side.
std::optional<std::vector<std::uint16_t>> parseGroups(std::string_view text, bool quadAllowed) {
    std::vector<std::uint16_t> groups;
    // An empty side is valid: "::1" has no groups before the gap, and "::" has none on either
    // side.
    if (text.empty()) {
        return groups;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = std::min(text.find(':', pos), text.size());
        const std::string_view piece = text.substr(pos, end - pos);
        if (end == text.size() && quadAllowed && piece.find('.') != std::string_view::npos) {
            const auto quad = parseQuad(piece);
            if (!quad) {
                return std::nullopt;
            }
            groups.push_back(static_cast<std::uint16_t>((*quad)[0] << 8 | (*quad)[1]));
            groups.push_back(static_cast<std::uint16_t>((*quad)[2] << 8 | (*quad)[3]));
            return groups;
        }
        // The empty piece catches a stray single colon, as in "1:" or ":1"; four hex digits are
        // the most that fit 16 bits.
        if (piece.empty() || piece.size() > 4) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (char c : piece) {
            const int digit = uri::hexValue(c);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value << 4 | static_cast<unsigned>(digit);
        }
        groups.push_back(static_cast<std::uint16_t>(value));
        if (end == text.size()) {
            return groups;
        }
        pos = end + 1;
    }
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    IpAddress address;
    if (text.find(':') == std::string_view::npos) {
        const auto quad = parseQuad(text);
        if (!quad) {
            return std::nullopt;
        }
        address.family_ = Family::V4;
        std::copy(quad->begin(), quad->end(), address.bytes_.begin());
        return address;
    }
    // The longest form is six full groups and a full quad: 6 × 5 + 15 = 45 characters.
    if (text.size() > 45) {
        return std::nullopt;
    }
    const std::size_t gap = text.find("::");
    std::vector<std::uint16_t> groups;
    if (gap == std::string_view::npos) {
        auto all = parseGroups(text, true);
        if (!all || all->size() != 8) {
            return std::nullopt;
        }
        groups = std::move(*all);
    } else {
        // Starting one character after the gap also catches ":::", where the two pairs overlap.
        if (text.find("::", gap + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        // A quad may only end the address, so it is refused before the gap.
        auto head = parseGroups(text.substr(0, gap), false);
        auto tail = parseGroups(text.substr(gap + 2), true);
        // "::" stands for one group at least.
        if (!head || !tail || head->size() + tail->size() > 7) {
            return std::nullopt;
        }
        groups = std::move(*head);
        // For "2001:db8::1" the head has 2 groups and the tail 1: the head grows to 7 with five
        // zeros, then the tail makes 8.
        groups.resize(8 - tail->size(), 0);
        groups.insert(groups.end(), tail->begin(), tail->end());
    }
    address.family_ = Family::V6;
    for (std::size_t i = 0; i < 8; ++i) {
        address.bytes_[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        address.bytes_[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xff);
    }
    return address;
}

// IPv6 is written with all eight groups and no "::", so "::1" gives "0:0:0:0:0:0:0:1".
std::string IpAddress::text() const {
    std::string out;
    if (family_ == Family::V4) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                out += '.';
            }
            out += std::to_string(bytes_[i]);
        }
        return out;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i > 0) {
            out += ':';
        }
        const unsigned group = static_cast<unsigned>(bytes_[2 * i] << 8 | bytes_[2 * i + 1]);
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = group >> shift & 0xf;
            // Leading zeros are skipped, but the last digit is written regardless: 0x0db8 gives
            // "db8" and 0 gives "0".
            if (digit != 0 || started || shift == 0) {
                out += kHex[digit];
                started = true;
            }
        }
    }
    return out;
}

}  // namespace zelvan
