#pragma once
// The main window: loads the screens, follows the system's light or dark look, and stays
// invisible until its first frame is drawn, so it never flashes empty. It says when that frame
// is on screen, so start-up work that blocks (reading a long list) comes after it.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQmlApplicationEngine;

namespace zelvan::ui {
class AppState;
}

namespace zelvan::host {

class AppWindow : public QObject {
    Q_OBJECT

public:
    AppWindow(QQmlApplicationEngine& engine, ui::AppState& state, QObject* parent = nullptr);

    // Loads the screens and shows the window after its first frame. False when loading failed.
    bool load();
    // Shows the window (also when hidden or minimised) and asks for the focus.
    void bringToFront();

    QQuickWindow* window() const { return window_; }

signals:
    // Once: the first frame is on screen, or the window was not drawn within two seconds (a
    // window minimised or on a locked screen must not hold start-up up for good).
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followSystemLook();
    void reportShown();

    QQmlApplicationEngine& engine_;
    ui::AppState& state_;
    QPointer<QQuickWindow> window_;
    bool shown_ = false;
};

}  // namespace zelvan::host
