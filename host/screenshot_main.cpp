// zelvan-screenshot: draws the window over a prepared data folder in a chosen state and saves it
// as a PNG. A development tool (tools/screenshot.sh drives it); it never touches the network:
// background refreshes are off and the engine is a stand-in that only reports what it is told.
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <functional>
#include <iostream>
#include <memory>

#include "async/detach.h"
#include "core/errors.h"
#include "core/lang.h"
#include "host/app_window.h"
#include "services/controller/app_controller.h"
#include "ui/app_state.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

// Connects as the scene wants it and measures forever, so "pinging" stays on screen.
class StillEngine : public zelvan::VpnEngine {
public:
    // How connectTunnel() ends: Succeed reports Connected and returns true, Hang stays suspended,
    // Fail throws.
    enum class Start { Succeed, Hang, Fail };

    StillEngine(StatusCallback report, Start start) : report_(std::move(report)), start_(start) {}

    QCoro::Task<> init() override { co_return; }
    // With Fail the exception leaves through the task and reaches whoever awaits it, and no status
    // is reported. With Succeed the status goes out before the task completes, so the listener
    // hears of the connection before the awaiting code goes on.
    QCoro::Task<bool> connectTunnel(zelvan::ServerItem, std::string) override {
        if (start_ == Start::Fail) {
            throw zelvan::MessageError(zelvan::tr("ядро не запустилось (ошибка в конфиге?)",
                                                  "core did not start (config error?)"));
        }
        if (start_ == Start::Hang) {
            // The timer lives in the coroutine's frame, so it survives the suspension while the
            // event loop keeps running and drawing. An hour is far longer than a capture needs;
            // false is returned only if it does run out.
            QTimer never;
            never.setSingleShot(true);
            never.start(std::chrono::hours(1));
            co_await never;
            co_return false;
        }
        zelvan::CoreStatus status;
        status.state = zelvan::ConnectionState::Connected;
        report_(status);
        co_return true;
    }
    // A running tunnel's report, as the ticker gives it.
    void reportTraffic() {
        // A report is a whole CoreStatus, so the state is set again beside the figures. 1,572,864
        // is 1.5 × 1024 × 1024 and 18,432 is 18 × 1024, which come out as short numbers in binary
        // units.
        zelvan::CoreStatus status;
        status.state = zelvan::ConnectionState::Connected;
        status.duration = "00:12:34";
        status.downloadSpeed = 1'572'864;
        status.uploadSpeed = 18'432;
        report_(status);
    }
    QCoro::Task<> disconnectTunnel() override { co_return; }
    QCoro::Task<std::int64_t> ping(zelvan::ServerItem) override {
        // Suspends as a hanging connect does. Since cancelPings() does nothing, a ping once begun
        // stays pending until the program ends, and -1 comes back only after the full hour.
        QTimer never;
        never.setSingleShot(true);
        never.start(std::chrono::hours(1));
        co_await never;
        co_return -1;
    }
    void cancelPings() override {}
    QCoro::Task<std::string> coreVersion() override {
        co_return "Xray 25.3.6 (Xray, Penetrates Everything.) Custom (go1.24.1 linux/amd64)";
    }
    std::string logs() const override {
        std::string lines;
        for (int i = 0; i < 60; ++i) {
            // The minute runs from 10 to 59 and then wraps: i = 49 gives 59, i = 50 gives 10
            // again. It therefore has two digits in each line without padding, and the lines stay
            // aligned.
            lines += "2026/12/16 11:" + std::to_string(10 + i % 50) + ":07.512 [Info] [" +
                     std::to_string(1000 + i) +
                     "] proxy/vless/outbound: tunneling request to tcp:example.com:443 via "
                     "fi1.example.invalid:443\n";
        }
        return lines + "2026/12/16 11:59:59.001 [Warning] core: Xray 25.3.6 started";
    }

    std::string logFilePath() const override { return ""; }
    std::string coreLocation() const override { return ""; }

private:
    StatusCallback report_;
    Start start_;
};

