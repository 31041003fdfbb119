#pragma once
// What the connection needs of the firewall's block ("Block traffic outside the VPN"): put it in
// place for a server, take it away, and tell whether one is left from before. The system's is
// the platform's firewall; tests give their own.

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/firewall/lockdown_request.h"
#include "models/server_item.h"

namespace zelvan {

struct LockdownControl {
    // Carries out a request; why it failed, nullopt when done.
    std::function<QCoro::Task<std::optional<std::string>>(LockdownRequest)> apply;
    // Whether a block of ours is in place; nullopt when that cannot be told.
    std::function<QCoro::Task<std::optional<bool>>()> inPlace;

    static LockdownControl system();
    bool available() const { return apply && inPlace; }
};

// The addresses the core may reach for `server`: its address when it is one, else what the
// system's resolver answers for its name now (before the block stops lookups). Empty when
// there is none.
QCoro::Task<std::vector<IpAddress>> serverAddresses(ServerItem server);

}  // namespace zelvan
