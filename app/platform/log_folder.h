#pragma once
// Where the engine's log files go on each platform.

#include <QString>

namespace zelvan {

// The folder "logs" beside the executable; on Linux, when that cannot be written (an installed
// program), the user's state folder instead.
QString defaultLogFolder();

}  // namespace zelvan
