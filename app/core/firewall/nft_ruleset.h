#pragma once
// The nftables script that puts a lockdown in place or takes it away, for `nft -f -`. Our rules
// live in one table of their own, replaced whole in one transaction, so a block is never half
// applied and nothing of other programs' rules is touched.

#include <string>
#include <string_view>

#include "core/firewall/lockdown_request.h"

namespace zelvan {

inline constexpr std::string_view kNftFamily = "inet";
inline constexpr std::string_view kNftTable = "zelvan";

// For Action::On: the table with its output and forward chains (everything else dropped); for
// Action::Off: the table removed (also when it is not there). Action::Status has no script.
std::string nftRuleset(const LockdownRequest& request);

}  // namespace zelvan