// The engine comes as a reference to main()'s pointer, not as a copy, because the controller's
// factory fills that pointer in. Reading it after the await sees the current value, and null means
// no engine was made. If connecting throws, the traffic report is skipped.
QCoro::Task<> reportTrafficOnceConnected(zelvan::AppController& controller, StillEngine*& engine) {
    co_await controller.tunnel().connectTunnel();
    if (engine != nullptr) {
        engine->reportTraffic();
    }
}

// Every optional row of the settings screen shown: fragmentation, Mux, the local proxy with
// LAN access, and some routing.
zelvan::AppSettings everySettingShown(zelvan::AppSettings settings) {
    // The parameter is a copy, so settings not named here keep the controller's current values and
    // the caller's own object stays as it was.
    settings.fragment = true;
    settings.mux = true;
    settings.localProxy = true;
    settings.allowLan = true;
    settings.directTm = true;
    settings.blockAds = true;
    settings.directDomains = "salam.tm\nexample.com";
    return settings;
}

QCoro::Task<> showEverySetting(zelvan::AppController& controller) {
    co_await controller.updateSettings(everySettingShown(controller.settings()));
}

// Fills the manual-entry form for a scene named "manual-PROTOCOL[-NETWORK][-SECURITY]", and
// presses Save on an empty one for "manual-errors".
void fillManualEntry(QObject* entry, const QString& scene) {
    // The front screen may have no "entry" object; the property then reads as null and the form is
    // left alone.
    if (entry == nullptr) {
        return;
    }
    auto set = [entry](const char* field, const QString& value) {
        // The field is found by name at run time and the result of the call is not looked at, so
        // renaming "set" on the QML side breaks the scene without a compile error.
        QMetaObject::invokeMethod(entry, "set", Q_ARG(QString, QString::fromLatin1(field)),
                                  Q_ARG(QString, value));
    };
    // "manual-vless-ws-tls" splits into manual, vless, ws, tls: protocol, network and security are
    // set in that order, and the secret has the form of a UUID. Plain "manual" has one part, so
    // those three keep the form's own values and the secret is a password. value(1) gives an empty
    // string where parts[1] would be out of range.
    const QStringList parts = scene.split('-');
    if (parts.value(1) == "errors") {
        set("security", "reality");
        QMetaObject::invokeMethod(entry, "save");
        return;
    }
    if (parts.size() > 1) {
        QMetaObject::invokeMethod(entry, "setProtocol", Q_ARG(QString, parts[1]));
    }
    if (parts.size() > 2) {
        set("network", parts[2]);
    }
    if (parts.size() > 3) {
        set("security", parts[3]);
    }
    set("name", "Frankfurt 2");
    set("address", "de2.example.invalid");
    set("secret", parts.value(1) == "vless" || parts.value(1) == "vmess"
                      ? "7f1c2e4a-1b2c-4d5e-8f90-123456789abc"
                      : "correct-horse-battery");
}

// Runs `then` once the stack of screens has been still for a moment: a screen pushed a moment
// ago is built and has slid in (building one can take a while on a loaded machine).
void afterTransitions(QQuickWindow* window, std::function<void()> then) {
    // As a child of the window the timer goes when the window does, so a pending wait cannot
    // outlive what it watches.
    auto* poll = new QTimer(window);
    // The count has to last from one tick to the next, after this function has returned, so the
    // lambda shares ownership of it.
    auto stillSince = std::make_shared<int>(0);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, stillSince, then] {
        const auto* stack = window->property("stack").value<QObject*>();
        const bool busy = stack != nullptr && stack->property("busy").toBool();
        *stillSince = busy ? 0 : *stillSince + 1;
        // Six quiet ticks in a row at 50 ms make about 300 ms of stillness; a single busy tick
        // starts the count again from zero. A window without a "stack" counts as still.
        if (*stillSince >= 6) {
            // Stopped before `then` runs, because `then` may process events itself, as tabTo()
            // does, and another tick would run it a second time. Deletion is deferred since this
            // code runs inside the timer's own signal.
            poll->stop();
            poll->deleteLater();
            then();
        }
    });
    poll->start();
}

