#pragma once
// An IP address read strictly from its text: what the firewall admits is only ever written
// back from the parsed bytes, never from the text it came in.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

class IpAddress {
public:
    enum class Family { V4, V6 };

    // A dotted quad (four decimal parts of 0–255, no leading zeros) or an IPv6 address (hex
    // groups, one "::", an embedded dotted quad at the end); nothing else: no zone, no prefix,
    // no brackets, no spaces.
    static std::optional<IpAddress> parse(std::string_view text);

    Family family() const { return family_; }
    // The dotted quad, or eight hex groups without leading zeros ("2001:db8:0:0:0:0:0:1").
    std::string text() const;

    bool operator==(const IpAddress&) const = default;

private:
    Family family_ = Family::V4;
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace zelvan
