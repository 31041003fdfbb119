#pragma once
// The firewall tests' request: block everything but `servers`, and the LAN when allowed.

#include <vector>

#include "core/firewall/lockdown_request.h"

namespace zelvan::testing {

inline LockdownRequest blockOn(bool allowLan, const std::vector<const char*>& servers) {
    LockdownRequest request;
    request.action = LockdownRequest::Action::On;
    request.allowLan = allowLan;
    for (const char* server : servers) {
        request.servers.push_back(*IpAddress::parse(server));
    }
    return request;
}

}  // namespace zelvan::testing
