#pragma once
// The core's file name and the system commands the engine runs, per platform.

#include <QString>

namespace zelvan {

// The core executable's file name inside the core folder.
QString coreExecutableName();

// Empties the system's DNS cache after a tunnel closed, so names resolved through the tunnel are
// asked again; started without waiting, and skipped where the system has no such command.
void flushDnsCache();

}  // namespace zelvan
