/*
 * Keeps one ManualServerForm and lets QML edit it by field name. Each edit lands in the form, and
 * formChanged makes QML read the values and the protocol's choice lists again. Nothing is judged
 * while typing: save() collects the problems, and only a form without any is turned into a link
 * and handed to AppState. The view model then stays busy until addFinished brings back the ticket
 * that add() returned.
 */
#include "ui/manual_entry_view_model.h"

#include <array>
#include <string_view>
#include <utility>

#include "ui/app_state.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {
namespace {

// Every field but the protocol, by the name QML uses.
constexpr std::array<std::pair<std::string_view, std::string ManualServerForm::*>, 18> kFields{{
    {"network", &ManualServerForm::network},
    {"security", &ManualServerForm::security},
    {"flow", &ManualServerForm::flow},
    {"method", &ManualServerForm::method},
    {"xhttpMode", &ManualServerForm::xhttpMode},
    {"fingerprint", &ManualServerForm::fingerprint},
    {"name", &ManualServerForm::name},
    {"address", &ManualServerForm::address},
    {"port", &ManualServerForm::port},
    {"secret", &ManualServerForm::secret},
    {"host", &ManualServerForm::host},
    {"path", &ManualServerForm::path},
    {"serviceName", &ManualServerForm::serviceName},
    {"sni", &ManualServerForm::sni},
    {"alpn", &ManualServerForm::alpn},
    {"publicKey", &ManualServerForm::publicKey},
    {"shortId", &ManualServerForm::shortId},
    {"spiderX", &ManualServerForm::spiderX},
}};

// Passes the length along, since a string_view need not end in a zero byte.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Range>
QStringList toList(const Range& values) {
    QStringList list;
    for (std::string_view value : values) {
        list.append(qt(value));
    }
    return list;
}

}  // namespace

// AppState is shared, so this slot also hears of adds started elsewhere; finished() tells them
// apart by ticket.
ManualEntryViewModel::ManualEntryViewModel(QObject* parent) : QObject(parent) {
    connect(AppState::instance(), &AppState::addFinished, this, &ManualEntryViewModel::finished);
}

// The protocol is inserted by hand because kFields leaves it out.
QVariantMap ManualEntryViewModel::form() const {
    QVariantMap map;
    map.insert(QStringLiteral("protocol"), QString::fromStdString(form_.protocol));
    for (const auto& [name, member] : kFields) {
        map.insert(qt(name), QString::fromStdString(form_.*member));
    }
    return map;
}

QStringList ManualEntryViewModel::networks() const {
    return toList(ManualServerForm::networksFor(form_.protocol));
}

QStringList ManualEntryViewModel::securities() const {
    return toList(ManualServerForm::securitiesFor(form_.protocol));
}

// An unknown name gives an empty list, and so do "network" and "security", whose choices follow
// the protocol.
QStringList ManualEntryViewModel::choices(const QString& field) const {
    if (field == QLatin1String("protocol")) {
        return toList(ManualServerForm::kProtocols);
    }
    if (field == QLatin1String("flow")) {
        return toList(ManualServerForm::kFlows);
    }
    if (field == QLatin1String("method")) {
        return toList(ManualServerForm::kMethods);
    }
    if (field == QLatin1String("xhttpMode")) {
        return toList(ManualServerForm::kXhttpModes);
    }
    if (field == QLatin1String("fingerprint")) {
        return toList(ManualServerForm::kFingerprints);
    }
    return {};
}

// A name missing from kFields, "protocol" included, runs into the assertion in a debug build and
// changes nothing in a release build.
void ManualEntryViewModel::set(const QString& field, const QString& value) {
    for (const auto& [name, member] : kFields) {
        if (field == qt(name)) {
            if (assign(form_.*member, value.toStdString())) {
                emit formChanged();
            }
            // Returns even when the value stayed the same, so only an unmatched name gets past the
            // loop.
            return;
        }
    }
    Q_ASSERT_X(false, "ManualEntry.set", "every field of the form has a name in kFields");
}

void ManualEntryViewModel::setProtocol(const QString& protocol) {
    if (protocol.toStdString() == form_.protocol) {
        return;
    }
    form_.setProtocol(protocol.toStdString());
    emit formChanged();
}

// Leaves problems_ alone, so reading the link never brings up messages on a half-filled form.
QString ManualEntryViewModel::link() const {
    if (!form_.problems().empty()) {
        return {};
    }
    return QString::fromStdString(buildLink(form_));
}

bool ManualEntryViewModel::save() {
    if (busy_) {
        return false;
    }
    // Keyed by field: if a field has several problems, the last one is shown.
    QVariantMap found;
    for (const auto& [field, message] : form_.problems()) {
        found.insert(QString::fromStdString(field), QString::fromStdString(message));
    }
    if (assign(problems_, found)) {
        emit problemsChanged();
    }
    // Tested after the update above, so a form that now passes has also dropped its old messages.
    if (!problems_.isEmpty()) {
        return false;
    }
    busy_ = true;
    emit busyChanged();
    // Clearing the old error first lets the same failure signal again on the next try.
    if (assign(error_, QString())) {
        emit errorChanged();
    }
    ticket_ = AppState::instance()->add(QString::fromStdString(buildLink(form_)));
    return true;
}

void ManualEntryViewModel::finished(int ticket, bool added, const QString& error) {
    if (ticket != ticket_) {
        return;
    }
    // The form is free again before the outcome goes out, so a handler of added() can already
    // start another save.
    ticket_ = 0;
    busy_ = false;
    emit busyChanged();
    if (added) {
        // The parameter hides the signal of the same name, hence this->.
        emit this->added();
    } else if (assign(error_, error)) {
        emit errorChanged();
    }
}

}  // namespace zelvan::ui
