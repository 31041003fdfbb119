#include "platform/console_windows.h"

#include <io.h>

#include <cstdio>
#include <iostream>

#include "platform/windows_api_windows.h"

namespace zelvan::win {
namespace {

// A GUI program's C streams start unconnected unless the starter redirected them.
bool redirected(DWORD stdHandle) {
    const HANDLE handle = GetStdHandle(stdHandle);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void reopenOnConsole(FILE* stream) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0 && stream != stdout) {
        // Standard output's descriptor serves the stream that could not be reopened.
        _dup2(_fileno(stdout), _fileno(stream));
    }
}

}  // namespace

bool useParentConsole() {
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected) {
        return true;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !(IsDebuggerPresent() && AllocConsole())) {
        return false;
    }
    if (!outRedirected) {
        reopenOnConsole(stdout);
    }
    if (!errRedirected) {
        reopenOnConsole(stderr);
    }
    // The C++ streams write through the reopened C streams from here on.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    return true;
}

}  // namespace zelvan::win
