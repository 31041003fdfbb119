// zelvan: the desktop window. One copy per user session; later copies hand their deep links to
// the first and end.
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QEventLoop>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

#include "async/detach.h"
#include "build_config.h"
#include "core/errors.h"
#include "core/lang.h"
#include "host/app_window.h"
#include "host/forwarded_commands.h"
#include "host/single_instance.h"
#include "host/toolkit_translations.h"
#include "platform/desktop_session.h"
#include "platform/notification_service.h"
#include "services/controller/app_controller.h"
#include "services/engine/desktop_engine.h"
#include "services/provider/platform_settings.h"
#include "text/file_path.h"
#include "ui/app_state.h"
#include "ui/tray/desktop_tray.h"
#include "ui/tray/qt_tray_service.h"
#include "ui/tray/qt_window_service.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

struct CommandLine {
    std::filesystem::path dataFolder = zelvan::SecureStore::defaultFolder();
    QStringList links;
    bool help = false;
    QString error;
};

CommandLine parseCommandLine(const QStringList& args) {
    CommandLine line;
    for (qsizetype at = 1; at < args.size(); ++at) {
        const QString& arg = args[at];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg.compare("-ToastActivated", Qt::CaseInsensitive) == 0 ||
                   arg.compare("-Embedding", Qt::CaseInsensitive) == 0) {
            // Windows adds these when a notification click or COM starts the program; the
            // notification service reads them, and they are no links.
            continue;
        } else if (arg == "--data-dir") {
            if (at + 1 >= args.size()) {
                line.error = "--data-dir needs a folder";
                return line;
            }
            line.dataFolder = zelvan::pathFromUtf8(args[++at].toStdString());
        } else if (arg.startsWith("--")) {
            line.error = "unknown option " + arg;
            return line;
        } else {
            // Anything else is a deep link (zelvan://…, happ://…, a key or subscription URL).
            line.links.append(arg);
        }
    }
    return line;
}

// The hint that the window went to the tray is one of the controller's system notifications.
zelvan::ui::DesktopTray::Notify trayNotifier(zelvan::AppController& controller) {
    return [&controller](int id, std::string title, std::string body) {
        return controller.notify(id, std::move(title), std::move(body));
    };
}

QCoro::Task<bool> openExternally(std::string url) {
    co_return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

// The toolkit's own texts and number formats follow the interface language.
void followLanguage(zelvan::host::ToolkitTranslations& translations,
                    QQmlApplicationEngine* engine) {
    const QString code = QString::fromStdString(zelvan::Lang::code());
    QLocale::setDefault(QLocale(code));
    translations.apply(code);
    if (engine != nullptr) {
        engine->retranslate();
    }
}

// The window's tray: icon, menu, and closing the window only hides it. Without a system tray (a
// bare X server, a panel without a notification area) there is none, and closing the window
// ends the program as usual.
struct Tray {
    std::unique_ptr<zelvan::ui::QtTrayService> icon;
    std::unique_ptr<zelvan::ui::QtWindowService> window;
    std::unique_ptr<zelvan::ui::DesktopTray> tray;

    void start(zelvan::AppController& controller, QQuickWindow* mainWindow) {
        if (tray || mainWindow == nullptr) {
            return;
        }
        if (!zelvan::ui::QtTrayService::available()) {
            qInfo() << "tray: no system tray here; closing the window ends the program";
            return;
        }
        icon = std::make_unique<zelvan::ui::QtTrayService>();
        window = std::make_unique<zelvan::ui::QtWindowService>(mainWindow);
        tray = std::make_unique<zelvan::ui::DesktopTray>(controller, *icon, *window,
                                                         trayNotifier(controller));
        zelvan::detach(tray->init(), "tray: ");
    }

    // The tray first, then the services it uses.
    void end() {
        tray.reset();
        window.reset();
        icon.reset();
    }
};

// However the event loop ended (the tray's "Quit", a signal, the window closed without a tray),
// the tunnel does not outlive the program. Bounded, so a core that will not stop cannot keep the
// program from ending.
constexpr std::chrono::seconds kDisconnectLimit{10};
// A command of zelvan-cli waits this long for the window to finish loading.
constexpr std::chrono::seconds kCommandReadyLimit{60};

QCoro::Task<> quitTunnelThenWake(zelvan::AppController* controller, std::shared_ptr<bool> done,
                                 QPointer<QEventLoop> loop) {
    co_await controller->tunnel().quit();
    *done = true;
    if (loop) {
        loop->quit();
    }
}

void disconnectBeforeExit(zelvan::AppController& controller) {
    const zelvan::TunnelState& tunnel = controller.tunnel().state();
    if (std::holds_alternative<zelvan::tunnel::Disconnected>(tunnel) ||
        std::holds_alternative<zelvan::tunnel::Error>(tunnel)) {
        return;
    }
    const auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QTimer::singleShot(kDisconnectLimit, &loop, &QEventLoop::quit);
    zelvan::detach(quitTunnelThenWake(&controller, done, &loop), "disconnect: ");
    if (!*done) {
        loop.exec();
    }
}

}  // namespace

