#include "ui/home_row.h"

#include <QHash>
#include <algorithm>

#include "core/describe/display_format.h"
#include "core/describe/server_info.h"
#include "core/lang.h"
#include "text/text.h"

namespace zelvan::ui {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string infoLine(const Subscription& sub, bool expired) {
    std::vector<std::string> parts;
    if (sub.expiresAt) {
        parts.push_back((expired ? tr("закончилась ", "expired ") : tr("до ", "until ")) +
                        formatDate(*sub.expiresAt));
    }
    const std::int64_t used = sub.usedBytes();
    if (sub.total > 0) {
        parts.push_back(formatBytes(used) + " / " + formatBytes(sub.total));
    } else if (used > 0) {
        parts.push_back(formatBytes(used));
    }
    const std::size_t count = sub.servers.size();
    parts.push_back(std::to_string(count) + tr(" серв.", count == 1 ? " server" : " servers"));
    std::string line;
    for (const std::string& part : parts) {
        line += (line.empty() ? "" : " · ") + part;
    }
    return line;
}

HomeRow headerRow(const AppController& controller, const Subscription& sub, int subIndex,
                  const DateTime& now) {
    HomeRow row;
    row.key = QByteArray::fromStdString(sub.id + "\x1fh");
    row.subId = q(sub.id);
    row.subIndex = subIndex;
    row.kind = HomeRow::kHeader;
    row.name = q(sub.name);
    row.expired = sub.expired(now);
    row.info = q(infoLine(sub, row.expired));
    if (sub.total > 0) {
        const double share = static_cast<double>(sub.usedBytes()) / static_cast<double>(sub.total);
        row.usage = std::clamp(share, 0.0, 1.0);
    }
    row.locked = sub.lockedLink || (sub.provider && sub.provider->lock);
    row.star = sub.provider && sub.provider->star;
    row.collapsed = controller.isCollapsed(sub.id);
    row.refreshing = controller.refreshingIds().contains(sub.id);
    row.pinging = controller.pingingIds().contains(sub.id);
    if (std::optional<std::string> link = sub.supportLink()) {
        row.supportLink = q(*link);
        row.telegram = isTelegramLink(*link);
    }
    if (sub.provider && sub.provider->renewUrl) {
        row.renewUrl = q(*sub.provider->renewUrl);
    }
    if (sub.announce) {
        row.announce = q(*sub.announce).trimmed();
    }
    return row;
}

// What tells a server from its neighbours: its connection details, then its name.
QByteArray serverKey(const std::string& subId, const ServerItem& server) {
    static const std::string none;
    const std::string& details = server.link ? *server.link : server.json ? *server.json : none;
    QByteArray key;
    key.reserve(static_cast<qsizetype>(subId.size() + details.size() + server.name.size() + 3));
    key.append(subId.data(), static_cast<qsizetype>(subId.size()));
    key.append("\x1fs");
    key.append(details.data(), static_cast<qsizetype>(details.size()));
    key.append('\x1f');
    key.append(server.name.data(), static_cast<qsizetype>(server.name.size()));
    return key;
}

}  // namespace

bool isTelegramLink(const std::string& link) {
    const std::string lower = text::toLower(link);
    return lower.starts_with("tg://") || lower.find("://t.me/") != std::string::npos ||
           lower.find("://telegram.me/") != std::string::npos;
}

std::vector<HomeRow> buildHomeRows(const AppController& controller) {
    std::vector<HomeRow> rows;
    const DateTime now = DateTime::now();
    const Subscription* selected = controller.selectedSub();
    const auto& subs = controller.subscriptions();
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const Subscription& sub = subs[s];
        const int subIndex = static_cast<int>(s);
        HomeRow header = headerRow(controller, sub, subIndex, now);
        const bool collapsed = header.collapsed;
        const bool pinging = header.pinging;
        const bool locked = header.locked;
        rows.push_back(std::move(header));
        if (collapsed) {
            continue;
        }
        if (sub.servers.empty()) {
            HomeRow note;
            note.key = QByteArray::fromStdString(sub.id + "\x1fn");
            note.subId = q(sub.id);
            note.subIndex = subIndex;
            note.kind = HomeRow::kNote;
            rows.push_back(std::move(note));
            continue;
        }
        const bool isSelectedSub = selected != nullptr && selected->id == sub.id;
        // Servers seen so far in this subscription, to number repeats.
        QHash<QByteArray, int> seen;
        for (std::size_t i = 0; i < sub.servers.size(); ++i) {
            const ServerItem& server = sub.servers[i];
            HomeRow row;
            row.key = serverKey(sub.id, server);
            if (const int repeat = seen[row.key]++; repeat > 0) {
                row.key += '\x1f' + QByteArray::number(repeat);
            }
            row.subId = q(sub.id);
            row.subIndex = subIndex;
            row.kind = static_cast<int>(i);
            row.title = q(serverTitle(server.name));
            row.subtitle = q(ServerInfo::subtitle(server));
            if (server.ping) {
                row.ping = QVariant::fromValue(static_cast<qint64>(*server.ping));
            }
            row.pinging = pinging;
            row.locked = locked;
            row.selected =
                isSelectedSub && static_cast<std::int64_t>(i) == controller.selectedIndex();
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace zelvan::ui
