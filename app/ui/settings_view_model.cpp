/*
 * Edits a draft of the settings for QML and stores it through the controller. Each edit changes
 * draft_ and goes through save(), which shows the draft at once, counts the save and starts
 * store(). While savesUnderWay_ is above zero, sync() ignores the controller, so its older record
 * cannot overwrite newer edits; when the last save ends, the draft is taken from the controller
 * again. Edits that affect the tunnel only raise tunnelChanged_, and left() turns that flag into
 * one reconnect.
 */
#include "ui/settings_view_model.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <utility>
#include <variant>

#include "async/detach.h"
#include "build_config.h"
#include "core/describe/settings_summary.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/settings_rules.h"
#include "services/controller/app_controller.h"
#include "text/text.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

// Walks the field table, where each entry holds a key and a pointer to a member, so a new entry
// there shows up in QML without a change here. A member that is no string, bool or int64 is
// treated as a list of strings.
QVariantMap toVariantMap(const AppSettings& settings) {
    QVariantMap map;
    for (const AppSettings::Field& field : AppSettings::fields()) {
        const QString key =
            QString::fromUtf8(field.key.data(), static_cast<qsizetype>(field.key.size()));
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    map.insert(key, QString::fromStdString(settings.*member));
                } else if constexpr (std::is_same_v<T, bool>) {
                    map.insert(key, settings.*member);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    // A JavaScript number, as QML compares it; every setting fits exactly.
                    map.insert(key, static_cast<double>(settings.*member));
                } else {
                    QStringList texts;
                    for (const std::string& text : settings.*member) {
                        texts.append(QString::fromStdString(text));
                    }
                    map.insert(key, texts);
                }
            },
            field.member);
    }
    return map;
}

// The result points into what settingRanges() gives, so it must not be kept longer than that
// lives. Null means the key has no range.
const SettingRange* rangeOf(const QString& key) {
    for (const SettingRange& range : settingRanges()) {
        if (key == QLatin1String(range.key.data(), static_cast<qsizetype>(range.key.size()))) {
            return &range;
        }
    }
    return nullptr;
}

// The private IPv4 addresses other devices could reach this machine at.
QStringList readLanAddresses() {
    std::vector<NetworkInterfaceAddresses> interfaces;
    for (const QNetworkInterface& network : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceAddresses entry{network.humanReadableName().toStdString(), {}};
        for (const QNetworkAddressEntry& address : network.addressEntries()) {
            const QHostAddress ip = address.ip();
            // Loopback and link-local addresses are dropped here; the choice among the rest is
            // left to zelvan::lanAddresses, which also gets the interface names.
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() &&
                !ip.isLinkLocal()) {
                entry.ipv4.push_back(ip.toString().toStdString());
            }
        }
        interfaces.push_back(std::move(entry));
    }
    QStringList found;
    for (const std::string& address : zelvan::lanAddresses(interfaces)) {
        found.append(QString::fromStdString(address));
    }
    return found;
}

}  // namespace

SettingsViewModel::SettingsViewModel(AppController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    connect(&controller_, &AppController::changed, this, &SettingsViewModel::sync);
    // Fills the values at once, as the controller may not signal a change for a long time.
    sync();
}

SettingsViewModel* SettingsViewModel::create(QQmlEngine*, QJSEngine*) {
    return new SettingsViewModel(singletonController());
}

void SettingsViewModel::sync() {
    // Two quick edits make the count 2. After the first is stored it is 1 and the draft stays;
    // after the second it is 0 and the controller's record is taken over.
    if (savesUnderWay_ > 0) {
        return;
    }
    draft_ = controller_.settings();
    // The language may have changed too, and with it every derived line.
    values_ = toVariantMap(draft_);
    emit valuesChanged();
}

QString SettingsViewModel::routingSummary() const {
    return QString::fromStdString(zelvan::routingSummary(draft_));
}

QString SettingsViewModel::lanSubtitle() const {
    std::vector<std::string> addresses;
    for (const QString& address : lanAddresses_) {
        addresses.push_back(address.toStdString());
    }
    return QString::fromStdString(lanAccessSubtitle(draft_, addresses));
}

QString SettingsViewModel::aboutSubtitle() const {
    return QString::fromStdString(
        zelvan::aboutSubtitle(ZELVAN_VERSION, coreVersion_.toStdString()));
}

QString SettingsViewModel::defaultPingUrl() const {
    return QString::fromStdString(AppSettings::defaultPingUrl());
}

void SettingsViewModel::setTunnelChanged(bool changed) {
    if (assign(tunnelChanged_, changed)) {
        emit tunnelChangedChanged();
    }
}

// The addresses are there right away, while the version comes later with its own valuesChanged.
void SettingsViewModel::opened() {
    setTunnelChanged(false);
    lanAddresses_ = readLanAddresses();
    emit valuesChanged();
    detach(readCoreVersion(), "core version: ");
}

QCoro::Task<> SettingsViewModel::readCoreVersion() {
    // The view model can be destroyed while the core is being asked; the pointer is then null and
    // no member is touched.
    QPointer<SettingsViewModel> self(this);
    const std::string version = co_await controller_.coreVersion();
    if (self && assign(coreVersion_, QString::fromStdString(version))) {
        emit valuesChanged();
    }
}

