/*
 * Carries out the window operations on a QWindow and filters its close events; the coroutines here
 * finish without suspending. preventClose_ decides what the filter does with a close, and
 * applyPreventClose() changes it together with the application's quit-on-last-window setting, so
 * the two stay paired. Calls on the window are skipped once it is gone, which the QPointer shows.
 */
#include "ui/tray/qt_window_service.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>

namespace zelvan::ui {

QtWindowService::QtWindowService(QWindow* window, QObject* parent)
    : WindowService(parent), window_(window) {
    if (window_ != nullptr) {
        window_->installEventFilter(this);
    }
}

QtWindowService::~QtWindowService() {
    applyPreventClose(false);
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
    }
}

QCoro::Task<> QtWindowService::setPreventClose(bool prevent) {
    applyPreventClose(prevent);
    co_return;
}

void QtWindowService::applyPreventClose(bool prevent) {
    // Repeats must stop here: a second `true` would save the `false` set by the first as the
    // application's own setting, and that setting would be lost.
    if (prevent == preventClose_) {
        return;
    }
    if (prevent) {
        quitOnLastWindowClosed_ = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    } else {
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed_);
    }
    preventClose_ = prevent;
}

QCoro::Task<> QtWindowService::hide() {
    if (window_ != nullptr) {
        window_->hide();
    }
    co_return;
}

QCoro::Task<> QtWindowService::show() {
    if (window_ != nullptr) {
        window_->show();
    }
    co_return;
}

QCoro::Task<> QtWindowService::focus() {
    if (window_ != nullptr) {
        window_->raise();
        window_->requestActivate();
    }
    co_return;
}

QCoro::Task<> QtWindowService::restore() {
    if (window_ != nullptr && (window_->windowStates() & Qt::WindowMinimized)) {
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    }
    co_return;
}

QCoro::Task<bool> QtWindowService::isMinimized() {
    co_return window_ != nullptr && (window_->windowStates() & Qt::WindowMinimized);
}

QCoro::Task<> QtWindowService::destroy() {
    // Comes before close(), which the event filter would otherwise turn into closeRequested(),
    // leaving the window open.
    applyPreventClose(false);
    if (window_ != nullptr) {
        window_->close();
    }
    // The window belongs to its QML engine, which deletes it when the host ends; leaving the
    // event loop is what ends the application.
    QCoreApplication::quit();
    co_return;
}

bool QtWindowService::eventFilter(QObject* watched, QEvent* event) {
    if (preventClose_ && watched == window_ && event->type() == QEvent::Close) {
        event->ignore();
        emit closeRequested();
        // Returning true keeps the event from the window itself; ignoring it above is what tells
        // Qt the close was refused.
        return true;
    }
    return WindowService::eventFilter(watched, event);
}

}  // namespace zelvan::ui
