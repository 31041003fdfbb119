#include "host/app_window.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>

#include "host/first_frame_report.h"
#include "ui/app_state.h"

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>

#include "host/title_bar_windows.h"
#endif

namespace zelvan::host {
#ifdef Q_OS_WIN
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
#endif

AppWindow::AppWindow(QQmlApplicationEngine& engine, ui::AppState& state, QObject* parent)
    : QObject(parent), engine_(engine), state_(state) {}

bool AppWindow::load() {
    followSystemLook();
    qApp->installEventFilter(this);

    engine_.load(QUrl(QStringLiteral("qrc:/Zelvan/Ui/Main.qml")));
    const QList<QObject*> roots = engine_.rootObjects();
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window_ == nullptr) {
        qCritical() << "the main window could not be loaded";
        return false;
    }
#ifdef Q_OS_WIN
    auto* nativeWindow = reinterpret_cast<HWND__*>(window_->winId());
    win::applySystemTitleBarTheme(nativeWindow);
    qApp->installNativeEventFilter(new TitleBarThemeFilter(nativeWindow, this));
#endif
    // Transparent until the first frame has been drawn, then shown for real.
    window_->setOpacity(0);
    QObject::connect(
        window_, &QQuickWindow::frameSwapped, this, [this] { window_->setOpacity(1); },
        Qt::SingleShotConnection);
    zelvan::host::reportFirstFrame(window_);
    window_->show();
    return true;
}

void AppWindow::bringToFront() {
    if (window_ == nullptr) {
        return;
    }
    if (window_->windowStates() & Qt::WindowMinimized) {
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        followSystemLook();
    }
    return QObject::eventFilter(watched, event);
}

void AppWindow::followSystemLook() {
    // The system's colour scheme shows in its palette: a dark window background means dark.
    const QColor background = QGuiApplication::palette().color(QPalette::Window);
    state_.setSystemDark(background.lightness() < 128);
}

}  // namespace zelvan::host
