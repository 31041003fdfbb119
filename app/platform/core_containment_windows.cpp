#include "platform/core_containment.h"
#include "platform/win_job.h"

namespace zelvan {

// The job object does all the work; nothing has to happen inside the child.
void CoreContainment::prepare(QProcess&) {}

bool CoreContainment::attach(qint64 pid) {
    return WinJob::attach(static_cast<std::uint32_t>(pid));
}

}  // namespace zelvan
