#pragma once
// The main window through Qt: closing is intercepted on the window's close event, and ending
// the window ends the application's event loop.
//
// While closing is prevented the application also stops quitting when its last window closes:
// with the main window hidden, closing the tray's menu would otherwise end the program.

#include <QPointer>
#include <QWindow>

#include "ui/tray/window_service.h"

namespace zelvan::ui {

class QtWindowService : public WindowService {
    Q_OBJECT

public:
    explicit QtWindowService(QWindow* window, QObject* parent = nullptr);
    ~QtWindowService() override;

    QCoro::Task<> setPreventClose(bool prevent) override;
    QCoro::Task<> hide() override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> restore() override;
    QCoro::Task<bool> isMinimized() override;
    // Lets the window close and leaves the application's event loop.
    QCoro::Task<> destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPreventClose(bool prevent);

    QPointer<QWindow> window_;
    bool preventClose_ = false;
    // The application's own setting, given back when closing is allowed again.
    bool quitOnLastWindowClosed_ = true;
};

}  // namespace zelvan::ui
