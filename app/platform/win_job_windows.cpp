/*
 * Puts processes into one job object by two routes: attach() assigns a process that already runs,
 * and CreationInJob prepares an attribute list with which CreateProcessW does it at creation. Both
 * get the job from ensureJob(), which makes it on first need and keeps the handle for later calls.
 * A missing function or a failed system call comes back as false or null.
 */
#include <cstring>
#include <vector>

#include "platform/win_job.h"
#include "platform/windows_api_windows.h"

namespace zelvan {
namespace {

// The kernel32 functions are looked up by name when first needed, so a missing one makes
// containment fail quietly instead of keeping the application from loading.
using CreateJobObjectWFn = void*(WINAPI*)(void* security, const wchar_t* name);
using SetInformationJobObjectFn = std::int32_t(WINAPI*)(void* job, std::int32_t infoClass,
                                                        void* info, std::uint32_t length);
using LocalAllocFn = void*(WINAPI*)(std::uint32_t flags, std::uintptr_t bytes);
using LocalFreeFn = void*(WINAPI*)(void* memory);
using CloseHandleFn = std::int32_t(WINAPI*)(void* handle);
using AssignProcessToJobObjectFn = std::int32_t(WINAPI*)(void* job, void* process);
using OpenProcessFn = void*(WINAPI*)(std::uint32_t access, std::int32_t inherit, std::uint32_t pid);

struct Kernel32 {
    CreateJobObjectWFn createJobObjectW = nullptr;
    SetInformationJobObjectFn setInformationJobObject = nullptr;
    LocalAllocFn localAlloc = nullptr;
    LocalFreeFn localFree = nullptr;
    CloseHandleFn closeHandle = nullptr;
    AssignProcessToJobObjectFn assignProcessToJobObject = nullptr;
    OpenProcessFn openProcess = nullptr;

