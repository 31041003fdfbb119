#pragma once
// The lockdown's block, kept by the system's firewall outside this process so that it survives
// a crash of the program; set and removed through a helper that holds the right to change it.

#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "core/firewall/lockdown_request.h"

namespace zelvan {

// Carries out a block on or off. Returns why it failed (a user's text), nullopt when done.
QCoro::Task<std::optional<std::string>> applyLockdown(LockdownRequest request);

// Whether our block is in place; nullopt when that cannot be told (no helper, no right).
QCoro::Task<std::optional<bool>> lockdownInPlace();

}  // namespace zelvan
