/*
 * Presents the controller to QML: it keeps copies of the controller's state, signals the ones that
 * change, and turns user actions into controller calls. State flows through sync, which runs at
 * construction, on the controller's changed signal and around start-up, while longer work runs in
 * detached coroutines that report through the message signal. A coroutine may outlive the object,
 * so those that touch it after a wait hold a QPointer and check it first. The host has to register
 * the instance with setInstance before QML asks for it through create. Links received before
 * start-up has finished wait in a queue that runInit empties.
 */
#include "ui/app_state.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include "async/detach.h"
#include "build_config.h"
#include "core/describe/display_format.h"
#include "core/errors.h"
#include "core/external_link.h"
#include "core/lang.h"
#include "platform/desktop_session.h"
#include "ui/qr_code.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

// Returns the slot by reference, so setInstance and the destructor write to the same pointer the
// readers see. It starts as null.
AppState*& theInstance() {
    static AppState* instance = nullptr;
    return instance;
}

}  // namespace

// Requires a registered instance; Q_ASSERT_X checks this in debug builds only.
AppController& singletonController() {
    AppState* app = theInstance();
    Q_ASSERT_X(app != nullptr, "view-models", "the host makes the App instance before loading QML");
    return app->controller();
}

// The controller is held by reference and must outlive this object. The stored look is read before
// the first sync, which uses it to choose the theme and language while the controller is still
// loading.
AppState::AppState(AppController& controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    connect(&controller_, &AppController::changed, this, &AppState::sync);
    // Tests may run without a graphical application.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        applicationState_ = QGuiApplication::applicationState();
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                &AppState::applicationStateChanged);
    }
    readStoredLook();
    sync();
}

void AppState::readStoredLook() {
    // The loading page is the first frame: in the stored theme and language, not the defaults
    // the controller holds until it has loaded.
    if (const std::optional<AppSettings> stored = controller_.storedSettingsNow()) {
        themeBeforeReady_ = stored->theme;
        Lang::setCurrent(stored->language);
    } else {
        themeBeforeReady_.clear();
    }
}

void AppState::applicationStateChanged(Qt::ApplicationState state) {
    // Only a change into the active state counts: inactive to active polls, while active reported
    // twice does not. The new state is stored even when no poll follows, so a return during
    // loading is not made up for later.
    const bool resumed =
        state == Qt::ApplicationActive && applicationState_ != Qt::ApplicationActive;
    applicationState_ = state;
    // The home screen is up once the controller is ready and the first run is over.
    if (resumed && ready_ && onboarded_) {
        detach(controller_.pollPush(), "push: ");
    }
}

AppState::~AppState() {
    // Clears the slot only if it still points here, so destroying an older object does not
    // unregister a newer one.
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

// QML calls this static factory for the singleton instead of constructing the type, so it hands
// out the host's object on every call.
AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    AppState* instance = theInstance();
    Q_ASSERT_X(instance != nullptr, "App", "the host makes the App instance before loading QML");
    // The host owns it; the engine must not delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void AppState::start() {
    // A second call while start-up runs, or after it succeeded, does nothing. After a failure both
    // flags are false, so calling start again is a retry.
    if (starting_ || ready_) {
        return;
    }
    // Set before the coroutine is launched, because a QCoro task runs at once up to its first wait
    // and may even finish, clearing the flag, before detach returns.
    starting_ = true;
    // The detail has no signal of its own: both error properties notify through initErrorChanged,
    // so it is cleared before the message is.
    initErrorDetail_.clear();
    if (assign(initError_, QString())) {
        emit initErrorChanged();
    }
    detach(runInit(), "start-up: ");
}

void AppState::watchFolderHolder(QString socketPath) {
    holderSocket_ = std::move(socketPath);
    detach(readFolderHolder(), "folder holder: ");
}

void AppState::endFolderHolder() {
    detach(stopFolderHolder(), "folder holder: ");
}

