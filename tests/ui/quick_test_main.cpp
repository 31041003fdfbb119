// Qt Quick Test runner for the screens' own behaviour. The screens read the App singleton, so a
// started controller stands behind them, in English, over a temporary store that holds two
// subscriptions: one collapsed with servers and one without servers. Their addresses are a local
// HTTP server whose answers the tests choose (TestHooks.setServers), so a refresh never leaves
// the machine. Links are never handed to the system: the tests see them through
// TestHooks.openedUrls. The engine is a fake that connects at once and counts its connections.
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>
#include <map>
#include <memory>
#include <string>

#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "services/store/storage.h"
#include "support/fake_engine.h"
#include "support/local_http_server.h"
#include "text/json_util.h"
#include "ui/app_state.h"
#include "ui/qr_code.h"

Q_IMPORT_QML_PLUGIN(Zelvan_UiPlugin)

namespace {

// The share link of a test server; the port tells servers apart.
std::string serverLink(const std::string& name, int port) {
    return "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:" + std::to_string(port) + "#" + name;
}

// The subscriptions, served by the local server at `base`: "Folded" with two servers, "Nothing
// yet" with none, "Sealed" whose seller hides its servers' settings, "Configs" with a server
// given as a JSON configuration.
std::string subscriptions(const std::string& base) {
    // Ordinary literals: moc misreads "//" inside a raw string as a comment.
    auto list = zelvan::Json::parse(
        "[{\"id\":\"collapsed001\",\"url\":\"" + base +
        "/a\",\"name\":\"Folded\",\"upload\":0,\"download\":0,\"total\":0,"
        "\"servers\":[{\"name\":\"Oslo\",\"link\":\"" +
        serverLink("Oslo", 8388) + "\"},{\"name\":\"Riga\",\"link\":\"" + serverLink("Riga", 8389) +
        "\"}]},{\"id\":\"empty0000001\",\"url\":\"" + base +
        "/b\",\"name\":\"Nothing yet\",\"upload\":0,\"download\":0,\"total\":0,"
        "\"servers\":[]}]");
    list.push_back({{"id", "sealed000001"},
                    {"url", base + "/c"},
                    {"name", "Sealed"},
                    {"lockedLink", true},
                    {"servers", {{{"name", "Vienna"}, {"link", serverLink("Vienna", 8390)}}}}});
    const std::string config =
        R"({"outbounds":[{"protocol":"socks","tag":"proxy","settings":{"servers":[)"
        R"({"address":"127.0.0.1","port":1080}]}}]})";
    list.push_back({{"id", "config000001"},
                    {"url", base + "/d"},
                    {"name", "Configs"},
                    {"servers", {{{"name", "Lisbon"}, {"json", config}}}}});
    return list.dump();
}

}  // namespace

// What the tests reach that QML alone cannot: the clipboard, the links the screens opened, and
// the servers that the subscriptions' addresses list.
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
    // Puts a picture on the clipboard: `text`'s QR code on a grey page as a screenshot would
    // hold it, or, for "", a page without one.
    Q_INVOKABLE void setClipboardQrImage(const QString& text) {
        QImage page(640, 480, QImage::Format_RGB32);
        page.fill(QColor(0xE0, 0xE0, 0xE0));
        if (!text.isEmpty()) {
            const QImage code = zelvan::ui::qrCodeImage(text);
            QPainter painter(&page);
            painter.drawImage(QRect(120, 60, code.width() * 6, code.height() * 6), code);
        }
        QGuiApplication::clipboard()->setImage(page);
    }
    // A path for a file of this name in the test's temporary folder.
    Q_INVOKABLE QUrl tempFile(const QString& name) const {
        return QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
    }
    Q_INVOKABLE void clearOpenedUrls() {
        opened_.clear();
        emit openedUrlsChanged();
    }
    // From now on the subscription at `path` ("/a", "/b") lists servers of these names.
    Q_INVOKABLE void setServers(const QString& path, const QStringList& names) {
        std::string body;
        for (qsizetype i = 0; i < names.size(); ++i) {
            body += serverLink(names[i].toStdString(), 8388 + static_cast<int>(i)) + "\n";
        }
        bodies[path.toStdString()] = body;
    }

    // The tunnel, through the controller.
    Q_INVOKABLE void connectTunnel() { QCoro::waitFor(controller->tunnel().connectTunnel()); }
    Q_INVOKABLE void disconnectTunnel() { QCoro::waitFor(controller->tunnel().disconnectTunnel()); }
    // How often the engine was asked to connect.
    Q_INVOKABLE int engineConnects() const {
        return engine == nullptr ? 0 : static_cast<int>(engine->connected.size());
    }

    // Subscription bodies by path.
    std::map<std::string, std::string> bodies;
    zelvan::AppController* controller = nullptr;
    QString folder;
    zelvan::testing::FakeEngine* engine = nullptr;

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
        hooks_.setServers(QStringLiteral("/a"), {QStringLiteral("Oslo"), QStringLiteral("Riga")});
        server_ = std::make_unique<zelvan::testing::LocalHttpServer>(
            [this](const zelvan::testing::HttpRequest& request) {
                const auto body = hooks_.bodies.find(request.target);
                if (body == hooks_.bodies.end()) {
                    zelvan::testing::HttpResponse missing;
                    missing.status = 404;
                    return missing;
                }
                return zelvan::testing::HttpResponse::ok(body->second);
            });
        zelvan::SecureStore store(dir_.path().toStdString());
        store.writeNow(zelvan::store_keys::kSettings, R"({"language":"en"})");
        store.writeNow(zelvan::store_keys::kSubscriptions, subscriptions(server_->url("")));
        store.writeNow(zelvan::store_keys::kCollapsed, "collapsed001");
        store.writeNow(zelvan::store_keys::kHwid, "a1b2c3d4e5f60718");

        zelvan::AppController::Options options;
        options.dataFolder = dir_.path().toStdString();
        options.backgroundRefresh = false;
        options.measureAdded = false;
        options.engineFactory = [this](zelvan::VpnEngine::StatusCallback report,
                                       zelvan::VpnEngine::SettingsSource settings) {
            auto engine = std::make_unique<zelvan::testing::FakeEngine>(std::move(report),
                                                                        std::move(settings));
            engine->version = "Xray 25.3.6 (Xray, Penetrates Everything.)";
            engine->logText = "first line\nlast line";
            hooks_.engine = engine.get();
            return engine;
        };
        controller_ = std::make_unique<zelvan::AppController>(std::move(options));
        hooks_.controller = controller_.get();
        hooks_.folder = files_.path();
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
        server_.reset();
    }

private:
    QTemporaryDir dir_;
    QTemporaryDir files_;
    TestHooks hooks_;
    std::unique_ptr<zelvan::testing::LocalHttpServer> server_;
    std::unique_ptr<zelvan::AppController> controller_;
    std::unique_ptr<zelvan::ui::AppState> state_;
};

QUICK_TEST_MAIN_WITH_SETUP(zelvan_ui, Setup)

#include "quick_test_main.moc"
