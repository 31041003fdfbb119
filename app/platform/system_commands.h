#pragma once
// The core's file name and the system commands the engine runs, per platform.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace zelvan {

// The core executable's file name inside the core folder.
QString coreExecutableName();

// Empties the system's DNS cache after a tunnel closed, so names resolved through the tunnel are
// asked again; started without waiting, and skipped where the system has no such command.
void flushDnsCache();

// While the tunnel runs (`on`), every lookup of the system's resolver goes to `servers` through
// the tunnel's link; `on` false takes that back. Where the system has no such resolver this does
// nothing (the lockdown then keeps lookups from leaving). Returns why it failed, nullopt when
// done.
QCoro::Task<std::optional<std::string>> routeDnsThroughTunnel(bool on,
                                                              std::vector<std::string> servers);

}  // namespace zelvan
