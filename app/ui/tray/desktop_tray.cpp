/*
 * Keeps the tray's icon, tooltip and menu in step with the controller and its tunnel, and turns
 * tray clicks and close requests into window and tunnel actions. Slots start coroutines through
 * detach() and do not wait for them. applyState() boils the state down to a signature, and
 * lastSignature_ both skips repeated updates and tells a waiting update that a newer one has
 * replaced it. quitting_ goes from false to true once and shuts off updates, hiding and menu
 * choices. The tray may be deleted during a co_await, so the coroutines check a QPointer before
 * they touch members again.
 */
#include "ui/tray/desktop_tray.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

#include "async/detach.h"
#include "core/errors.h"
#include "core/lang.h"
#include "text/text.h"

namespace zelvan::ui {
namespace {

constexpr const char* kLogPrefix = "tray: ";

// The letters flag emoji are made of.
bool isRegionalIndicator(char32_t c) {
    // A flag is a pair of these letters: U+1F1F3 and U+1F1F1 (N and L) make the Dutch one. Both
    // ends of the range, A and Z, belong to it.
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

void logFailure(std::exception_ptr failure) {
    qWarning().noquote() << QString::fromStdString(kLogPrefix + errorText(failure));
}

}  // namespace

// Only stores what it is given: no signal is connected and no service is called until init() runs.
DesktopTray::DesktopTray(AppController& controller, TrayService& tray, WindowService& window,
                         Notify notify, QObject* parent)
    : QObject(parent),
      controller_(controller),
      tray_(tray),
      window_(window),
      notify_(std::move(notify)) {}

QCoro::Task<> DesktopTray::init() {
    QPointer<DesktopTray> self(this);
    try {
        co_await window_.setPreventClose(true);
        if (!self) {
            co_return;
        }
        // With `this` as the context object, Qt drops these connections when the tray is deleted,
        // so the lambdas cannot run on a dead object.
        connect(&window_, &WindowService::closeRequested, this,
                [this] { detach(hideToTray(), kLogPrefix); });
        connect(&tray_, &TrayService::leftClicked, this,
                [this] { detach(showWindow(), kLogPrefix); });
        connect(&tray_, &TrayService::rightClicked, this,
                [this] { detach(tray_.popUpContextMenu(), kLogPrefix); });
        connect(&tray_, &TrayService::menuItemChosen, this, &DesktopTray::onMenuItemChosen);
        co_await applyState();
        // The user may have chosen Quit during the wait; connecting now would undo the disconnects
        // quit() has already made.
        if (!self || quitting_) {
            co_return;
        }
        // Qt refuses a repeat of the same signal and slot, so one change cannot reach onChanged()
        // twice. That check needs a member function as the slot; it does not work for lambdas.
        connect(&controller_, &AppController::changed, this, &DesktopTray::onChanged,
                Qt::UniqueConnection);
        connect(&controller_.tunnel(), &Tunnel::stateChanged, this, &DesktopTray::onChanged,
                Qt::UniqueConnection);
    } catch (...) {
        logFailure(std::current_exception());
    }
}

std::string DesktopTray::statusText(const TunnelState& state) {
    if (std::holds_alternative<tunnel::Connected>(state)) {
        return zelvan::tr("Подключено", "Connected");
    }
    if (std::holds_alternative<tunnel::Connecting>(state)) {
        return zelvan::tr("Подключение…", "Connecting…");
    }
    if (std::holds_alternative<tunnel::Disconnecting>(state)) {
        return zelvan::tr("Отключение…", "Disconnecting…");
    }
    if (std::holds_alternative<tunnel::Error>(state)) {
        return zelvan::tr("Ошибка подключения", "Connection failed");
    }
    // Whatever is none of the four states above reads as not connected, so a new state needs its
    // own test before this line.
    return zelvan::tr("Не подключено", "Not connected");
}

std::string DesktopTray::plain(std::string_view text) {
    std::u32string points = text::codePoints(text);
    // Flags go before the trim: a flag followed by " Amsterdam 1" leaves a leading space, which
    // trim() can only drop once the flag is gone.
    std::erase_if(points, isRegionalIndicator);
    return text::trim(text::encodeUtf8(points));
}

std::string DesktopTray::cutToolTip(std::string tooltip) {
    // Counted in code points, so a character outside the BMP is never split in two.
    std::u32string points = text::codePoints(tooltip);
    // A text of exactly 120 code points is returned as it came; one of 121 loses its last, with no
    // ellipsis added.
    if (points.size() <= kToolTipLimit) {
        return tooltip;
    }
    points.resize(kToolTipLimit);
    return text::encodeUtf8(points);
}

QCoro::Task<> DesktopTray::applyState() {
    if (quitting_) {
        co_return;
    }
    // `tunnel`, `server` and `error` may refer to the controller's live data, so nothing after the
    // first co_await reads them; the later steps use the strings and the menu built from them
    // here.
    const TunnelState& tunnel = controller_.tunnel().state();
    const std::string state = statusText(tunnel);
    const bool active = tunnelActive(tunnel);
    const ServerItem* server = controller_.list().currentServer();
    // The server the tunnel runs through, which the selection may not have reached yet.
    const std::string tunnelServer = zelvan::tunnelServer(tunnel);
    // The tunnel's own server wins over the selected one. With neither, the text is empty and the
    // tooltip and the status entry leave it out.
    const std::string serverText = plain(!tunnelServer.empty() ? tunnelServer
                                         : server != nullptr   ? server->name
                                                               : std::string());
    const auto* error = std::get_if<tunnel::Error>(&tunnel);
    const std::string cause = error != nullptr ? plain(error->failure.cause) : std::string();
    // An input of the texts or the menu that is missing here could change without the tray
    // following. Server presence is listed apart from the name because it decides whether "toggle"
    // is enabled, and a server named with only a flag gives the same empty text as no server.
    const std::string signature = state + "|" + serverText + "|" + cause + "|" + Lang::code() +
                                  "|" + (server == nullptr ? "true" : "false");
    // A status report arrives every second while connected; most change nothing shown here.
    if (signature == lastSignature_) {
        co_return;
    }
    // Recorded before the first wait, so a repeated notification is skipped meanwhile and an older
    // update still waiting sees that it was overtaken.
    lastSignature_ = signature;

    // Everything is built from this one reading of the state, before anything waits.
    const std::string icon = std::holds_alternative<tunnel::Connected>(tunnel) ? kIconOn : kIconOff;
    std::string tooltip = "Zelvan: " + state;
    if (!serverText.empty()) {
        tooltip += "\n" + serverText;
    }
    if (!cause.empty()) {
        tooltip += "\n" + cause;
    }
    std::vector<TrayMenuItem> menu;
    // This entry only shows text: it is disabled, and its key has no branch in onMenuItemChosen().
    menu.push_back({"status", serverText.empty() ? state : state + " — " + serverText,
                    TrayMenuItem::Kind::Normal, false});
    menu.push_back(TrayMenuItem::separator());
    // An active tunnel can be ended even with no server selected, while starting one needs a
    // selection.
    menu.push_back(
        {"toggle",
         active ? zelvan::tr("Отключить", "Disconnect") : zelvan::tr("Подключить", "Connect"),
         TrayMenuItem::Kind::Normal, active || server != nullptr});
    menu.push_back(
        {"show", zelvan::tr("Открыть Zelvan", "Open Zelvan"), TrayMenuItem::Kind::Normal, true});
    menu.push_back(TrayMenuItem::separator());
    menu.push_back({"quit", zelvan::tr("Выход", "Quit"), TrayMenuItem::Kind::Normal, true});

    QPointer<DesktopTray> self(this);
    // Updates overlap when the tray service takes its time; one that a newer update overtook
    // while it waited stops, so the tray never ends up showing the older state.
    const auto stillCurrent = [&] { return self && !quitting_ && lastSignature_ == signature; };
    try {
        if (icon != currentIcon_) {
            // Set ahead of the wait, so an overlapping update that wants the same icon does not
            // send it again.
            currentIcon_ = icon;
            try {
                co_await tray_.setIcon(icon);
            } catch (...) {
                // If a later update has asked for another icon, its value stays. Otherwise the
                // unset value makes the next update send the icon again.
                if (self && currentIcon_ == icon) {
                    currentIcon_.reset();
                }
                throw;
            }
            if (!stillCurrent()) {
                co_return;
            }
        }
        co_await tray_.setToolTip(cutToolTip(std::move(tooltip)));
        if (!stillCurrent()) {
            co_return;
        }
        co_await tray_.setContextMenu(std::move(menu));
    } catch (...) {
        // Applied only in part: the next notification tries again.
        if (self && lastSignature_ == signature) {
            // A built signature contains its separators and so is never empty; after this the next
            // applyState() cannot be taken for a repeat.
            lastSignature_.clear();
        }
        throw;
    }
}

void DesktopTray::onChanged() {
    detach(applyState(), kLogPrefix);
}

void DesktopTray::onMenuItemChosen(const std::string& key) {
    // The menu may still be open while quitting; nothing may start a connection then.
    if (quitting_) {
        return;
    }
    if (key == "toggle") {
        detach(controller_.tunnel().toggle(), kLogPrefix);
    } else if (key == "show") {
        detach(showWindow(), kLogPrefix);
    } else if (key == "quit") {
        detach(quit(), kLogPrefix);
    }
}

QCoro::Task<> DesktopTray::showWindow() {
    QPointer<DesktopTray> self(this);
    const bool minimized = co_await window_.isMinimized();
    if (!self) {
        co_return;
    }
    if (minimized) {
        co_await window_.restore();
        if (!self) {
            co_return;
        }
    }
    // Focus is asked for after this, because a hidden window cannot take it.
    co_await window_.show();
    if (!self) {
        co_return;
    }
    co_await window_.focus();
}

QCoro::Task<> DesktopTray::hideToTray() {
    if (quitting_) {
        co_return;
    }
    QPointer<DesktopTray> self(this);
    co_await window_.hide();
    if (!self) {
        co_return;
    }
    // Reached only after hide() succeeded, so a failed hide does not ask for the one-time hint.
    const bool firstTime = co_await controller_.takeTrayHint();
    if (!self || !firstTime) {
        co_return;
    }
    std::string body = zelvan::tr(
        "Программа работает в фоне — значок у часов. Выход: правый клик по значку → «Выход».",
        "The app keeps running in the background — see the icon near the clock. To quit: "
        "right-click it → Quit.");
    if (!notify_) {
        qDebug().noquote() << "tray: notification" << kHintNotificationId
                           << QString::fromStdString(body);
        co_return;
    }
    co_await notify_(kHintNotificationId, "Zelvan", std::move(body));
}

QCoro::Task<> DesktopTray::quit() {
    if (quitting_) {
        co_return;
    }
    // Set before the first wait: a second Quit returns above, and an update waiting in
    // applyState() stops at its next check.
    quitting_ = true;
    // applyState() would return at once anyway now; disconnecting spares starting it for each
    // state the tunnel passes through on its way down.
    disconnect(&controller_, &AppController::changed, this, &DesktopTray::onChanged);
    disconnect(&controller_.tunnel(), &Tunnel::stateChanged, this, &DesktopTray::onChanged);
    QPointer<DesktopTray> self(this);
    // Quitting always completes: neither a failed disconnect nor a failed icon removal stops it.
    co_await controller_.tunnel().quit();
    if (!self) {
        co_return;
    }
    try {
        co_await tray_.removeIcon();
    } catch (...) {
        logFailure(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // Closing has to be allowed before the window is ended, or the close could come back as
    // another closeRequested().
    co_await window_.setPreventClose(false);
    if (!self) {
        co_return;
    }
    co_await window_.destroy();
}

}  // namespace zelvan::ui
