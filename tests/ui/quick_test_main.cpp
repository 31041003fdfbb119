// Qt Quick Test runner for the screens' own behaviour. The screens read the App singleton, so a
// started controller stands behind them, in English, over a temporary store that holds two
// subscriptions: one collapsed with servers and one without servers. Links are never handed to
// the system: the tests see them through TestHooks.openedUrls.
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>
#include <memory>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "ui/app_state.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

// An ordinary literal: moc misreads "//" inside a raw string as a comment.
const char* kSubscriptions =
    "[{\"id\":\"collapsed001\",\"url\":\"https://sub.invalid/a\",\"name\":\"Folded\","
    "\"upload\":0,\"download\":0,\"total\":0,\"servers\":["
    "{\"name\":\"Oslo\",\"link\":\"ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8388#Oslo\"},"
    "{\"name\":\"Riga\",\"link\":\"ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:8389#Riga\"}]},"
    "{\"id\":\"empty0000001\",\"url\":\"https://sub.invalid/b\",\"name\":\"Nothing yet\","
    "\"upload\":0,\"download\":0,\"total\":0,\"servers\":[]}]";

}  // namespace

// What the tests reach that QML alone cannot: the clipboard and the links the screens opened.
class TestHooks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    const QStringList& openedUrls() const { return opened_; }
    void record(const QUrl& url) {
        opened_.append(url.toString());
        emit openedUrlsChanged();
    }

    Q_INVOKABLE void setClipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
    }
    Q_INVOKABLE void clearOpenedUrls() {
        opened_.clear();
        emit openedUrlsChanged();
    }

signals:
    void openedUrlsChanged();

private:
    QStringList opened_;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        zelvan::Lang::setCurrent("en");
        zelvan::SecureStore store(dir_.path().toStdString());
        store.writeNow(zelvan::store_keys::kSettings, R"({"language":"en"})");
        store.writeNow(zelvan::store_keys::kSubscriptions, kSubscriptions);
        store.writeNow(zelvan::store_keys::kCollapsed, "collapsed001");

        zelvan::AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        controller_ = std::make_unique<zelvan::AppController>(std::move(options));
        state_ = std::make_unique<zelvan::ui::AppState>(*controller_);
        state_->setUrlOpener([this](const QUrl& url) {
            hooks_.record(url);
            return true;
        });
        zelvan::ui::AppState::setInstance(state_.get());
        QCoro::waitFor(controller_->init());
    }
    // The module's qmldir sits in the resources, as in the program.
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("TestHooks"), &hooks_);
    }
    void cleanupTestCase() {
        state_.reset();
        controller_.reset();
    }

private:
    QTemporaryDir dir_;
    TestHooks hooks_;
    std::unique_ptr<zelvan::AppController> controller_;
    std::unique_ptr<zelvan::ui::AppState> state_;
};

QUICK_TEST_MAIN_WITH_SETUP(zelvan_ui, Setup)

#include "quick_test_main.moc"
