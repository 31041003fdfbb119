#pragma once
// Windows only: the guard that keeps one copy of the program per logon session, whatever data
// folder it was started with. Plain Windows API, no Qt. The copies still talk over the local
// socket first (that carries deep links); this guard decides when that path cannot.

namespace zelvan::win {

// Creates the session's mutex "Local\Zelvan.SingleInstance" and holds it until the process ends.
// False when another copy already holds it. True also when the mutex cannot be created: the
// program then runs unguarded rather than not at all.
bool holdSessionMutex();

// Shows the running copy's main window (also when it is hidden in the tray) and brings it to
// the front.
void activateRunningCopy();

// Lets the running copy take the foreground when this one asks it to come to the front; Windows
// grants that only to the process the user started last.
void allowRunningCopyToComeForward();

}  // namespace zelvan::win
