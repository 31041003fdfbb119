// zelvan: the desktop window. One copy per user session; later copies hand their deep links to
// the first and end.
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDebug>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <iostream>

#include "build_config.h"
#include "core/lang.h"
#include "host/app_window.h"
#include "host/single_instance.h"
#include "services/app_controller.h"
#include "services/desktop_engine.h"
#include "ui/app_state.h"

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
        } else if (arg == "--data-dir") {
            if (at + 1 >= args.size()) {
                line.error = "--data-dir needs a folder";
                return line;
            }
            line.dataFolder = args[++at].toStdString();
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

// Copies over different data folders may run side by side (tests, screenshots); one user's
// copies over the same folder may not.
QString instanceKey(const std::filesystem::path& dataFolder) {
    const QByteArray folder =
        QString::fromStdString(std::filesystem::absolute(dataFolder).lexically_normal().string())
            .toUtf8();
    return "zelvan-" +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("zelvan");
    QApplication::setApplicationDisplayName("Zelvan");
    QApplication::setApplicationVersion(ZELVAN_VERSION);
    QApplication::setDesktopFileName("zelvan");

    const CommandLine line = parseCommandLine(QApplication::arguments());
    if (line.help) {
        std::cout << "Usage: zelvan [--data-dir DIR] [LINK...]\n\n"
                     "  --data-dir DIR  keep data in DIR instead of the user's data folder\n"
                     "                  (the environment variable ZELVAN_DATA_DIR does the same)\n"
                     "  LINK            a key, subscription or zelvan:// link to add\n";
        return 0;
    }
    if (!line.error.isEmpty()) {
        std::cerr << "zelvan: " << line.error.toStdString() << " (see --help)\n";
        return 2;
    }

    zelvan::host::SingleInstance instance(instanceKey(line.dataFolder));
    if (!instance.claim(line.links)) {
        return 0;  // the running copy took the links and comes to the front
    }

    zelvan::Lang::setSystemLocale(QLocale::system().name().toStdString());

    zelvan::AppController::Options options;
    options.dataFolder = line.dataFolder;
    options.engineFactory =
        zelvan::DesktopEngine::factory(zelvan::DesktopEngine::optionsFromEnvironment());
    options.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    zelvan::AppController controller(std::move(options));
    zelvan::ui::AppState state(controller);
    zelvan::ui::AppState::setInstance(&state);
    for (const QString& link : line.links) {
        state.receiveLink(link);
    }

    QQmlApplicationEngine engine;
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
    state.start();
    const int status = QApplication::exec();
    controller.dispose();
    return status;
}
