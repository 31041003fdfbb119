#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>

#include "platform/console_windows.h"
#include "platform/desktop_session.h"
#include "platform/session_mutex_windows.h"
#include "platform/title_bar_windows.h"
#include "platform/url_schemes_windows.h"

namespace zelvan::desktop {
namespace {

// Sets the title bar again when the system switches between light and dark; removed when its
// owner goes away.
class TitleBarThemeFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    TitleBarThemeFilter(HWND__* window, QObject* parent) : QObject(parent), window_(window) {}
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        win::followSystemTitleBarTheme(window_, message);
        return false;
    }

private:
    HWND__* window_;
};

}  // namespace

bool claimSession() {
    if (win::holdSessionMutex()) {
        return true;
    }
    win::activateRunningCopy();
    return false;
}

void letRunningCopyComeForward() {
    win::allowRunningCopyToComeForward();
}

void useParentConsole() {
    win::useParentConsole();
}

bool registerLinkSchemes() {
    return win::registerUrlSchemesForCurrentUser(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString());
}

void followSystemTitleBar(quintptr nativeWindow, QObject* owner) {
    auto* window = reinterpret_cast<HWND__*>(nativeWindow);
    win::applySystemTitleBarTheme(window);
    QCoreApplication::instance()->installNativeEventFilter(new TitleBarThemeFilter(window, owner));
}

QString trayIconResource(const QString& icoResource) {
    return icoResource;
}

// A Windows program is ended through its window or the tray, not by signals.
struct QuitSignals::State {};

QuitSignals::QuitSignals(std::function<void()>) : state_(std::make_unique<State>()) {}

QuitSignals::~QuitSignals() = default;

void QuitSignals::ignoreFurther() {}

std::optional<std::string> privilegeWarning() {
    return std::nullopt;  // elevated by design: the manifest asks for it
}

bool errorsGoToTerminal() {
    return false;  // a GUI-subsystem program
}

}  // namespace zelvan::desktop
