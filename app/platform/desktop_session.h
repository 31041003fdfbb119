#pragma once
// What the desktop program does differently on each platform: one copy per logon session on
// Windows, the title bar's light or dark look, the signals that ask it to end, tray icon files.

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvan::desktop {

// Windows keeps one copy per logon session, whatever its data folder: false when another copy
// holds the session (it is then brought to the front). Elsewhere always true.
bool claimSession();
// Lets the running copy take the foreground when this one hands it links (Windows grants that
// only to the process the user started last); nothing elsewhere.
void letRunningCopyComeForward();
// Makes what the program prints reach the console it was started from (Windows, where the window
// program has none of its own); nothing elsewhere. Call first thing in main().
void useParentConsole();
// Makes the zelvan:// and happ:// links open this program where no other program has them
// (Windows, for the current user); elsewhere the installed launcher entry does that. False when
// the registration failed.
bool registerLinkSchemes();
// Keeps the native window's title bar in the system's light or dark look for as long as `owner`
// lives (Windows); nothing elsewhere.
void followSystemTitleBar(quintptr nativeWindow, QObject* owner);
// The icon resource for a tray icon file named with ".ico": the file itself on Windows, its PNG
// twin elsewhere.
QString trayIconResource(const QString& icoResource);

// What to tell a user who runs the program as the superuser (Unix): it never needs to, since only
// the core needs its network right, and the files it makes would belong to root. Absent
// otherwise, and on Windows, where the program runs elevated by design.
std::optional<std::string> privilegeWarning();
// Whether standard error is a terminal (a person reads it, not a script).
bool errorsGoToTerminal();

// The system's requests to end (SIGTERM, SIGINT and SIGHUP on Unix) call `onSignal` through the
// event loop; after the first, or after ignoreFurther(), a signal takes its default action again,
// so a second one ends a shutdown that hangs.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    void ignoreFurther();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zelvan::desktop