QCoro::Task<std::optional<CommandOutcome>> AppState::askFolderHolder(QString command) {
    ForwardedCommand forwarded;
    forwarded.commandLine = QStringList{std::move(command)};
    // Copied so that the worker thread works on its own values and never reads members. After the
    // wait only locals are used, which is why no QPointer is needed here.
    const QString socket = holderSocket_;
    // The exchange blocks while it waits: off the window's thread. Named locals, not temporaries
    // in the awaited expression, which GCC 12 destroys twice.
    const auto exchange = [socket, forwarded]() -> std::optional<CommandOutcome> {
        try {
            return forwardToOwner(socket, forwarded);
        } catch (const std::exception&) {
            return std::nullopt;  // it ended while answering
        }
    };
    // Runs the blocking call on a thread pool thread; co_await then suspends this coroutine and
    // leaves the event loop free until the future finishes.
    QFuture<std::optional<CommandOutcome>> running = QtConcurrent::run(exchange);
    std::optional<CommandOutcome> answer = co_await running;
    co_return answer;
}

QCoro::Task<> AppState::readFolderHolder() {
    QPointer<AppState> self(this);
    const std::optional<CommandOutcome> status = co_await askFolderHolder("status");
    // The answer may arrive late. Once ready_ is set, sync has already cleared the text, and
    // showing it now would put back a notice that no longer applies. No answer or a non-zero
    // status also shows nothing.
    if (!self || ready_ || !status || status->status != 0) {
        co_return;
    }
    const QString text = QString::fromStdString(
                             zelvan::tr("Туннель, запущенный zelvan-cli, держит эту папку данных:",
                                        "A tunnel started by zelvan-cli holds this data folder:")) +
                         "\n" + QString::fromUtf8(status->out).trimmed() + "\n" +
                         QString::fromStdString(zelvan::tr("Zelvan откроется, когда он завершится.",
                                                           "Zelvan opens once it ends."));
    if (assign(folderHolder_, text)) {
        emit folderHolderChanged();
    }
}

QCoro::Task<> AppState::stopFolderHolder() {
    QPointer<AppState> self(this);
    const std::optional<CommandOutcome> answer = co_await askFolderHolder("disconnect");
    // A failure is only logged, and folderHolder_ is left alone; sync empties it once the
    // controller is ready.
    if (self && (!answer || answer->status != 0)) {
        // It ended meanwhile, or could not stop its core: start-up goes on when it can.
        qWarning().noquote() << "folder holder: no clean disconnect"
                             << (answer ? QString::fromUtf8(answer->err).trimmed() : QString());
    }
}

QCoro::Task<> AppState::runInit() {
    QPointer<AppState> self(this);
    std::optional<FailureText> failure;
    try {
        co_await controller_.init();
    } catch (...) {
        // The error is turned into text inside the handler, since current_exception is only set
        // there, and is acted on below after the check that this object still exists.
        failure = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    starting_ = false;
    if (failure) {
        qWarning().noquote() << "start-up failed:" << QString::fromStdString(failure->message)
                             << QString::fromStdString(failure->detail);
        sync();  // the language may have been read before the failure
        // Message and detail are both stored before the one signal they share, so QML never reads
        // a new message with an old detail. Queued links are not touched on this path and wait for
        // a later successful start.
        initError_ = QString::fromStdString(failure->message);
        initErrorDetail_ = QString::fromStdString(failure->detail);
        emit initErrorChanged();
        co_return;
    }
    sync();
    if (const std::optional<std::string> warning = desktop::privilegeWarning()) {
        emit message(QString::fromStdString(*warning), false);
    }
    // Links that came while loading, in arrival order; each starts without waiting for the last.
    const QStringList links = std::exchange(pendingLinks_, {});
    for (const QString& link : links) {
        detach(addLink(link), "deep link: ");
    }
}

// Takes the link by value: the coroutine outlives the caller's string, and a reference parameter
// would dangle after the first wait.
QCoro::Task<> AppState::addLink(QString link) {
    QPointer<AppState> self(this);
    const Outcome outcome = co_await controller_.updates().addFromText(link.toStdString());
    if (self) {
        tell(outcome);
    }
}

// An outcome with empty text stays silent, whether it succeeded or not.
void AppState::tell(const Outcome& outcome) {
    if (!outcome.text.empty()) {
        emit message(QString::fromStdString(outcome.text), outcome.good());
    }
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
        // systemDark shares this signal with dark. sync signals only when dark_ itself flips, and
        // under a fixed theme it does not, so QML would otherwise miss the new systemDark value.
        emit darkChanged();
    }
}

