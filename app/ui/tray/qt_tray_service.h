#pragma once
// The tray icon through Qt: QSystemTrayIcon (StatusNotifierItem or XEmbed on Linux, the
// notification area on Windows) with a QMenu. Needs a QApplication.

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "ui/tray/tray_service.h"

namespace zelvan::ui {

class QtTrayService : public TrayService {
    Q_OBJECT

public:
    explicit QtTrayService(QObject* parent = nullptr);
    ~QtTrayService() override;

    // Whether the desktop shows tray icons at all (a bare X server does not).
    static bool available();
    // The resource an asset path is drawn from: the .ico on Windows, the PNG of the same name
    // elsewhere, where panels scale one large image better than they pick from an icon file.
    static QString resourceFor(const std::string& assetPath);

    QCoro::Task<> setIcon(std::string assetPath) override;
    QCoro::Task<> setToolTip(std::string text) override;
    QCoro::Task<> setContextMenu(std::vector<TrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<> removeIcon() override;

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return *menu_; }

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    std::unique_ptr<QMenu> menu_;
    QHash<QString, QIcon> icons_;
    bool removed_ = false;
};

}  // namespace zelvan::ui
