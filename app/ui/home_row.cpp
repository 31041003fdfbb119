/*
 * Turns subscriptions into the flat rows of the home list. buildHomeRows copies each subscription,
 * takes its surrounding state from rowsState and joins the blocks that subscriptionRows makes: a
 * header first, then servers or a note unless collapsed. Server rows hold the shared copy instead
 * of ready texts, and title() and subtitle() make those on first use. The parts of a key are
 * joined with the 0x1f separator, so a row can be recognised in a later build.
 */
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

// Joins only the parts that apply. With a limit the traffic reads "used / total"; without one it
// shows the used amount, or nothing when that is zero. The server count is added in every case, so
// the line is never empty.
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
    if (sub.refillAt) {
        parts.push_back(tr("сброс трафика ", "resets on ") + formatDate(*sub.refillAt));
    }
    const std::size_t count = sub.servers.size();
    parts.push_back(std::to_string(count) + tr(" серв.", count == 1 ? " server" : " servers"));
    std::string line;
    for (const std::string& part : parts) {
        line += (line.empty() ? "" : " · ") + part;
    }
    return line;
}

HomeRow headerRow(const Subscription& sub, const RowsState& state) {
    HomeRow row;
    // The hex escape stops before h because h is no hex digit; a marker from a to f would be
    // swallowed into the escape.
    row.key = QByteArray::fromStdString(sub.id + "\x1fh");
    row.subId = q(sub.id);
    row.subIndex = state.subIndex;
    row.kind = HomeRow::Kind::Header;
    row.name = q(sub.name);
    row.expired = state.expired;
    row.info = q(infoLine(sub, row.expired));
    if (sub.total > 0) {
        const double share = static_cast<double>(sub.usedBytes()) / static_cast<double>(sub.total);
        // Use beyond the limit counts as full: 12 of 10 GB gives 1.2, clamped to 1. Without a
        // limit this is skipped and usage keeps its -1.
        row.usage = std::clamp(share, 0.0, 1.0);
    }
    row.locked = sub.lockedLink || (sub.provider && sub.provider->lock);
    row.star = sub.provider && sub.provider->star;
    row.collapsed = state.collapsed;
    row.refreshing = state.refreshing;
    row.pinging = state.pinging;
    if (std::optional<std::string> link = sub.supportLink()) {
        row.supportLink = q(*link);
        row.telegram = isTelegramLink(*link);
    }
    if (std::optional<std::string> renew = sub.renewLink()) {
        row.renewUrl = q(*renew);
    }
    if (sub.announce) {
        row.announce = q(*sub.announce).trimmed();
    }
    if (sub.announceUrl) {
        row.announceUrl = q(*sub.announceUrl);
    }
    row.refusal = q(state.refusal);
    return row;
}

// What tells a server from its neighbours: its connection details, then its name.
QByteArray serverKey(const std::string& subId, const ServerItem& server) {
    // A named string makes each branch below an lvalue, so details refers to the stored text and a
    // long configuration is not copied.
    static const std::string none;
    const std::string& details = server.link ? *server.link : server.json ? *server.json : none;
    QByteArray key;
    // The 3 extra bytes are the two-byte marker and the one-byte separator appended below.
    key.reserve(static_cast<qsizetype>(subId.size() + details.size() + server.name.size() + 3));
    key.append(subId.data(), static_cast<qsizetype>(subId.size()));
    key.append("\x1fs");
    key.append(details.data(), static_cast<qsizetype>(details.size()));
    key.append('\x1f');
    key.append(server.name.data(), static_cast<qsizetype>(server.name.size()));
    return key;
}

}  // namespace

// Makes both texts in one go and sets textsMade, so even empty results are not computed again. A
// row without a source returns what was set, or an empty string.
const QString& HomeRow::title() const {
    if (!textsMade && source) {
        madeTitle = q(serverTitle(server().name));
        madeSubtitle = q(ServerInfo::subtitle(server()));
        textsMade = true;
    }
    return madeTitle;
}