// The flags, language and look are copied here one by one, each with its own signal. Calling it
// again without a change emits nothing, so callers may run it freely.
void AppState::sync() {
    const AppController& c = controller_;
    if (assign(ready_, c.ready())) {
        emit readyChanged();
    }
    if (assign(onboarded_, c.view().onboarded())) {
        emit onboardedChanged();
    }
    // The ready test comes first, so the holder's notice is emptied only once start-up is over.
    if (c.ready() && assign(folderHolder_, QString())) {
        emit folderHolderChanged();
    }
    if (assign(language_, QString::fromStdString(Lang::code()))) {
        emit languageChanged();
    }
    // The stored theme counts only until the controller is ready. With nothing stored it is empty,
    // and the controller's current setting is used even before that.
    const std::string& theme =
        c.ready() || themeBeforeReady_.empty() ? c.settings().theme : themeBeforeReady_;
    // "light" and "system" are the only settings that may give a light window.
    const bool dark = theme == "light" ? false : theme == "system" ? systemDark_ : true;
    if (assign(dark_, dark)) {
        emit darkChanged();
    }
}

void AppState::addFromClipboard() {
    detach(runAddFromClipboard(), "clipboard: ");
}

QCoro::Task<> AppState::runAddFromClipboard() {
    QPointer<AppState> self(this);
    const Outcome outcome = co_await controller_.updates().addFromClipboard();
    if (self) {
        tell(outcome);
    }
}

void AppState::copyJson() {
    const Subscription* sub = controller_.list().selected();
    const ServerItem* server = controller_.list().currentServer();
    // Both pointers are tested before use, since nothing may be selected.
    if (sub == nullptr || server == nullptr) {
        tell(Outcome::failed(zelvan::tr("Сначала выберите сервер", "Select a server first")));
        return;
    }
    // Either lock is enough to refuse, and the test stands before the JSON is built, so a locked
    // server's settings never reach the clipboard.
    if (sub->lockedLink || (sub->provider && sub->provider->lock)) {
        tell(Outcome::failed(
            zelvan::tr("Настройки этого сервера закрыты продавцом — JSON скопировать нельзя",
                       "The seller has hidden this server's settings — the JSON cannot "
                       "be copied")));
        return;
    }
    const std::optional<std::string> json = controller_.selectedServerJson();
    if (!json) {
        tell(Outcome::failed(zelvan::tr("Не удалось собрать JSON этого сервера",
                                        "Could not build the JSON for this server")));
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*json));
    tell(Outcome::done(Lang::en() ? "JSON of \"" + server->name + "\" copied"
                                  : "JSON сервера «" + server->name + "» скопирован"));
}

void AppState::finishOnboarding() {
    // onboarded_ is not set here; it follows when the controller signals a change and sync reads
    // it.
    detach(controller_.finishOnboarding(), "onboarding: ");
}

QString AppState::formatBytes(double bytes) const {
    // QML numbers arrive as doubles, and the cast drops any fraction. The zelvan:: prefix is
    // needed: inside the class the bare name finds this method, not the free function.
    return QString::fromStdString(zelvan::formatBytes(static_cast<std::int64_t>(bytes)));
}

