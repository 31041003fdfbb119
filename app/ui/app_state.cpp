#include "ui/app_state.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <chrono>

#include "async/detach.h"
#include "build_config.h"
#include "core/describe/display_format.h"
#include "core/errors.h"
#include "core/external_link.h"
#include "core/lang.h"

namespace zelvan::ui {
namespace {

AppState*& theInstance() {
    static AppState* instance = nullptr;
    return instance;
}

// Assigns and reports whether anything changed, so each signal fires only on a real change.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

}  // namespace

AppState::AppState(AppController& controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      rows_(this),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    connect(&controller_, &AppController::changed, this, &AppState::sync);
    // Tests may run without a graphical application.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        applicationState_ = QGuiApplication::applicationState();
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                &AppState::applicationStateChanged);
    }
    sync();
}

void AppState::applicationStateChanged(Qt::ApplicationState state) {
    const bool resumed =
        state == Qt::ApplicationActive && applicationState_ != Qt::ApplicationActive;
    applicationState_ = state;
    // The home screen is up once the controller is ready and the first run is over.
    if (resumed && ready_ && onboarded_) {
        detach(controller_.pollPush(), "push: ");
    }
}

AppState::~AppState() {
    if (theInstance() == this) {
        theInstance() = nullptr;
    }
}

void AppState::setInstance(AppState* instance) {
    theInstance() = instance;
}

AppState* AppState::instance() {
    return theInstance();
}

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    AppState* instance = theInstance();
    Q_ASSERT_X(instance != nullptr, "App", "the host makes the App instance before loading QML");
    // The host owns it; the engine must not delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void AppState::start() {
    if (starting_ || ready_) {
        return;
    }
    starting_ = true;
    if (assign(initError_, QString())) {
        emit initErrorChanged();
    }
    detach(runInit(), "start-up: ");
}

QCoro::Task<> AppState::runInit() {
    QPointer<AppState> self(this);
    std::optional<std::string> failure;
    try {
        co_await controller_.init();
    } catch (...) {
        failure = errorText(std::current_exception());
        if (failure->empty()) {
            failure = zelvan::tr("Неизвестная ошибка", "Unknown error");
        }
    }
    if (!self) {
        co_return;
    }
    starting_ = false;
    if (failure) {
        qWarning().noquote() << "start-up failed:" << QString::fromStdString(*failure);
        sync();  // the language may have been read before the failure
        initError_ = QString::fromStdString(*failure);
        emit initErrorChanged();
        co_return;
    }
    sync();
    // Links that came while loading, in arrival order; each starts without waiting for the last.
    const QStringList links = std::exchange(pendingLinks_, {});
    for (const QString& link : links) {
        detach(addLink(link), "deep link: ");
    }
}

QCoro::Task<> AppState::addLink(QString link) {
    co_await controller_.addFromText(link.toStdString());
}

void AppState::receiveLink(const QString& link) {
    // While start-up is still replaying the queue, later links join its end.
    if (ready_ && !starting_) {
        detach(addLink(link), "deep link: ");
    } else {
        pendingLinks_.append(link);
    }
}

void AppState::setSystemDark(bool dark) {
    if (assign(systemDark_, dark)) {
        sync();
        emit darkChanged();
    }
}

