// Qt Quick Test runner for the screens' own behaviour. The screens read the App singleton, so a
// controller over an empty temporary store stands behind them, in English.
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

#include "core/lang.h"
#include "services/app_controller.h"
#include "ui/app_state.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        zelvan::Lang::setCurrent("en");
        zelvan::AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        controller_ = std::make_unique<zelvan::AppController>(std::move(options));
        state_ = std::make_unique<zelvan::ui::AppState>(*controller_);
        zelvan::ui::AppState::setInstance(state_.get());
    }
    // The module's qmldir sits in the resources, as in the program.
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        state_.reset();
        controller_.reset();
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<zelvan::AppController> controller_;
    std::unique_ptr<zelvan::ui::AppState> state_;
};

QUICK_TEST_MAIN_WITH_SETUP(zelvan_ui, Setup)

#include "quick_test_main.moc"