QString AppState::serverTitle(const QString& name) const {
    return QString::fromStdString(zelvan::serverTitle(name.toStdString()));
}

QString AppState::version() const {
    // QStringLiteral builds the string at compile time, so the macro has to expand to a string
    // literal.
    return QStringLiteral(ZELVAN_VERSION);
}

QString AppState::telegramChannel() const {
    return QStringLiteral(ZELVAN_TELEGRAM_CHANNEL);
}

// Both languages travel in the map, so the property can be CONSTANT and still serve a language
// change.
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
    // Counts up before use, so the first ticket is 1 and 0 is never handed out.
    const int ticket = ++lastTicket_;
    detach(runAdd(ticket, text), "add: ");
    return ticket;
}

QCoro::Task<> AppState::runAdd(int ticket, QString text) {
    QPointer<AppState> self(this);
    Outcome outcome;
    try {
        outcome = co_await controller_.updates().addFromText(text.toStdString());
    } catch (...) {
        // Turned into a failed outcome so that the caller still gets addFinished for its ticket
        // when the add throws.
        outcome = Outcome::failed(errorText(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    // Makes sure a failure carries a reason, both for the message and for the error given to
    // addFinished.
    if (!outcome.ok && outcome.text.empty()) {
        outcome.text = zelvan::tr("Не удалось добавить", "Could not add");
    }
    tell(outcome);
    const QString error = outcome.ok ? QString() : QString::fromStdString(outcome.text);
    const bool added = outcome.ok;
    // Queued: an add that ends at once must not report before the caller holds its ticket.
    QMetaObject::invokeMethod(
        this, [this, ticket, added, error] { emit addFinished(ticket, added, error); },
        Qt::QueuedConnection);
}

QString AppState::clipboardText() const {
    return QGuiApplication::clipboard()->text();
}

void AppState::copyText(const QString& text) const {
    QGuiApplication::clipboard()->setText(text);
}

namespace {

// A result map has either "error" or "text", never both, so QML can tell the cases apart by which
// key is present.
QVariantMap qrFailure(std::string_view ru, std::string_view en) {
    return {{QStringLiteral("error"), QString::fromStdString(zelvan::tr(ru, en))}};
}

}  // namespace

QVariantMap AppState::qrFromClipboard() const {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        return qrFailure("В буфере обмена нет картинки", "There is no image on the clipboard");
    }
    return qrText(image);
}

QVariantMap AppState::qrFromFile(const QUrl& file) const {
    // toLocalFile gives an empty path for a URL that is not a local file; no image can be read
    // from that, so it ends in the same error as an unreadable file.
    const QImage image = QImageReader(file.toLocalFile()).read();
    if (image.isNull()) {
        return qrFailure("Не удалось открыть картинку", "Could not open the image");
    }
    return qrText(image);
}

QVariantMap AppState::qrText(const QImage& image) {
    if (const std::optional<QString> text = readQrCode(image)) {
        return {{QStringLiteral("text"), *text}};
    }
    return qrFailure("На картинке нет QR-кода", "There is no QR code in the image");
}

bool AppState::isOpenable(const QUrl& url) {
    // The check sees the fully percent-encoded form, not the decoded one meant for display.
    return url.isValid() && isOpenableLink(url.toString(QUrl::FullyEncoded).toStdString());
}

bool AppState::openUrl(const QString& url) {
    const QUrl parsed(url.trimmed());
    // The order matters: the link must pass isOpenable before the opener sees it, and calling an
    // empty std::function would throw, so it is tested before the call. A refused link, a missing
    // opener and a failed opening share the message below, which shows the text as it was passed
    // in.
    if (isOpenable(parsed) && urlOpener_ && urlOpener_(parsed)) {
        return true;
    }
    emit message(QString::fromStdString(zelvan::tr("Не удалось открыть ", "Could not open ")) + url,
                 false);
    return false;
}

}  // namespace zelvan::ui
