#pragma once
// What the tray needs from the main window: closing it can be turned into a request the tray
// answers by hiding the window, and the tray can bring it back or end it. The Qt implementation
// sits in qt_window_service.h; tests use a recording fake.

#include <QCoro/QCoroTask>
#include <QObject>

namespace zelvan::ui {

class WindowService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // While closing is prevented, the user's attempts to close the window only raise
    // closeRequested(); the window stays.
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> show() = 0;
    // Brings the window to the front and gives it the keyboard focus.
    virtual QCoro::Task<> focus() = 0;
    // Undoes minimising.
    virtual QCoro::Task<> restore() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    // Ends the window; the application ends with it.
    virtual QCoro::Task<> destroy() = 0;

signals:
    void closeRequested();
};

}  // namespace zelvan::ui
