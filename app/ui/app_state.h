#pragma once
// The application as QML sees it (the singleton "App"): start-up with its error page, the deep
// links that wait for it, language and look, adding servers, opening links, and the shared
// display helpers. The connection, the home list and the messages have view-models of their own
// (Connection, Home, Messages), which reach the controller through this one.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "services/controller/app_controller.h"

class QQmlEngine;
class QJSEngine;
class QUrl;
class QImage;

namespace zelvan::ui {

class AppState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

    // Start-up
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString initError READ initError NOTIFY initErrorChanged)
    Q_PROPERTY(QString initErrorDetail READ initErrorDetail NOTIFY initErrorChanged)
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY onboardedChanged)
    // While start-up waits for a tunnel that zelvan-cli keeps over the same data folder: that
    // tunnel's state, for the loading page; empty otherwise.
    Q_PROPERTY(QString folderHolder READ folderHolder NOTIFY folderHolderChanged)
    // Look and language
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool en READ en NOTIFY languageChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY darkChanged)
    // Build-time facts
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString telegramChannel READ telegramChannel CONSTANT)
    // The offerings for people without a VPN: maps with name, descriptionRu, descriptionEn, link.
    Q_PROPERTY(QVariantList catalog READ catalog CONSTANT)
    // The system's fixed-pitch family, for configurations and keys.
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    explicit AppState(AppController& controller, QObject* parent = nullptr);
    ~AppState() override;

    // The one instance QML gets; the host makes it before loading any QML.
    static void setInstance(AppState* instance);
    static AppState* instance();
    static AppState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    AppController& controller() { return controller_; }

    bool ready() const { return ready_; }
    const QString& initError() const { return initError_; }
    // The system's own words behind initError, for a secondary line; empty when it has none.
    const QString& initErrorDetail() const { return initErrorDetail_; }
    bool onboarded() const { return onboarded_; }
    const QString& folderHolder() const { return folderHolder_; }
    const QString& language() const { return language_; }
    bool en() const { return language_ == QLatin1String("en"); }
    bool dark() const { return dark_; }
    bool systemDark() const { return systemDark_; }
    void setSystemDark(bool dark);
    QString version() const;
    QString telegramChannel() const;
    QVariantList catalog() const;
    QString monoFamily() const;

    // Runs the controller's start-up; a failure shows on the error page (initError).
    Q_INVOKABLE void start();
    // A zelvan-cli connect answers on the folder's socket at `socketPath`: start-up waits for
    // its tunnel to end, and the loading page says so (folderHolder).
    void watchFolderHolder(QString socketPath);
    // Asks the zelvan-cli connect that holds the folder to end its tunnel.
    Q_INVOKABLE void endFolderHolder();

    // A deep link from the command line or a second instance: added once the controller is
    // ready, kept in arrival order until then.
    void receiveLink(const QString& link);
    const QStringList& pendingLinks() const { return pendingLinks_; }

    // --- operations
    Q_INVOKABLE void addFromClipboard();
    Q_INVOKABLE void finishOnboarding();
    // Puts the selected server's JSON on the clipboard, or says why it cannot.
    Q_INVOKABLE void copyJson();

    // Adds whatever the text holds (passed on unchanged). Returns a ticket; addFinished reports
    // the outcome under it, always after this call has returned.
    Q_INVOKABLE int add(const QString& text);
    Q_INVOKABLE QString clipboardText() const;
    // Puts `text` on the clipboard as plain text.
    Q_INVOKABLE void copyText(const QString& text) const;
    // The QR code in the clipboard's image, or in an image file the user chose: { text } with
    // the text it holds, or { error } saying why there is none.
    Q_INVOKABLE QVariantMap qrFromClipboard() const;
    Q_INVOKABLE QVariantMap qrFromFile(const QUrl& file) const;

    // Opens a web or Telegram link in the system's handler. Anything else, and a link the
    // system could not open, gives a failure message instead. True when it was handed over.
    Q_INVOKABLE bool openUrl(const QString& url);
    // Links come from sellers, so only these kinds ever reach the system's handler.
    static bool isOpenable(const QUrl& url);
    // How links are handed to the system; tests replace it.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

    // Returning to the foreground asks the provider platform for push messages, while the home
    // screen is up. Connected to the application's state on construction.
    void applicationStateChanged(Qt::ApplicationState state);

    // --- display helpers, in the interface language
    Q_INVOKABLE QString formatBytes(double bytes) const;
    Q_INVOKABLE QString serverTitle(const QString& name) const;

signals:
    void readyChanged();
    void initErrorChanged();
    void onboardedChanged();
    void folderHolderChanged();
    void languageChanged();
    void darkChanged();
    // A message of the window's own: what an add, a deep link or a link opened came to. The
    // Messages view-model shows it with the controller's.
    void message(const QString& text, bool ok);
    // The outcome of add(ticket), also told as message(): on failure, why.
    void addFinished(int ticket, bool added, const QString& error);

private:
    // Reads the controller's state; signals only what changed.
    void sync();
    // The theme and language stored last time, for the frames before the controller is ready.
    void readStoredLook();
    QCoro::Task<> runInit();
    QCoro::Task<> addLink(QString link);
    QCoro::Task<> runAddFromClipboard();
    QCoro::Task<> runAdd(int ticket, QString text);
    // Hands `command` to the folder's holder; its answer, absent when nobody answered.
    QCoro::Task<std::optional<CommandOutcome>> askFolderHolder(QString command);
    QCoro::Task<> readFolderHolder();
    QCoro::Task<> stopFolderHolder();

    static QVariantMap qrText(const QImage& image);

    // Shows an outcome's text, if any, as a message of the window's own.
    void tell(const Outcome& outcome);

    AppController& controller_;
    QStringList pendingLinks_;
    bool starting_ = false;
    Qt::ApplicationState applicationState_ = Qt::ApplicationActive;
    UrlOpener urlOpener_;
    int lastTicket_ = 0;

    bool ready_ = false;
    QString initError_;
    QString initErrorDetail_;
    bool onboarded_ = false;
    QString holderSocket_;
    QString folderHolder_;
    QString language_;
    bool dark_ = true;
    bool systemDark_ = false;
    std::string themeBeforeReady_;
};

}  // namespace zelvan::ui
