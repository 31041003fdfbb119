#pragma once
// Two ways of writing that several owners of stored state share.

#include <QCoro/QCoroTask>
#include <string>

#include "services/store/storage.h"

namespace zelvan {

// Starts a write that nobody waits for; a failure only reaches the debug output.
void writeInBackground(SecureStore& store, std::string key, std::string value);

// Keeps a stored text that could not be read under a backup key, before anything can overwrite
// it. The backup is named by content, so a second start with the same damaged text writes no
// second copy and a different damaged text never replaces an earlier backup.
QCoro::Task<> backUpUnreadable(SecureStore& store, std::string key, std::string text,
                               std::string reason);

}  // namespace zelvan
