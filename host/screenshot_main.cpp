// zelvan-screenshot: draws the window over a prepared data folder in a chosen state and saves it
// as a PNG. A development tool (tools/screenshot.sh drives it); it never touches the network:
// background refreshes are off and the engine is a stand-in that only reports what it is told.
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <iostream>

#include "async/detach.h"
#include "core/lang.h"
#include "host/app_window.h"
#include "services/controller/app_controller.h"
#include "ui/app_state.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

// Connects at once and measures forever, so "pinging" stays on screen.
class StillEngine : public zelvan::VpnEngine {
public:
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<bool> connectTunnel(zelvan::ServerItem, std::string) override { co_return true; }
    QCoro::Task<> disconnectTunnel() override { co_return; }
    QCoro::Task<std::int64_t> ping(zelvan::ServerItem) override {
        QTimer never;
        never.setSingleShot(true);
        never.start(std::chrono::hours(1));
        co_await never;
        co_return -1;
    }
    void cancelPings() override {}
};

// Opens the add sheet over the screen in front; with an error, first fills in a text the
// controller refuses and presses "Add".
void openAddSheet(QObject* root, bool json, bool withError) {
    QVariant sheet;
    QMetaObject::invokeMethod(root, "showAddSheet", Q_RETURN_ARG(QVariant, sheet),
                              Q_ARG(QVariant, json));
    QObject* popup = sheet.value<QObject*>();
    if (popup == nullptr || !withError) {
        return;
    }
    popup->setProperty("text", json ? QStringLiteral("{\n  \"outbound\": [\n    { \"protocol\": "
                                                     "\"vless\" }\n  ]\n}")
                                    : QStringLiteral("vles://7f1c2e4a@fi1.example.invalid:443"));
    QMetaObject::invokeMethod(popup, "add");
}

int usage() {
    std::cerr << "Usage: zelvan-screenshot --data-dir DIR --out FILE.png "
                 "[--scene idle|connecting|connected|pinging|message|catalog|add|add-error|"
                 "add-json|add-json-error] [--settle MS]\n";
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
    for (qsizetype at = 1; at + 1 < args.size(); at += 2) {
        if (args[at] == "--data-dir") {
            dataDir = args[at + 1];
        } else if (args[at] == "--out") {
            out = args[at + 1];
        } else if (args[at] == "--scene") {
            scene = args[at + 1];
        } else if (args[at] == "--settle") {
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
    options.engineFactory = [](zelvan::VpnEngine::StatusCallback,
                               zelvan::VpnEngine::SettingsSource) {
        return std::make_unique<StillEngine>();
    };
    zelvan::AppController controller(std::move(options));
    zelvan::ui::AppState state(controller);
    zelvan::ui::AppState::setInstance(&state);

    QQmlApplicationEngine engine;
    zelvan::host::AppWindow window(engine, state);
    if (!window.load()) {
        return 1;
    }

    auto capture = [&] {
        const QImage image = window.window()->grabWindow();
        if (image.isNull() || !image.save(out)) {
            std::cerr << "zelvan-screenshot: could not save " << out.toStdString() << "\n";
            QApplication::exit(1);
            return;
        }
        QApplication::exit(0);
    };
    auto setScene = [&] {
        zelvan::CoreStatus status;
        if (scene == "connecting") {
            status.state = zelvan::ConnectionState::Connecting;
            controller.connection().onEngineStatus(status);
        } else if (scene == "connected") {
            status.state = zelvan::ConnectionState::Connected;
            status.duration = "00:12:34";
            status.downloadSpeed = 1'572'864;
            status.uploadSpeed = 18'432;
            controller.connection().onEngineStatus(status);
        } else if (scene == "pinging") {
            zelvan::detach(controller.pingAll(), "ping: ");
        } else if (scene == "message") {
            controller.showMessage(zelvan::tr("Подписка обновлена", "Subscription updated"), true);
        } else if (scene == "catalog") {
            QMetaObject::invokeMethod(window.window(), "openCatalog");
        } else if (scene.startsWith("add")) {
            openAddSheet(window.window(), scene.startsWith("add-json"), scene.endsWith("-error"));
        }
        QTimer::singleShot(settleMs, &app, capture);
    };
    // The screens are built after the window's first frame: the scene is set once one is in
    // front.
    QTimer screensReady;
    screensReady.setInterval(20);
    QObject::connect(&screensReady, &QTimer::timeout, &app, [&] {
        if (window.window()->property("currentScreen").value<QObject*>() != nullptr) {
            screensReady.stop();
            setScene();
        }
    });
    screensReady.start();
    QObject::connect(&state, &zelvan::ui::AppState::initErrorChanged, &app,
                     [&] { QTimer::singleShot(settleMs, &app, capture); });
    state.start();
    return QApplication::exec();
}