// With no active tunnel there is nothing to reconnect, and the flag stays up until the screen
// opens again.
void SettingsViewModel::left() {
    if (!tunnelChanged_ || !tunnelActive(controller_.tunnel().state())) {
        return;
    }
    // Lowered first, so leaving again does not start a second reconnect for the same edits.
    setTunnelChanged(false);
    detach(reconnect(), "settings: ");
}

QCoro::Task<> SettingsViewModel::reconnect() {
    // The draft, not the controller's record: an edit still being stored must not be undone by
    // an older record stored after it.
    co_await controller_.updateSettings(draft_, true);
}

void SettingsViewModel::set(const QString& key, const QVariant& value) {
    const QString textForm = value.typeId() == QMetaType::Bool
                                 ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                 : value.toString();
    // Works on a copy, so a refused value leaves the draft as it was.
    AppSettings next = draft_;
    if (const std::optional<std::string> refused =
            next.assign(key.toStdString(), textForm.toStdString())) {
        qWarning().noquote() << "settings:" << QString::fromStdString(*refused);
        return;
    }
    // The exchange hands back the old draft, which save() needs for comparing.
    const AppSettings before = std::exchange(draft_, normalizedSettings(std::move(next)));
    save(before);
}

bool SettingsViewModel::setNumber(const QString& key, const QString& typed) {
    const SettingRange* range = rangeOf(key);
    Q_ASSERT_X(range != nullptr, "Settings.setNumber", "only whole-number settings have editors");
    if (range == nullptr) {
        return false;
    }
    // Spaces around the number are accepted. With a range of 1 to 10, " 10 " is taken, while "11"
    // and "abc" bring up the range message.
    const std::optional<std::int64_t> number = text::parseInt(text::trim(typed.toStdString()));
    if (!number || *number < range->min || *number > range->max) {
        controller_.showMessage(numberRangeMessage(range->min, range->max), false);
        return false;
    }
    const AppSettings before = draft_;
    // Writes through the member pointer of the range entry, so one function serves every
    // whole-number setting.
    draft_.*range->member = *number;
    save(before);
    return true;
}

// All four values are written before one save(), which costs one store instead of four.
void SettingsViewModel::setRouting(bool directTm, bool blockAds, const QString& directDomains,
                                   const QString& proxyDomains) {
    const AppSettings before = draft_;
    draft_.directTm = directTm;
    draft_.blockAds = blockAds;
    draft_.directDomains = directDomains.toStdString();
    draft_.proxyDomains = proxyDomains.toStdString();
    save(before);
}

// Starts from a default-constructed AppSettings and carries over the language alone. It goes
// through save() like an edit, so it can also lead to a reconnect.
void SettingsViewModel::reset() {
    AppSettings defaults;
    defaults.language = draft_.language;
    const AppSettings before = std::exchange(draft_, std::move(defaults));
    save(before);
}

// A range of 1 to 10 reads "1–10"; a key without a range gives an empty text.
QString SettingsViewModel::rangeHint(const QString& key) const {
    const SettingRange* range = rangeOf(key);
    return range == nullptr
               ? QString()
               : QString::number(range->min) + QChar(0x2013) + QString::number(range->max);
}

QVariantList SettingsViewModel::options(const QString& key) const {
    QVariantList options;
    for (const SettingOption& option : settingOptions(key.toStdString())) {
        options.append(QVariantMap{
            {QStringLiteral("key"),
             QString::fromUtf8(option.value.data(), static_cast<qsizetype>(option.value.size()))},
            {QStringLiteral("text"), QString::fromStdString(zelvan::tr(option.ru, option.en))},
        });
    }
    return options;
}

QString SettingsViewModel::logs() const {
    return QString::fromStdString(controller_.coreLogs());
}

// Expects draft_ to hold the new settings already. An edit that is later undone still leaves the
// flag up, because each save compares only with the draft just before it.
void SettingsViewModel::save(const AppSettings& before) {
    if (tunnelSettingsDiffer(before, draft_)) {
        setTunnelChanged(true);
    }
    values_ = toVariantMap(draft_);
    emit valuesChanged();
    // Counted before the store starts, so a change the controller signals during it finds sync()
    // held back.
    ++savesUnderWay_;
    detach(store(draft_), "settings: ");
}

// Takes its own copy, because the draft may be edited again while this one is being stored. There
// are two ways to fail: the controller answers with a refusal, or it throws.
QCoro::Task<> SettingsViewModel::store(AppSettings next) {
    QPointer<SettingsViewModel> self(this);
    std::optional<std::string> refused;
    std::optional<std::string> failure;
    try {
        std::optional<std::string> answer = co_await controller_.updateSettings(std::move(next));
        refused = std::move(answer);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Checked before any member is used, as the view model may be gone after the wait.
    if (!self) {
        co_return;
    }
    // Lowered after a failure too; otherwise sync() would stay blocked for good.
    --savesUnderWay_;
    if (failure) {
        controller_.showMessage(
            zelvan::tr("Не удалось сохранить настройки: ", "Could not save the settings: ") +
                *failure,
            false);
    } else if (refused) {
        // "key: reason": the reason is what the user needs.
        const std::size_t colon = refused->find(": ");
        // "port: too large" has its colon at 4, so the text from 6 on, "too large", is shown.
        // Without a colon the whole answer is shown.
        controller_.showMessage(colon == std::string::npos ? *refused : refused->substr(colon + 2),
                                false);
    }
    // After a failed last save this brings back the controller's values, so the screen does not go
    // on showing an edit that was not stored.
    sync();
}

}  // namespace zelvan::ui