const QString& HomeRow::subtitle() const {
    // Called for its side effect: it fills madeSubtitle too.
    title();
    return madeSubtitle;
}

void HomeRow::setTexts(QString title, QString subtitle) {
    madeTitle = std::move(title);
    madeSubtitle = std::move(subtitle);
    textsMade = true;
}

bool isTelegramLink(const std::string& link) {
    const std::string lower = text::toLower(link);
    // The slashes around each web domain keep a longer host name that contains it from matching.
    return lower.starts_with("tg://") || lower.find("://t.me/") != std::string::npos ||
           lower.find("://telegram.me/") != std::string::npos;
}

// Takes now from the caller, so one build judges every subscription's expiry at the same moment.
// selected stays -1 unless this subscription holds the selection, so a server with the same index
// elsewhere is not marked.
RowsState rowsState(const AppController& controller, const Subscription& sub, int subIndex,
                    const DateTime& now, bool holdsSelection) {
    RowsState state;
    state.subIndex = subIndex;
    state.collapsed = controller.view().isCollapsed(sub.id);
    state.refreshing = controller.updates().refreshingIds().contains(sub.id);
    state.pinging = controller.latency().pingingIds().contains(sub.id);
    state.expired = sub.expired(now);
    if (const std::string* refusal = controller.list().refusal(sub.id)) {
        state.refusal = *refusal;
    }
    if (holdsSelection) {
        state.selected = controller.list().selectedIndex();
    }
    return state;
}

std::vector<HomeRow> subscriptionRows(const std::shared_ptr<const Subscription>& source,
                                      const RowsState& state) {
    const Subscription& sub = *source;
    std::vector<HomeRow> rows;
    rows.push_back(headerRow(sub, state));
    if (state.collapsed) {
        return rows;
    }
    const bool locked = rows.front().locked;
    if (sub.servers.empty()) {
        HomeRow note;
        note.key = QByteArray::fromStdString(sub.id + "\x1fn");
        note.subId = q(sub.id);
        note.subIndex = state.subIndex;
        note.kind = HomeRow::Kind::Note;
        rows.push_back(std::move(note));
        return rows;
    }
    rows.reserve(1 + sub.servers.size());
    const QString subId = q(sub.id);
    // Servers seen so far, to number repeats.
    QHash<QByteArray, int> seen;
    for (std::size_t i = 0; i < sub.servers.size(); ++i) {
        const ServerItem& server = sub.servers[i];
        HomeRow row;
        row.key = serverKey(sub.id, server);
        // A new key starts at 0, so the first copy keeps the bare key, the second gets the suffix
        // 1 and the third 2. Without the suffix, twins would share a key, and the list model needs
        // unique keys to find a moved row.
        if (const int repeat = seen[row.key]++; repeat > 0) {
            row.key += '\x1f' + QByteArray::number(repeat);
        }
        row.subId = subId;
        row.subIndex = state.subIndex;
        row.kind = HomeRow::Kind::Server;
        row.serverIndex = static_cast<int>(i);
        row.source = source;
        row.ping = server.ping;
        row.locked = locked;
        row.selected = static_cast<std::int64_t>(i) == state.selected;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<HomeRow> buildHomeRows(const AppController& controller) {
    std::vector<HomeRow> rows;
    const DateTime now = DateTime::now();
    const auto& subs = controller.list().all();
    const Subscription* selected = controller.list().selected();
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const int subIndex = static_cast<int>(s);
        // The copy outlives later changes to the controller's list, since each server row shares
        // ownership of it.
        std::vector<HomeRow> block = subscriptionRows(
            std::make_shared<const Subscription>(subs[s]),
            rowsState(controller, subs[s], subIndex, now, subs[s].id == selected->id));
        rows.insert(rows.end(), std::make_move_iterator(block.begin()),
                    std::make_move_iterator(block.end()));
    }
    return rows;
}

}  // namespace zelvan::ui