int main(int argc, char** argv) {
    zelvan::desktop::useParentConsole();
    QApplication app(argc, argv);
    QApplication::setApplicationName("zelvan");
    QApplication::setApplicationDisplayName("Zelvan");
    QApplication::setApplicationVersion(ZELVAN_VERSION);
    QApplication::setDesktopFileName("zelvan");
    // The window's and the task bar's icon; the tray sets its own.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/logo_mark.svg")));

    const CommandLine line = parseCommandLine(QApplication::arguments());
    if (line.help) {
        std::cout
            << "Usage: zelvan [--data-dir DIR] [LINK...]\n\n"
               "  --data-dir DIR  keep data in DIR instead of the user's data folder\n"
               "                  (the environment variable ZELVAN_DATA_DIR does the same)\n"
               "  LINK            a key, subscription, zelvan:// link or another program's\n"
               "                  subscription link (clash://install-config?url=...) to add\n";
        return 0;
    }
    if (!line.error.isEmpty()) {
        std::cerr << "zelvan: " << line.error.toStdString() << " (see --help)\n";
        return 2;
    }

    zelvan::host::SingleInstance instance(line.dataFolder);
    if (!instance.claim(line.links)) {
        return 0;  // the running copy took the links and comes to the front
    }

    zelvan::Lang::setSystemLocale(QLocale::system().name().toStdString());
    if (!zelvan::desktop::registerLinkSchemes()) {
        qWarning() << "links: could not register the zelvan:// and happ:// links";
    }
    zelvan::trustExtraCertificatesFromEnvironment();

    zelvan::AppController::Options options;
    options.dataFolder = line.dataFolder;
    options.engineFactory =
        zelvan::DesktopEngine::factory(zelvan::DesktopEngine::optionsFromEnvironment());
    options.lockdown = zelvan::LockdownControl::system();
    options.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    options.notificationServiceFactory = zelvan::makeSystemNotificationService;
    options.openUrl = openExternally;
    options.holdDataFolder = true;
    options.platformFactory = zelvan::platformFactory(zelvan::PlatformSettings::fromEnvironment());
    zelvan::AppController controller(std::move(options));
    instance.setCommandHandler(zelvan::host::commandHandler(controller, kCommandReadyLimit));
    zelvan::ui::AppState state(controller);
    zelvan::ui::AppState::setInstance(&state);
    for (const QString& link : line.links) {
        state.receiveLink(link);
    }
    if (instance.toolHoldsSocket()) {
        // A tunnel of zelvan-cli keeps the folder: start-up waits for it, and says so.
        state.watchFolderHolder(instance.socketPath());
    }

    zelvan::host::ToolkitTranslations translations;
    followLanguage(translations, nullptr);
    QQmlApplicationEngine engine;
    QObject::connect(&state, &zelvan::ui::AppState::languageChanged, &engine,
                     [&] { followLanguage(translations, &engine); });
    zelvan::host::AppWindow window(engine, state);
    if (!window.load()) {
        return 1;
    }
    QObject::connect(&instance, &zelvan::host::SingleInstance::activated, &window,
                     [&](const QStringList& links) {
                         window.bringToFront();
                         for (const QString& link : links) {
                             state.receiveLink(link);
                         }
                     });

    // The tray comes once the controller has finished loading.
    Tray tray;
    QObject::connect(&state, &zelvan::ui::AppState::readyChanged, &state, [&] {
        if (state.ready()) {
            // The folder is this window's now; a tunnel of zelvan-cli that held it has ended.
            instance.listen();
            tray.start(controller, window.window());
        }
    });
    zelvan::desktop::QuitSignals quitSignals([] { QCoreApplication::quit(); });

    // The controller reads the stored list on this thread, which a long list keeps busy for a
    // while: first the window shows its loading page. Queued, so the event loop hands the shown
    // window to the system before that work begins.
    QObject::connect(&window, &zelvan::host::AppWindow::shown, &state, &zelvan::ui::AppState::start,
                     Qt::QueuedConnection);
    const int status = QApplication::exec();
    quitSignals.ignoreFurther();
    tray.end();
    // Nothing new may start while the tunnel closes: no window to press, no links taken.
    if (QQuickWindow* mainWindow = window.window()) {
        mainWindow->hide();
    }
    instance.stopListening();
    disconnectBeforeExit(controller);
    controller.dispose();
    return status;
}
