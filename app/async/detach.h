#pragma once
// Starting work without waiting for it.

#include <QCoro/QCoroTask>
#include <string>

namespace zelvan {

// Runs `task` to its end without anyone awaiting it. A failure is written to the debug output as
// one line, `prefix` followed by the error's text; it never reaches the event loop.
void detach(QCoro::Task<> task, std::string prefix);

}  // namespace zelvan
