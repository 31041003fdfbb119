#pragma once
// One job object for the whole application, set to end every process in it when its last handle
// closes. The application never closes it, so the system does when the application ends, however
// it ends, and every core in the job ends with it. Windows only.

#include <cstdint>
#include <memory>

struct _STARTUPINFOW;  // STARTUPINFOW without <windows.h> in the including file

namespace zelvan {

class WinJob {
public:
    // Puts the process into the job. False on any failure; never throws.
    static bool attach(std::uint32_t pid);

    // Startup information for CreateProcessW that puts the new process into the job as it is
    // created, before it runs: a child it starts at once is contained too, which attach() after
    // the start cannot promise. One object per process start, alive until CreateProcessW returns.
    class CreationInJob {
    public:
        // The creation flag that extended startup information needs.
        static constexpr unsigned long kCreationFlag = 0x00080000;  // EXTENDED_STARTUPINFO_PRESENT

        CreationInJob();
        ~CreationInJob();
        CreationInJob(const CreationInJob&) = delete;
        CreationInJob& operator=(const CreationInJob&) = delete;

        // `base` with the job added, to pass to CreateProcessW together with kCreationFlag; null
        // when the job or the attribute cannot be made (the system predates Windows 10, say).
        _STARTUPINFOW* extend(const _STARTUPINFOW& base);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

private:
    // The job handle, created on first use; null when it could not be made (tried again later).
    static void* ensureJob();
};

}  // namespace zelvan
