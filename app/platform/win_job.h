#pragma once
// One job object for the whole application, set to end every process in it when its last handle
// closes. The application never closes it, so the system does when the application ends, however
// it ends, and every core in the job ends with it. Windows only.

#include <cstdint>

namespace zelvan {

class WinJob {
public:
    // Puts the process into the job. False on any failure; never throws.
    static bool attach(std::uint32_t pid);

private:
    // The job handle, created on first use; null when it could not be made (tried again later).
    static void* _ensureJob();
};

}  // namespace zelvan