// The screen in front of the window.
QObject* frontScreen(QQuickWindow* window) {
    // Null until the window has a screen, so callers check the result.
    return window->property("currentScreen").value<QObject*>();
}

// Opens the add sheet over the screen in front; with an error, first fills in a text the
// controller refuses and presses "Add".
void openAddSheet(QObject* root, bool json, bool withError) {
    // A QML function without declared types takes and returns QVariant, hence the wrapping. If the
    // call fails, the variant stays empty and the popup below is null.
    QVariant sheet;
    QMetaObject::invokeMethod(root, "showAddSheet", Q_RETURN_ARG(QVariant, sheet),
                              Q_ARG(QVariant, json));
    QObject* popup = sheet.value<QObject*>();
    if (popup == nullptr || !withError) {
        return;
    }
    // The text must be in place before "add" is invoked. The JSON is well formed but its key is
    // "outbound" instead of "outbounds", and the link's scheme is "vles".
    popup->setProperty("text", json ? QStringLiteral("{\n  \"outbound\": [\n    { \"protocol\": "
                                                     "\"vless\" }\n  ]\n}")
                                    : QStringLiteral("vles://7f1c2e4a@fi1.example.invalid:443"));
    QMetaObject::invokeMethod(popup, "add");
}

// Presses Tab in the window until the keyboard's focus is on an item named `target`, as a user
// walking the window would; gives up after a screenful of stops. The keys reach only an active
// window, which a display without a window manager activates only when asked.
void tabTo(QQuickWindow* window, const QString& target) {
    window->requestActivate();
    QDeadlineTimer activation(2000);
    // Activation arrives as an event, so events are processed in slices of up to 50 ms while
    // waiting. After two seconds the walk starts anyway. Other timers, among them the waits
    // leading to the capture, can fire inside this loop.
    while (!window->isActive() && !activation.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Focus is checked before each press, so an item that already has it costs no key, and at most
    // 40 Tabs are sent.
    for (int step = 0; step < 40; ++step) {
        const QQuickItem* focused = window->activeFocusItem();
        if (focused != nullptr && focused->objectName() == target) {
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the events can live on the stack and the next
        // round already sees where the focus went.
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

// The result becomes the exit code: 2 for wrong arguments, as against 1 when the window does not
// load or the picture cannot be saved.
int usage() {
    std::cerr << "Usage: zelvan-screenshot --data-dir DIR --out FILE.png "
                 "[--scene idle|connecting|connected|pinging|message|catalog|add|add-error|"
                 "add-json|add-json-error|settings|settings-all|routing|logs|language|edit|reset|"
                 "manual[-…]|details-fields[-json]|details-json|details-locked|info|licenses|"
                 "license-text|delete|focus|focus-manual] "
                 "[--settle MS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("zelvan-screenshot");

    QString dataDir;
    QString out;
    QString scene = "idle";
    int settleMs = 900;
    const QStringList args = QApplication::arguments();
    // Options are read in pairs, name then value, and a repeated one overrides the earlier. A last
    // word without a value is not read: after a lone "--out" the name stays empty and the check
    // below prints the usage.
    for (qsizetype at = 1; at + 1 < args.size(); at += 2) {
        if (args[at] == "--data-dir") {
            dataDir = args[at + 1];
        } else if (args[at] == "--out") {
            out = args[at + 1];
        } else if (args[at] == "--scene") {
            scene = args[at + 1];
        } else if (args[at] == "--settle") {
            // Text that is not a number gives 0, which means capturing without extra settling
            // time.
            settleMs = args[at + 1].toInt();
        } else {
            return usage();
        }
    }
    if (dataDir.isEmpty() || out.isEmpty()) {
        return usage();
    }

    zelvan::AppController::Options options;
    options.dataFolder = dataDir.toStdString();
    options.backgroundRefresh = false;
    const StillEngine::Start start = scene == "connecting"      ? StillEngine::Start::Hang
                                     : scene == "connect-error" ? StillEngine::Start::Fail
                                                                : StillEngine::Start::Succeed;
    // A view only: the controller gets the engine through the factory's unique_ptr. Declared
    // before the controller so that the factory's reference to it stays valid for as long as the
    // controller lives.
    StillEngine* still = nullptr;
    options.engineFactory = [start, &still](zelvan::VpnEngine::StatusCallback report,
                                            zelvan::VpnEngine::SettingsSource) {
        auto made = std::make_unique<StillEngine>(std::move(report), start);
        // Taken before the return, which moves ownership away and leaves `made` empty.
        still = made.get();
        return made;
    };
    zelvan::AppController controller(std::move(options));
    // From the controller down to the window, each object is given references to ones declared
    // above it. Locals are destroyed in reverse, so the window goes first and the controller last;
    // keep this order.
    zelvan::ui::AppState state(controller);
    zelvan::ui::AppState::setInstance(&state);

    QQmlApplicationEngine engine;
    zelvan::host::AppWindow window(engine, state);
    if (!window.load()) {
        return 1;
    }

    auto capture = [&] {
        // The picture is what the window shows at this moment, and its format follows from the
        // suffix of the file name.
        const QImage image = window.window()->grabWindow();
        if (image.isNull() || !image.save(out)) {
            std::cerr << "zelvan-screenshot: could not save " << out.toStdString() << "\n";
            // exit() only asks the event loop to end and then returns, so without the return below
            // the success code would replace this one.
            QApplication::exit(1);
            return;
        }
        QApplication::exit(0);
    };
    auto setScene = [&] {
        if (scene == "connecting" || scene == "connect-error") {
            // Detached, not awaited: while "connecting" the task stays suspended, and setScene
            // still has to go on and schedule the capture.
            zelvan::detach(controller.tunnel().connectTunnel(), "connect: ");
        } else if (scene == "connected") {
            zelvan::detach(reportTrafficOnceConnected(controller, still), "connect: ");
        } else if (scene == "pinging") {
            zelvan::detach(controller.latency().pingAll(), "ping: ");
        } else if (scene == "message") {
            controller.showMessage(zelvan::tr("Подписка обновлена", "Subscription updated"), true);
        } else if (scene == "catalog") {
            QMetaObject::invokeMethod(window.window(), "openCatalog");
        } else if (scene.startsWith("add")) {
            // The name is tested from both ends: "add-json-error" gives JSON and an error,
            // "add-error" a link and an error, plain "add" neither.
            openAddSheet(window.window(), scene.startsWith("add-json"), scene.endsWith("-error"));
        } else if (scene == "settings-all" || scene == "routing") {
            zelvan::detach(showEverySetting(controller), "settings: ");
            QMetaObject::invokeMethod(window.window(), "openSettings");
        } else if (scene == "settings" || scene == "logs" || scene == "language" ||
                   scene == "edit" || scene == "reset") {
            QMetaObject::invokeMethod(window.window(), "openSettings");
        } else if (scene.startsWith("manual") || scene == "focus-manual") {
            QMetaObject::invokeMethod(window.window(), "openManualEntry");
        } else if (scene.startsWith("details")) {
            // The sample data's servers: a share link, a JSON server, a locked one.
            const bool locked = scene == "details-locked";
            // Only the exact name "details-json" picks the sixth server. "details-fields-json"
            // keeps the first one and has its JSON unfolded in the second stage.
            const int index = scene == "details-json" ? 5 : 0;
            QMetaObject::invokeMethod(
                window.window(), "openServerDetails",
                Q_ARG(QVariant, QString(locked ? "expired00001" : "nordic000001")),
                Q_ARG(QVariant, index));
        } else if (scene == "info" || scene == "licenses" || scene == "license-text") {
            QMetaObject::invokeMethod(window.window(), "openSettings");
        }
        // What the settings screen opens, once it is in front.
        afterTransitions(window.window(), [&] {
            // Looked up here and not earlier, because until the transition is over the screen in
            // front may still be the one being left.
            QObject* screen = frontScreen(window.window());
            if (screen == nullptr) {
                return;
            }
            // This scene and "focus" open nothing in the first stage, so `screen` is the one the
            // window started with. The target is set before the dialog opens.
            if (scene == "delete") {
                // The first subscription's menu chose "Delete subscription".
                screen->setProperty("menuTarget", QVariantMap{{"subId", "nordic000001"},
                                                              {"name", "Nordic Premium"},
                                                              {"renewUrl", ""},
                                                              {"supportLink", ""}});
                if (auto* dialog = screen->property("deleteDialog").value<QObject*>()) {
                    QMetaObject::invokeMethod(dialog, "open");
                }
            } else if (scene == "focus") {
                tabTo(window.window(), "serverRow");
            } else if (scene == "focus-manual") {
                tabTo(window.window(), "addressField");
            } else if (scene == "info" || scene == "licenses" || scene == "license-text") {
                QMetaObject::invokeMethod(screen, "aboutRequested");
                if (scene != "info") {
                    // Each further screen can be asked for only once the one before it is in
                    // front, so every level waits anew: "info" takes one step from the settings,
                    // "licenses" two, "license-text" three.
                    afterTransitions(window.window(), [&window, &scene] {
                        if (QObject* info = frontScreen(window.window())) {
                            QMetaObject::invokeMethod(info, "licensesRequested");
                        }
                        if (scene == "license-text") {
                            // ZXing-C++: several copyright lines above its licence.
                            afterTransitions(window.window(), [&window] {
                                if (QObject* page = frontScreen(window.window())) {
                                    QMetaObject::invokeMethod(page, "openLicense",
                                                              Q_ARG(QVariant, 7));
                                }
                            });
                        }
                    });
                }
            } else if (scene == "details-fields-json") {
                if (QObject* toggle = screen->findChild<QObject*>("jsonToggle")) {
                    toggle->setProperty("expanded", true);
                }
            } else if (scene.startsWith("manual")) {
                fillManualEntry(screen->property("entry").value<QObject*>(), scene);
            } else if (scene == "routing") {
                QMetaObject::invokeMethod(screen, "routingRequested");
            } else if (scene == "logs") {
                QMetaObject::invokeMethod(screen, "showLogs");
            } else if (scene == "language" || scene == "edit") {
                // A choice, and a text editor.
                QObject* row =
                    screen->findChild<QObject*>(scene == "language" ? "languageRow" : "dnsRow");
                if (row != nullptr) {
                    QMetaObject::invokeMethod(row, "clicked");
                }
            } else if (scene == "reset") {
                if (auto* dialog = screen->findChild<QObject*>("resetDialog")) {
                    QMetaObject::invokeMethod(dialog, "open");
                }
            }
        });
        // Twice: a screen may open another one once it is in front.
        afterTransitions(window.window(), [&] {
            // Three waits in all, as many as "license-text" goes through before its last action.
            // At about 300 ms each and the default 900 ms of settling, a picture takes at least
            // 1.8 seconds.
            afterTransitions(window.window(), [&] {
                afterTransitions(window.window(),
                                 [&] { QTimer::singleShot(settleMs, &app, capture); });
            });
        });
    };
    // The screens are built after the window's first frame: the scene is set once one is in
    // front.
    QTimer screensReady;
    screensReady.setInterval(20);
    QObject::connect(&screensReady, &QTimer::timeout, &app, [&] {
        if (window.window()->property("currentScreen").value<QObject*>() != nullptr) {
            // Stopped first so that the scene is set once, even if setScene takes longer than a
            // tick.
            screensReady.stop();
            setScene();
        }
    });
    screensReady.start();
    // A failed start may never bring a screen to the front, so the error gets its own way to a
    // picture. Connected before start() so that an early signal is not missed.
    QObject::connect(&state, &zelvan::ui::AppState::initErrorChanged, &app,
                     [&] { QTimer::singleShot(settleMs, &app, capture); });
    state.start();
    return QApplication::exec();
}