void AppState::sync() {
    const AppController& c = controller_;
    if (assign(ready_, c.ready())) {
        emit readyChanged();
    }
    if (assign(onboarded_, c.onboarded())) {
        emit onboardedChanged();
    }
    if (assign(language_, QString::fromStdString(Lang::code()))) {
        emit languageChanged();
    }
    const std::string& theme = c.settings().theme;
    // "light" and "system" are the only settings that may give a light window.
    const bool dark = theme == "light" ? false : theme == "system" ? systemDark_ : true;
    if (assign(dark_, dark)) {
        emit darkChanged();
    }
    if (assign(subscriptionCount_, static_cast<int>(c.subscriptions().size()))) {
        emit subscriptionCountChanged();
    }
    if (assign(pinging_, c.pinging())) {
        emit pingingChanged();
    }
    if (assign(showCatalog_, c.showCatalog())) {
        emit showCatalogChanged();
    }

    const CoreStatus& status = c.status();
    bool statusDiffers = assign(state_, QString::fromLatin1(connectionStateText(status.state)));
    statusDiffers = assign(duration_, QString::fromStdString(status.duration)) || statusDiffers;
    statusDiffers = assign(uploadSpeed_, static_cast<double>(status.uploadSpeed)) || statusDiffers;
    statusDiffers =
        assign(downloadSpeed_, static_cast<double>(status.downloadSpeed)) || statusDiffers;
    if (statusDiffers) {
        emit statusChanged();
    }

    const ServerItem* server = c.currentServer();
    const Subscription* sub = c.selectedSub();
    bool selectionDiffers = assign(hasServer_, server != nullptr);
    selectionDiffers =
        assign(serverName_, server ? QString::fromStdString(server->name) : QString()) ||
        selectionDiffers;
    selectionDiffers =
        assign(selectedSubName_, sub ? QString::fromStdString(sub->name) : QString()) ||
        selectionDiffers;
    if (selectionDiffers) {
        emit selectionChanged();
    }

    // Once a second while connected only the status changes: the rows stay as they are unless
    // the controller's content, the language or the minute (a subscription may have expired)
    // moved on.
    const RowsKey key{c.contentRevision(), Lang::code(),
                      std::chrono::duration_cast<std::chrono::minutes>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()};
    if (rowsKey_ != key) {
        rowsKey_ = key;
        rows_.update(buildHomeRows(c));
    }

    // Read the kind before taking the message: takeMessage leaves messageOk as it was.
    const std::optional<bool> ok = c.messageOk();
    if (std::optional<std::string> text = controller_.takeMessage()) {
        ++messagesSeen_;
        emit message(QString::fromStdString(*text), ok ? QVariant(*ok) : QVariant());
    }
}

void AppState::toggle() {
    detach(controller_.toggle(), "toggle: ");
}

void AppState::select(const QString& subId, int index) {
    detach(controller_.select(subId.toStdString(), index), "select: ");
}

void AppState::cancelPing(const QString& subId) {
    controller_.cancelPing(subId.isEmpty() ? std::nullopt
                                           : std::optional<std::string>(subId.toStdString()));
}

void AppState::pingAll(const QString& subId) {
    detach(controller_.pingAll(subId.isEmpty() ? std::nullopt
                                               : std::optional<std::string>(subId.toStdString())),
           "ping: ");
}

void AppState::refresh(const QString& subId) {
    detach(controller_.refresh(subId.toStdString()), "refresh: ");
}

void AppState::refreshAll() {
    if (refreshingAll_) {
        return;
    }
    refreshingAll_ = true;
    emit refreshingAllChanged();
    detach(runRefreshAll(), "refresh: ");
}

QCoro::Task<> AppState::runRefreshAll() {
    QPointer<AppState> self(this);
    try {
        co_await controller_.refreshAll();
    } catch (...) {
        if (self) {
            self->refreshingAll_ = false;
            emit self->refreshingAllChanged();
        }
        throw;
    }
    if (self) {
        refreshingAll_ = false;
        emit refreshingAllChanged();
    }
}

void AppState::toggleCollapsed(const QString& subId) {
    controller_.toggleCollapsed(subId.toStdString());
}

void AppState::removeSubscription(const QString& subId) {
    detach(controller_.removeSubscription(subId.toStdString()), "remove: ");
}

void AppState::addFromClipboard() {
    detach(runAddFromClipboard(), "clipboard: ");
}

QCoro::Task<> AppState::runAddFromClipboard() {
    co_await controller_.addFromClipboard();
}

