#pragma once
// The controller as QML sees it (the singleton "App"): its state as properties that signal only
// when their value changed, its operations as invokable methods, the start-up with its error page,
// the deep links that wait for start-up, and the shared display helpers.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/home_rows_model.h"

class QQmlEngine;
class QJSEngine;
class QUrl;

namespace zelvan::ui {

class AppState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

    // Start-up
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString initError READ initError NOTIFY initErrorChanged)
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY onboardedChanged)
    // Look and language
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool en READ en NOTIFY languageChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY darkChanged)
    // Lists
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionCountChanged)
    Q_PROPERTY(bool pinging READ pinging NOTIFY pingingChanged)
    Q_PROPERTY(bool showCatalog READ showCatalog NOTIFY showCatalogChanged)
    Q_PROPERTY(bool refreshingAll READ refreshingAll NOTIFY refreshingAllChanged)
    Q_PROPERTY(zelvan::ui::HomeRowsModel* rows READ rows CONSTANT)
    // Connection
    Q_PROPERTY(QString state READ state NOTIFY statusChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY statusChanged)
    Q_PROPERTY(double uploadSpeed READ uploadSpeed NOTIFY statusChanged)
    Q_PROPERTY(double downloadSpeed READ downloadSpeed NOTIFY statusChanged)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY selectionChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSubName READ selectedSubName NOTIFY selectionChanged)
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
    bool onboarded() const { return onboarded_; }
    const QString& language() const { return language_; }
    bool en() const { return language_ == QLatin1String("en"); }
    bool dark() const { return dark_; }
    bool systemDark() const { return systemDark_; }
    void setSystemDark(bool dark);
    int subscriptionCount() const { return subscriptionCount_; }
    bool pinging() const { return pinging_; }
    bool showCatalog() const { return showCatalog_; }
    bool refreshingAll() const { return refreshingAll_; }
    HomeRowsModel* rows() { return &rows_; }
    const QString& state() const { return state_; }
    const QString& duration() const { return duration_; }
    double uploadSpeed() const { return uploadSpeed_; }
    double downloadSpeed() const { return downloadSpeed_; }
    bool hasServer() const { return hasServer_; }
    const QString& serverName() const { return serverName_; }
    const QString& selectedSubName() const { return selectedSubName_; }
    QString version() const;
    QString telegramChannel() const;
    QVariantList catalog() const;
    QString monoFamily() const;

    // Runs the controller's start-up; a failure shows on the error page (initError).
    Q_INVOKABLE void start();

    // A deep link from the command line or a second instance: added once the controller is
    // ready, kept in arrival order until then.
    void receiveLink(const QString& link);
    const QStringList& pendingLinks() const { return pendingLinks_; }

    // --- operations
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void select(const QString& subId, int index);
    Q_INVOKABLE void cancelPing(const QString& subId = {});
    Q_INVOKABLE void pingAll(const QString& subId = {});
    Q_INVOKABLE void refresh(const QString& subId);
    // Pull-to-refresh: refreshingAll stays true until every subscription was tried.
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void toggleCollapsed(const QString& subId);
    Q_INVOKABLE void removeSubscription(const QString& subId);
    Q_INVOKABLE void addFromClipboard();
    Q_INVOKABLE void finishOnboarding();
    // Puts the selected server's JSON on the clipboard, or says why it cannot.
    Q_INVOKABLE void copyJson();

    // Adds whatever the text holds (passed on unchanged). Returns a ticket; addFinished reports
    // the outcome under it, always after this call has returned.
    Q_INVOKABLE int add(const QString& text);
    Q_INVOKABLE QString clipboardText() const;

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
    void languageChanged();
    void darkChanged();
    void subscriptionCountChanged();
    void pingingChanged();
    void showCatalogChanged();
    void refreshingAllChanged();
    void statusChanged();
    void selectionChanged();
    // A controller message to show in a floating bar; ok is undefined for information.
    void message(const QString& text, const QVariant& ok);
    // The outcome of add(ticket): on failure, the message the controller raised while this add
    // ran, else a general one.
    void addFinished(int ticket, bool added, const QString& error);

private:
    // Reads the controller's state; signals only what changed.
    void sync();
    QCoro::Task<> runInit();
    QCoro::Task<> addLink(QString link);
    QCoro::Task<> runRefreshAll();
    QCoro::Task<> runAddFromClipboard();
    QCoro::Task<> runAdd(int ticket, QString text);

    AppController& controller_;
    HomeRowsModel rows_;
    // What the rows were last built from; none before the first build.
    struct RowsKey {
        std::uint64_t revision = 0;
        std::string language;
        std::int64_t minute = 0;
        bool operator==(const RowsKey&) const = default;
    };
    std::optional<RowsKey> rowsKey_;
    QStringList pendingLinks_;
    bool starting_ = false;
    Qt::ApplicationState applicationState_ = Qt::ApplicationActive;
    UrlOpener urlOpener_;
    int lastTicket_ = 0;
    // Controller messages seen so far: tells whether one was raised while an add ran.
    std::uint64_t messagesSeen_ = 0;

    bool ready_ = false;
    QString initError_;
    bool onboarded_ = false;
    QString language_;
    bool dark_ = true;
    bool systemDark_ = false;
    int subscriptionCount_ = 0;
    bool pinging_ = false;
    bool showCatalog_ = true;
    bool refreshingAll_ = false;
    QString state_;
    QString duration_;
    double uploadSpeed_ = 0;
    double downloadSpeed_ = 0;
    bool hasServer_ = false;
    QString serverName_;
    QString selectedSubName_;
};

}  // namespace zelvan::ui
