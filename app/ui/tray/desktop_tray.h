#pragma once
// The desktop tray: an icon in the notification area that shows whether the tunnel is up, a
// tooltip with the state and the server, and a menu to connect or disconnect, open the window
// and quit. Closing the window only hides it; quitting disconnects first.

#include <QCoro/QCoroTask>
#include <QObject>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/controller/app_controller.h"
#include "ui/tray/tray_service.h"
#include "ui/tray/window_service.h"

namespace zelvan::ui {

class DesktopTray : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kIconOn = "assets/tray_on.ico";
    static constexpr const char* kIconOff = "assets/tray_off.ico";
    // The one-time notification that the application went to the tray.
    static constexpr int kHintNotificationId = 900000001;
    // Longer tooltips are cut to this many characters.
    static constexpr std::size_t kToolTipLimit = 120;

    // Shows a system notification with an id, a title and a body.
    using Notify = std::function<QCoro::Task<>(int id, std::string title, std::string body)>;

    // The services must outlive the tray. Without `notify`, the hint goes to the debug output.
    DesktopTray(AppController& controller, TrayService& tray, WindowService& window, Notify notify,
                QObject* parent = nullptr);

    // Takes over the window's close button, shows the icon and follows the controller. A
    // failure is written to the debug output and leaves the application without a tray.
    QCoro::Task<> init();
    // Applies the controller's state to the icon, the tooltip and the menu, unless that state
    // was applied already.
    QCoro::Task<> applyState();
    // A server name without flag emoji and without surrounding white space.
    static std::string plain(std::string_view text);
    // The controller listener: starts an update without waiting for it.
    void onChanged();

    QCoro::Task<> showWindow();
    // Disconnects, removes the icon and ends the window, once.
    QCoro::Task<> quit();
    QCoro::Task<> hideToTray();

    bool quitting() const { return quitting_; }

    // The texts in the interface language.
    static std::string statusText(const TunnelState& state);
    // `tooltip` cut to kToolTipLimit characters, never inside one.
    static std::string cutToolTip(std::string tooltip);

private:
    void onMenuItemChosen(const std::string& key);

    AppController& controller_;
    TrayService& tray_;
    WindowService& window_;
    Notify notify_;

    bool quitting_ = false;
    // Status text, server text, language and server presence last applied to the tray.
    std::string lastSignature_;
    std::optional<std::string> currentIcon_;
};

}  // namespace zelvan::ui
