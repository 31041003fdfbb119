#include "core/lang.h"
#include "platform/firewall.h"

namespace zelvan {

// The filters of Windows' own firewall platform are not set by this build yet: a block asked
// for fails (so no connection starts believing it is protected) and none is ever found.
QCoro::Task<std::optional<std::string>> applyLockdown(LockdownRequest request) {
    if (request.action == LockdownRequest::Action::Off) {
        co_return std::nullopt;
    }
    co_return tr("Блокировка трафика вне VPN пока недоступна в Windows",
                 "Blocking traffic outside the VPN is not available on Windows yet");
}

QCoro::Task<std::optional<bool>> lockdownInPlace() {
    co_return false;
}

}  // namespace zelvan
