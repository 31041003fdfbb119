/*
 * Loads the QML window and brings it on screen in steps. load() sets the colour scheme, loads the
 * screens and shows the window fully transparent; the first swapped frame then makes it opaque.
 * That frame and a timer both lead to reportShown(), which lets only the first of them emit
 * shown(). The application's palette events keep the scheme current, and bringToFront() does
 * nothing until load() has found a window.
 */
#include "host/app_window.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <chrono>

#include "host/first_frame_report.h"
#include "platform/desktop_session.h"
#include "ui/app_state.h"

namespace zelvan::host {
namespace {

// How long start-up waits for a first frame that does not come.
constexpr std::chrono::seconds kShownLimit{2};

}  // namespace

AppWindow::AppWindow(QQmlApplicationEngine& engine, ui::AppState& state, QObject* parent)
    : QObject(parent), engine_(engine), state_(state) {}

bool AppWindow::load() {
    // Before the QML is loaded, so the screens start with the right scheme and need not switch.
    followSystemLook();
    qApp->installEventFilter(this);

    engine_.load(QUrl(QStringLiteral("qrc:/Zelvan/Ui/Main.qml")));
    const QList<QObject*> roots = engine_.rootObjects();
    // Null in two cases: loading produced no root object, or the first root is not a QQuickWindow.
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window_ == nullptr) {
        qCritical() << "the main window could not be loaded";
        return false;
    }
    desktop::followSystemTitleBar(static_cast<quintptr>(window_->winId()), this);
    // Transparent until the first frame has been drawn, then shown for real.
    window_->setOpacity(0);
    // frameSwapped can come from the render thread. With `this` as the receiver the call is queued
    // to this object's thread, where the window may be changed.
    QObject::connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
            window_->setOpacity(1);
            reportShown();
        },
        Qt::SingleShotConnection);
    // The fallback only reports; it leaves the opacity alone, so a late first frame still makes
    // the window visible.
    QTimer::singleShot(kShownLimit, this, &AppWindow::reportShown);
    zelvan::host::reportFirstFrame(window_);
    window_->show();
    return true;
}

void AppWindow::reportShown() {
    if (!shown_) {
        shown_ = true;
        emit shown();
    }
}

void AppWindow::bringToFront() {
    if (window_ == nullptr) {
        return;
    }
    if (window_->windowStates() & Qt::WindowMinimized) {
        // Clears just the minimised bit, so a maximised window comes back maximised.
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects too, hence the test of
    // `watched`. The event is passed on, not swallowed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        followSystemLook();
    }
    return QObject::eventFilter(watched, event);
}

void AppWindow::followSystemLook() {
    // The system's colour scheme shows in its palette: a dark window background means dark.
    const QColor background = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 128 splits it in half: a grey of 32 counts as dark, one of
    // 240 as light.
    state_.setSystemDark(background.lightness() < 128);
}

}  // namespace zelvan::host
