/*
 * Shows one server, chosen by subscription id and index, as plain values for QML. Setting either
 * half, a change in the controller or a new latency result for this server leads to read(), which
 * looks the server up afresh and refills every line before a single detailsChanged. No pointer to
 * the server is kept between reads, so a list that changed or shrank in the meantime does no harm.
 */
#include "ui/server_details_view_model.h"

#include <QVariantMap>

#include "core/describe/display_format.h"
#include "core/describe/server_info.h"
#include "core/lang.h"
#include "services/controller/app_controller.h"
#include "ui/view_model_support.h"

namespace zelvan::ui {

ServerDetailsViewModel::ServerDetailsViewModel(QObject* parent) : QObject(parent) {
    AppController& controller = singletonController();
    connect(&controller, &AppController::changed, this, &ServerDetailsViewModel::read);
    connect(&controller.latency(), &LatencyScheduler::resultArrived, this,
            [this](const std::string& subscriptionId, int index) {
                // Results arrive for every server measured; only the one on show is worth a new
                // read.
                if (QString::fromStdString(subscriptionId) == subscriptionId_ && index == index_) {
                    read();
                }
            });
}

// Moving to another server sets id and index one after the other, so a read can happen in between
// with the new id and the old index; the second setter puts that right.
void ServerDetailsViewModel::setSubscriptionId(const QString& id) {
    if (assign(subscriptionId_, id)) {
        emit serverChanged();
        read();
    }
}

void ServerDetailsViewModel::setIndex(int index) {
    if (assign(index_, index)) {
        emit serverChanged();
        read();
    }
}

void ServerDetailsViewModel::read() {
    const Subscription* sub = singletonController().list().find(subscriptionId_.toStdString());
    // The order matters: the index is compared as unsigned only after negative values, such as the
    // initial -1, are ruled out.
    const bool exists =
        sub != nullptr && index_ >= 0 && static_cast<std::size_t>(index_) < sub->servers.size();
    found_ = exists;
    if (!exists) {
        title_.clear();
        subtitle_.clear();
        pingText_.clear();
        fields_.clear();
        link_.clear();
        prettyJson_.clear();
        emit detailsChanged();
        return;
    }
    const ServerItem& server = sub->servers[static_cast<std::size_t>(index_)];
    const bool locked = sub->lockedLink || (sub->provider && sub->provider->lock);
    // The lock wins over the kind of server, so a locked JSON server shows as Locked.
    view_ = locked ? Locked : server.json ? JsonView : Fields;
    title_ = QString::fromStdString(serverTitle(server.name));
    subtitle_ = QString::fromStdString(ServerInfo::subtitle(server));
    // A failed ping is tested first, then a measured one, such as "48 ms"; a server not yet pinged
    // gets an empty text.
    pingText_ = server.ping.failed()
                    ? QString::fromStdString(zelvan::tr("не отвечает", "no response"))
                : server.ping.measured() ? QString::number(server.ping.milliseconds()) +
                                               QString::fromStdString(zelvan::tr(" мс", " ms"))
                                         : QString();
    // Emptied before the lock is looked at, so a server that has become locked loses the details
    // read earlier.
    fields_.clear();
    link_.clear();
    prettyJson_.clear();
    // The seller hides everything technical: nothing of it leaves the controller.
    if (!locked) {
        for (const auto& [label, value] : ServerInfo::fields(server)) {
            fields_.append(QVariantMap{{QStringLiteral("label"), QString::fromStdString(label)},
                                       {QStringLiteral("value"), QString::fromStdString(value)}});
        }
        link_ = server.json ? QString() : QString::fromStdString(server.link.value_or(""));
        prettyJson_ = QString::fromStdString(ServerInfo::prettyJson(server));
    }
    emit detailsChanged();
}

}  // namespace zelvan::ui
