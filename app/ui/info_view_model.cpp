/*
 * Supplies the information screen with device values, the core's version and the licences. Device
 * values are read from the controller at each call, and its change signal is passed on so that
 * bindings read them again. Only the version is stored, once the coroutine started by load has its
 * answer.
 */
#include "ui/info_view_model.h"

#include <QPointer>
#include <QVariantMap>

#include "async/detach.h"
#include "core/describe/settings_summary.h"
#include "core/license_entries.h"
#include "services/controller/app_controller.h"
#include "ui/license_texts.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

QString deviceValue(const DeviceInfo& info, const char* key) {
    const auto found = info.find(key);
    return found == info.end() ? QString() : QString::fromStdString(found->second);
}

}  // namespace

InfoViewModel::InfoViewModel(AppController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    connect(&controller_, &AppController::changed, this, &InfoViewModel::deviceChanged);
}

InfoViewModel* InfoViewModel::create(QQmlEngine*, QJSEngine*) {
    return new InfoViewModel(singletonController());
}

// A missing key and an empty value both come back as an empty string, so either one falls back to
// "os".
QString InfoViewModel::osName() const {
    const QString name = deviceValue(controller_.deviceInfo(), "os_name");
    return name.isEmpty() ? deviceValue(controller_.deviceInfo(), "os") : name;
}

QString InfoViewModel::model() const {
    return deviceValue(controller_.deviceInfo(), "model");
}

QString InfoViewModel::hwid() const {
    return QString::fromStdString(controller_.hwid());
}

QVariantList InfoViewModel::licenses() const {
    QVariantList list;
    for (const LicenseEntry& entry : licenseEntries()) {
        const QString text = QString::fromStdString(entry.text);
        // The first line is the licence, the rest its link: "A\nB" breaks at 1 and gives "A" and
        // "B". Without a break the index is -1: left(-1) keeps the whole text, while mid(0) would
        // repeat it as the link, hence the test.
        const qsizetype lineBreak = text.indexOf('\n');
        list.append(QVariantMap{
            {QStringLiteral("package"), QString::fromStdString(entry.package)},
            {QStringLiteral("license"), text.left(lineBreak)},
            {QStringLiteral("link"), lineBreak < 0 ? QString() : text.mid(lineBreak + 1)}});
    }
    return list;
}

QString InfoViewModel::licenseDocument(int index) const {
    const auto& entries = licenseEntries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return {};
    }
    // Qualified because the member of the same name would hide the free function.
    return ui::licenseDocument(entries[static_cast<std::size_t>(index)]);
}

void InfoViewModel::load() {
    detach(readCoreVersion(), "core version: ");
}

QCoro::Task<> InfoViewModel::readCoreVersion() {
    QPointer<InfoViewModel> self(this);
    const std::string line = co_await controller_.coreVersion();
    // `self` is tested first, as the object may have gone during the wait. An empty answer keeps
    // the version already known.
    if (self && !line.empty() &&
        assign(coreVersion_, QString::fromStdString(coreVersionNumber(line)))) {
        emit coreVersionChanged();
    }
}

}  // namespace zelvan::ui
