#pragma once
// What the tray needs from the desktop's notification area: one icon with a tooltip and a
// context menu. The Qt implementation sits in qt_tray_service.h; tests use a recording fake.

#include <QCoro/QCoroTask>
#include <QObject>
#include <string>
#include <vector>

namespace zelvan::ui {

struct TrayMenuItem {
    enum class Kind { Normal, Separator };

    std::string key;  // empty for separators
    std::string label;
    Kind kind = Kind::Normal;
    bool enabled = true;

    static TrayMenuItem separator() { return TrayMenuItem{{}, {}, Kind::Separator, true}; }
    bool operator==(const TrayMenuItem&) const = default;
};

class TrayService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // `assetPath` names one of the application's icons, e.g. "assets/tray_on.ico"; the first
    // icon also puts the tray icon on screen.
    virtual QCoro::Task<> setIcon(std::string assetPath) = 0;
    virtual QCoro::Task<> setToolTip(std::string text) = 0;
    // Replaces the whole context menu; items report their key when chosen.
    virtual QCoro::Task<> setContextMenu(std::vector<TrayMenuItem> items) = 0;
    // Shows the context menu at the pointer.
    virtual QCoro::Task<> popUpContextMenu() = 0;
    // Takes the icon out of the notification area for good.
    virtual QCoro::Task<> removeIcon() = 0;

signals:
    void leftClicked();
    void rightClicked();
    void menuItemChosen(const std::string& key);
};

}  // namespace zelvan::ui