void AppState::copyJson() {
    const Subscription* sub = controller_.selectedSub();
    const ServerItem* server = controller_.currentServer();
    if (sub == nullptr || server == nullptr) {
        controller_.showMessage(zelvan::tr("Сначала выберите сервер", "Select a server first"), false);
        return;
    }
    if (sub->lockedLink || (sub->provider && sub->provider->lock)) {
        controller_.showMessage(
            zelvan::tr("Настройки этого сервера закрыты продавцом — JSON скопировать нельзя",
                       "The seller has hidden this server's settings — the JSON cannot "
                       "be copied"),
            false);
        return;
    }
    const std::optional<std::string> json = controller_.selectedServerJson();
    if (!json) {
        controller_.showMessage(zelvan::tr("Не удалось собрать JSON этого сервера",
                                      "Could not build the JSON for this server"),
                           false);
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*json));
    controller_.showMessage(Lang::en() ? "JSON of \"" + server->name + "\" copied"
                                  : "JSON сервера «" + server->name + "» скопирован",
                       true);
}

void AppState::finishOnboarding() {
    detach(controller_.finishOnboarding(), "onboarding: ");
}

QString AppState::formatBytes(double bytes) const {
    return QString::fromStdString(zelvan::formatBytes(static_cast<std::int64_t>(bytes)));
}

QString AppState::serverTitle(const QString& name) const {
    return QString::fromStdString(zelvan::serverTitle(name.toStdString()));
}

QString AppState::version() const {
    return QStringLiteral(ZELVAN_VERSION);
}

QString AppState::telegramChannel() const {
    return QStringLiteral(ZELVAN_TELEGRAM_CHANNEL);
}

QVariantList AppState::catalog() const {
    QVariantMap entry;
    entry.insert(QStringLiteral("name"), QStringLiteral(ZELVAN_CATALOG_NAME));
    entry.insert(QStringLiteral("descriptionRu"), QStringLiteral(ZELVAN_CATALOG_DESCRIPTION_RU));
    entry.insert(QStringLiteral("descriptionEn"), QStringLiteral(ZELVAN_CATALOG_DESCRIPTION_EN));
    entry.insert(QStringLiteral("link"), telegramChannel());
    return {entry};
}

QString AppState::monoFamily() const {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

int AppState::add(const QString& text) {
    const int ticket = ++lastTicket_;
    detach(runAdd(ticket, text), "add: ");
    return ticket;
}

QCoro::Task<> AppState::runAdd(int ticket, QString text) {
    QPointer<AppState> self(this);
    const std::uint64_t seenBefore = messagesSeen_;
    bool added = false;
    QString error;
    try {
        added = co_await controller_.addFromText(text.toStdString());
    } catch (...) {
        error = QString::fromStdString(errorText(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    if (added) {
        error.clear();
    } else if (error.isEmpty()) {
        // Only a message raised during this add explains it; an older one would mislead.
        const std::optional<std::string>& last = controller_.lastMessage();
        error = QString::fromStdString(messagesSeen_ != seenBefore && last
                                           ? *last
                                           : zelvan::tr("Не удалось добавить", "Could not add"));
    }
    // Queued: an add that ends at once must not report before the caller holds its ticket.
    QMetaObject::invokeMethod(
        this, [this, ticket, added, error] { emit addFinished(ticket, added, error); },
        Qt::QueuedConnection);
}

QString AppState::clipboardText() const {
    return QGuiApplication::clipboard()->text();
}

bool AppState::isOpenable(const QUrl& url) {
    return url.isValid() && isOpenableLink(url.toString(QUrl::FullyEncoded).toStdString());
}

bool AppState::openUrl(const QString& url) {
    const QUrl parsed(url.trimmed());
    if (isOpenable(parsed) && urlOpener_ && urlOpener_(parsed)) {
        return true;
    }
    emit message(QString::fromStdString(zelvan::tr("Не удалось открыть ", "Could not open ")) + url,
                 QVariant(false));
    return false;
}

}  // namespace zelvan::ui
