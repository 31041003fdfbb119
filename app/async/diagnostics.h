#pragma once
// The debug output: diagnostics a user is not bothered with.

#include <string>

namespace zelvan {

// Writes one line to the debug output.
void debugLine(const std::string& line);

}  // namespace zelvan
