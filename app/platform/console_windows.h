#pragma once
// Windows only: a GUI-subsystem program has no console, so what it prints (--help, errors) is
// lost even when it was started from one. Plain Windows API, no Qt.

namespace zelvan::win {

// Sends standard output and error to the console of the process that started this one (a
// command prompt); with none there, to a new console when a debugger watches. A stream that was
// redirected (to a file or a pipe) stays where it points. True when a console is in use.
bool useParentConsole();

}  // namespace zelvan::win
