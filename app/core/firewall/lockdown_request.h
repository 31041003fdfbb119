#pragma once
// The one request the firewall helper takes: block on (with the servers the core may reach and
// whether the LAN is allowed), block off, or whether a block is in place. Its text form is a few
// fixed lines, read strictly: anything unknown, repeated, out of order or too long refuses the
// whole request.
//
//   zelvan-firewall 1
//   block on|off|status
//   allow-lan yes|no          (block on only)
//   server <IP address>       (block on only; 1 to kMaxServers lines)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/firewall/ip_address.h"

namespace zelvan {

struct LockdownRead;

struct LockdownRequest {
    enum class Action { On, Off, Status };

    static constexpr std::size_t kMaxServers = 16;
    static constexpr std::size_t kMaxText = 2048;

    Action action = Action::Off;
    bool allowLan = false;
    std::vector<IpAddress> servers;

    // The request, or why it is refused (quoting the offending line).
    static LockdownRead read(std::string_view text);
    std::string text() const;

    bool operator==(const LockdownRequest&) const = default;
};

struct LockdownRead {
    std::optional<LockdownRequest> request;
    std::string error;
};

}  // namespace zelvan