    // All or nothing: ensureJob() makes no job unless every entry was found, so code that holds a
    // job may call any entry unchecked.
    bool complete() const {
        return createJobObjectW && setInformationJobObject && localAlloc && localFree &&
               closeHandle && assignProcessToJobObject && openProcess;
    }
};

template <typename Fn>
Fn bind(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    // The step through void (*)() keeps GCC from warning about a cast between unlike function
    // types.
    return found == nullptr ? nullptr : reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
}

const Kernel32& kernel32() {
    // Looked up once and kept, even when incomplete. The module is not freed, because the pointers
    // lead into it.
    static const Kernel32 functions = [] {
        Kernel32 k;
        HMODULE module = LoadLibraryW(L"kernel32.dll");
        if (module == nullptr) {
            return k;
        }
        k.createJobObjectW = bind<CreateJobObjectWFn>(module, "CreateJobObjectW");
        k.setInformationJobObject =
            bind<SetInformationJobObjectFn>(module, "SetInformationJobObject");
        k.localAlloc = bind<LocalAllocFn>(module, "LocalAlloc");
        k.localFree = bind<LocalFreeFn>(module, "LocalFree");
        k.closeHandle = bind<CloseHandleFn>(module, "CloseHandle");
        k.assignProcessToJobObject =
            bind<AssignProcessToJobObjectFn>(module, "AssignProcessToJobObject");
        k.openProcess = bind<OpenProcessFn>(module, "OpenProcess");
        return k;
    }();
    return functions;
}

// JOBOBJECT_EXTENDED_LIMIT_INFORMATION of 64-bit Windows, written by hand: all zero except the
// limit flags of its basic part.
constexpr std::uint32_t kLimitInfoSize = 144;
// Two 8-byte time limits come before the flags, hence 16.
constexpr std::size_t kLimitFlagsOffset = 16;
constexpr std::uint32_t kKillOnJobClose = 0x2000;
constexpr std::int32_t kExtendedLimitInformation = 9;
constexpr std::uint32_t kFixedZeroedMemory = 0x40;
// The two rights that AssignProcessToJobObject needs on the process handle.
constexpr std::uint32_t kTerminateAndSetQuota = 0x0101;

// Never closed: the system closes it when the application ends, which ends every core.
void* jobHandle = nullptr;

}  // namespace

void* WinJob::ensureJob() {
    if (jobHandle != nullptr) {
        return jobHandle;
    }
    const Kernel32& k = kernel32();
    if (!k.complete()) {
        return nullptr;
    }
    // Null security makes the handle non-inheritable: a child holding a copy would keep the job
    // open after the application ends.
    void* job = k.createJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    void* info = k.localAlloc(kFixedZeroedMemory, kLimitInfoSize);
    if (info == nullptr) {
        // The half-made job must not linger; the next attach starts over.
        k.closeHandle(job);
        return nullptr;
    }
    // Fills bytes 16 to 19; the zeroes around them set no other limit.
    std::memcpy(static_cast<char*>(info) + kLimitFlagsOffset, &kKillOnJobClose,
                sizeof kKillOnJobClose);
    const std::int32_t ok =
        k.setInformationJobObject(job, kExtendedLimitInformation, info, kLimitInfoSize);
    k.localFree(info);
    if (ok == 0) {
        k.closeHandle(job);
        return nullptr;
    }
    // Stored only once the limit is in place, so a handle found on a later call belongs to a
    // finished job.
    jobHandle = job;
    return jobHandle;
}

bool WinJob::attach(std::uint32_t pid) {
    try {
        void* job = ensureJob();
        if (job == nullptr) {
            return false;
        }
        const Kernel32& k = kernel32();
        void* process = k.openProcess(kTerminateAndSetQuota, 0, pid);
        if (process == nullptr) {
            return false;
        }
        const std::int32_t assigned = k.assignProcessToJobObject(job, process);
        // The assignment outlasts this handle, so it is closed whether or not that succeeded.
        k.closeHandle(process);
        return assigned != 0;
    } catch (...) {
        return false;
    }
}

struct WinJob::CreationInJob::State {
    // The attribute list refers to this handle by address: it must stay where it is.
    HANDLE job = nullptr;
    std::vector<unsigned char> listMemory;
    bool listReady = false;
    bool jobAttributeSet = false;
    STARTUPINFOEXW startup{};

    // Runs before `listMemory` is freed; only a list that was initialised may be deleted.
    ~State() {
        if (listReady) {
            DeleteProcThreadAttributeList(attributeList());
        }
    }

    LPPROC_THREAD_ATTRIBUTE_LIST attributeList() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    }
};

WinJob::CreationInJob::CreationInJob() : state_(std::make_unique<State>()) {}

WinJob::CreationInJob::~CreationInJob() = default;

_STARTUPINFOW* WinJob::CreationInJob::extend(const _STARTUPINFOW& base) {
    State& s = *state_;
    if (!s.listReady) {
        s.job = ensureJob();
        SIZE_T size = 0;
        // Expected to fail: without a list it only reports the bytes that one attribute needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        s.listMemory.resize(size);
        // `listReady` is still false here, so the next extend() tries again from the start.
        if (s.job == nullptr || size == 0 ||
            !InitializeProcThreadAttributeList(s.attributeList(), 1, 0, &size)) {
            return nullptr;
        }
        s.listReady = true;
        // The value is an array of job handles, here with one entry. A failure is final for this
        // object: the list counts as ready, so later calls skip this step and return null.
        s.jobAttributeSet =
            UpdateProcThreadAttribute(s.attributeList(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &s.job,
                                      sizeof s.job, nullptr, nullptr) != 0;
    }
    if (!s.jobAttributeSet) {
        return nullptr;
    }
    s.startup.StartupInfo = base;
    // The size must be that of the extended structure, whatever `base` carried, for the attribute
    // list to be read.
    s.startup.StartupInfo.cb = sizeof s.startup;
    s.startup.lpAttributeList = s.attributeList();
    // Points into the state, so it is valid only while this object lives; a later call fills the
    // same structure again.
    return &s.startup.StartupInfo;
}

}  // namespace zelvan
