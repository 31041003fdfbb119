/*
 * Keeps the shown rows in step with new builds while telling the view only what changed. update
 * takes a whole list and updateBlocks one block per subscription; both use updateRange, which
 * matches rows by key and removes, moves, inserts or rewrites them in place. structural_ counts
 * the rows that were removed, moved or inserted during an update. headers_ maps a subscription's
 * id to its header's row and is rebuilt after such a shift, so that serverRow and setPing find a
 * server without a search. Each change to the number or order of rows sits between Qt's matching
 * begin and end calls.
 */
#include "ui/home_rows_model.h"

#include <QSet>
#include <algorithm>
#include <iterator>

namespace zelvan::ui {
namespace {

// What the list's delegates choose by.
QString kindName(HomeRow::Kind kind) {
    switch (kind) {
        case HomeRow::Kind::Header:
            return QStringLiteral("header");
        case HomeRow::Kind::Note:
            return QStringLiteral("note");
        case HomeRow::Kind::Server:
            break;
    }
    return QStringLiteral("server");
}

// Milliseconds for a measured server; nothing otherwise (a failure has its own role).
QVariant pingValue(const Ping& ping) {
    // An empty QVariant reads as undefined in QML, which keeps an unmeasured server apart from a
    // time of 0 ms.
    return ping.measured() ? QVariant::fromValue(static_cast<qint64>(ping.milliseconds()))
                           : QVariant();
}

// Both rows need a source, since server() reads through it without a check. Rows that fail this
// test are compared by their texts instead.
bool fromServers(const HomeRow& was, const HomeRow& is) {
    return was.source && is.source && was.kind == HomeRow::Kind::Server &&
           is.kind == HomeRow::Kind::Server;
}

// Rows made from servers are compared by what their texts are made from, so comparing makes no
// texts.
bool titleDiffers(const HomeRow& was, const HomeRow& is) {
    return fromServers(was, is) ? was.server().name != is.server().name : was.title() != is.title();
}

bool subtitleDiffers(const HomeRow& was, const HomeRow& is) {
    if (!fromServers(was, is)) {
        return was.subtitle() != is.subtitle();
    }
    const ServerItem& a = was.server();
    const ServerItem& b = is.server();
    // A further field used for the subtitle needs a check here too, or the old text would be kept.
    return a.description != b.description || a.link != b.link || a.json != b.json;
}

// The roles whose values differ between two builds of the same row.
QList<int> changedRoles(const HomeRow& was, const HomeRow& is) {
    // SubIdRole has no check, because the two rows share a key and the key begins with the
    // subscription's id. Another role left out here would keep the delegate on its old value
    // although the row itself was replaced.
    QList<int> roles;
    auto check = [&](bool differs, HomeRowsModel::Role role) {
        if (differs) {
            roles.append(role);
        }
    };
    using M = HomeRowsModel;
    check(was.kind != is.kind, M::KindRole);
    check(was.serverIndex != is.serverIndex, M::ServerIndexRole);
    check(was.subIndex != is.subIndex, M::SubIndexRole);
    check(was.name != is.name, M::NameRole);
    check(was.info != is.info, M::InfoRole);
    check(was.usage != is.usage, M::UsageRole);
    check(was.expired != is.expired, M::ExpiredRole);
    check(was.locked != is.locked, M::LockedRole);
    check(was.star != is.star, M::StarRole);
    check(was.collapsed != is.collapsed, M::CollapsedRole);
    check(was.refreshing != is.refreshing, M::RefreshingRole);
    // One role serves two sources, the header's flag and a server's measuring state, just as
    // data() reads them. A step between two states that both read as not measuring is reported as
    // well, which costs only a second read.
    check(was.pinging != is.pinging || was.ping.state() != is.ping.state(), M::PingingRole);
    check(was.supportLink != is.supportLink, M::SupportLinkRole);
    check(was.telegram != is.telegram, M::TelegramRole);
    check(was.renewUrl != is.renewUrl, M::RenewUrlRole);
    check(was.announce != is.announce, M::AnnounceRole);
    check(was.announceUrl != is.announceUrl, M::AnnounceUrlRole);
    check(was.refusal != is.refusal, M::RefusalRole);
    check(titleDiffers(was, is), M::TitleRole);
    check(subtitleDiffers(was, is), M::SubtitleRole);
    check(pingValue(was.ping) != pingValue(is.ping), M::PingRole);
    check(was.ping.failed() != is.ping.failed(), M::PingFailedRole);
    check(was.selected != is.selected, M::SelectedRole);
    return roles;
}

}  // namespace

HomeRowsModel::HomeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int HomeRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeRowsModel::data(const QModelIndex& index, int role) const {
    // After this the row number is known to be in range, so rows_ is read without a further check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const HomeRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KindRole:
            return kindName(row.kind);
        case ServerIndexRole:
            return row.serverIndex;
        case SubIdRole:
            return row.subId;
        case SubIndexRole:
            return row.subIndex;
        case NameRole:
            return row.name;
        case InfoRole:
            return row.info;
        case UsageRole:
            return row.usage;
        case ExpiredRole:
            return row.expired;
        case LockedRole:
            return row.locked;
        case StarRole:
            return row.star;
        case CollapsedRole:
            return row.collapsed;
        case RefreshingRole:
            return row.refreshing;
        case PingingRole:
            return row.kind == HomeRow::Kind::Server ? row.ping.state() == Ping::State::Measuring
                                                     : row.pinging;
        case SupportLinkRole:
            return row.supportLink;
        case TelegramRole:
            return row.telegram;
        case RenewUrlRole:
            return row.renewUrl;
        case AnnounceRole:
            return row.announce;
        case AnnounceUrlRole:
            return row.announceUrl;
        case RefusalRole:
            return row.refusal;
        case TitleRole:
            return row.title();
        case SubtitleRole:
            return row.subtitle();
        case PingRole:
            return pingValue(row.ping);
        case PingFailedRole:
            return row.ping.failed();
        case SelectedRole:
            return row.selected;
        default:
            return {};
    }
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {SubIdRole, "subId"},
        {SubIndexRole, "subIndex"},
        {NameRole, "name"},
        {InfoRole, "info"},
        {UsageRole, "usage"},
        {ExpiredRole, "expired"},
        {LockedRole, "locked"},
        {StarRole, "star"},
        {CollapsedRole, "collapsed"},
        {RefreshingRole, "refreshing"},
        {PingingRole, "pinging"},
        {SupportLinkRole, "supportLink"},
        {TelegramRole, "telegram"},
        {RenewUrlRole, "renewUrl"},
        {AnnounceRole, "announce"},
        {AnnounceUrlRole, "announceUrl"},
        {RefusalRole, "refusal"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {PingRole, "ping"},
        {PingFailedRole, "pingFailed"},
        {ServerIndexRole, "serverIndex"},
        {SelectedRole, "selected"},
    };
}

// Removes the rows in [first, end) whose key is not in keep and returns the new end. It walks
// backwards, so a removal leaves the places still to visit unchanged, and takes neighbours
// together for one signal. For A x y B with A and B in keep, it passes B, removes places 1 to 2
// and returns 2.
std::size_t HomeRowsModel::removeRows(std::size_t first, std::size_t end,
                                      const QSet<QByteArray>& keep) {
    std::size_t stop = end;
    while (stop > first) {
        if (keep.contains(rows_[stop - 1].key)) {
            --stop;
            continue;
        }
        std::size_t from = stop - 1;
        while (from > first && !keep.contains(rows_[from - 1].key)) {
            --from;
        }
        beginRemoveRows({}, static_cast<int>(from), static_cast<int>(stop - 1));
        // Must come before the erase, since it reads the ids from the rows being removed.
        forgetHeaders(from, stop);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from),
                    rows_.begin() + static_cast<std::ptrdiff_t>(stop));
        endRemoveRows();
        end -= stop - from;
        stop = from;
    }
    return end;
}

void HomeRowsModel::update(std::vector<HomeRow> rows) {
    updateRange(0, rows_.size(), std::move(rows));
    indexHeaders();
    structural_ = 0;
}

// Makes rows_[first, end) equal to rows, leaves everything outside it alone and returns the new
// end. Keys must be unique within rows and within the range. The caller has to reindex the headers
// afterwards, since a change in length shifts the rows below.
std::size_t HomeRowsModel::updateRange(std::size_t first, std::size_t end,
                                       std::vector<HomeRow> rows) {
    // Most updates (a refresh starting, a selection, a run's start or end) keep every row in its
    // place: those only compare the rows, without the key sets below.
    const bool samePlaces =
        rows.size() == end - first &&
        std::equal(rows.begin(), rows.end(), rows_.begin() + static_cast<std::ptrdiff_t>(first),
                   [](const HomeRow& a, const HomeRow& b) { return a.key == b.key; });
    QSet<QByteArray> shown;
    if (!samePlaces) {
        // 1. Rows that are gone.
        QSet<QByteArray> wanted;
        wanted.reserve(static_cast<qsizetype>(rows.size()));
        for (const HomeRow& row : rows) {
            wanted.insert(row.key);
        }
        const std::size_t before = end;
        end = removeRows(first, end, wanted);
        structural_ += before - end;
        // What is left are the old rows that are still wanted, so a key missing from this set
        // marks a new row.
        shown.reserve(static_cast<qsizetype>(end - first));
        for (std::size_t i = first; i < end; ++i) {
            shown.insert(rows_[i].key);
        }
    }

    // 2. Walk the wanted order: keep, move up, or insert. What is left of the shown rows is a
    // subset of `rows`, so at the end both are the same sequence.
    std::vector<std::pair<std::size_t, QList<int>>> changed;
    std::size_t next = 0;
    while (next < rows.size()) {
        const std::size_t at = first + next;
        HomeRow& row = rows[next];
        // From end on lie the rows of the next subscription, or nothing, so end is tested before
        // the key.
        if (at < end && rows_[at].key == row.key) {
            HomeRow& was = rows_[at];
            QList<int> roles = changedRoles(was, row);
            // Texts already made stay, unless what they are made from changed.
            if (was.textsMade && !row.textsMade && !roles.contains(TitleRole) &&
                !roles.contains(SubtitleRole)) {
                // The old row is overwritten below, so its texts can be moved out; otherwise they
                // would be made from the source again.
                row.setTexts(std::move(was.madeTitle), std::move(was.madeSubtitle));
            }
            if (!roles.isEmpty()) {
                // Noted now and signalled at the end. Later moves and insertions happen below this
                // place, so the number stays right.
                changed.emplace_back(at, std::move(roles));
            }
            was = std::move(row);
            ++next;
            continue;
        }
        if (shown.contains(row.key)) {
            // Moved: it sits further down, since everything above `at` is in place and keys
            // are unique (subscription ids are, and repeated servers are numbered).
            std::size_t from = at + 1;
            while (from < end && rows_[from].key != row.key) {
                ++from;
            }
            Q_ASSERT(from < end);
            // Rows only move up, so at is less than from and is a valid destination for Qt. For A
            // B C wanted as C A B, from is 2 and at is 0: the rotate lifts C to the top and shifts
            // A and B down by one, after which they match without a move.
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {},
                          static_cast<int>(at));
            std::rotate(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                        rows_.begin() + static_cast<std::ptrdiff_t>(from),
                        rows_.begin() + static_cast<std::ptrdiff_t>(from + 1));
            endMoveRows();
            ++structural_;
            continue;  // now in place: compared on the next pass
        }
        // New rows: one insertion for the whole run.
        std::size_t runEnd = next + 1;
        while (runEnd < rows.size() && !shown.contains(rows[runEnd].key)) {
            ++runEnd;
        }
        // Qt takes an inclusive last row, hence the -1: two new rows at place 3 are announced as 3
        // to 4.
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (runEnd - next) - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(next)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(runEnd)));
        endInsertRows();
        // The range grew by the run, so the old rows still to be matched lie that much further
        // down.
        end += runEnd - next;
        structural_ += runEnd - next;
        next = runEnd;
    }

    // 3. One signal per run of neighbouring rows with the same changed roles: a selection that
    // moves to the next server, or a run marking every server as measured, stays one signal.
    std::size_t i = 0;
    while (i < changed.size()) {
        std::size_t j = i + 1;
        while (j < changed.size() && changed[j].first == changed[j - 1].first + 1 &&
               changed[j].second == changed[i].second) {
            ++j;
        }
        // Changes at 4, 5 and 7 with equal roles give two signals: 4 to 5, then 7 alone.
        emit dataChanged(index(static_cast<int>(changed[i].first)),
                         index(static_cast<int>(changed[j - 1].first)), changed[i].second);
        i = j;
    }
    return end;
}

std::vector<std::pair<QString, std::size_t>> HomeRowsModel::blockStarts() const {
    std::vector<std::pair<QString, std::size_t>> starts;
    starts.reserve(static_cast<std::size_t>(headers_.size()));
    for (auto it = headers_.cbegin(); it != headers_.cend(); ++it) {
        starts.emplace_back(it.key(), static_cast<std::size_t>(it.value()));
    }
    // headers_ is a hash without a useful order; sorting by row restores the list's order, which
    // updateBlocks needs to tell where each block ends.
    std::sort(starts.begin(), starts.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return starts;
}

// Takes one Block per wanted subscription, in the new order. A block without rows means that the
// subscription's present rows stay as they are; a shown subscription with no block is removed.
void HomeRowsModel::updateBlocks(std::vector<Block> blocks) {
    QHash<QString, std::size_t> wanted;
    wanted.reserve(static_cast<qsizetype>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        wanted.insert(blocks[i].subId, i);
    }
    const std::vector<std::pair<QString, std::size_t>> starts = blockStarts();
    // Subscriptions keep their order in nearly every update: only removals, insertions and
    // changes inside a subscription are then needed. Anything else (a new order, rows before the
    // first header, repeated ids) is one update of the whole list.
    bool inOrder = wanted.size() == static_cast<qsizetype>(blocks.size()) &&
                   (rows_.empty() || (!starts.empty() && starts.front().second == 0));
    std::size_t last = 0;
    bool any = false;
    QSet<QString> present;
    for (const auto& [subId, start] : starts) {
        present.insert(subId);
        const auto found = wanted.constFind(subId);
        if (found == wanted.cend()) {
            continue;
        }
        // Walking the shown list, the wanted positions must rise. A B C wanted as A C gives 0,
        // then 1, and passes; wanted as C A it gives 1, then 0, and fails. any lets the first one
        // found through, whose position may be 0.
        inOrder = inOrder && (!any || *found > last);
        last = *found;
        any = true;
    }
    for (const Block& block : blocks) {
        // A block without rows has nothing to keep when its subscription is not shown; it goes the
        // whole-list way, where it adds no rows.
        inOrder = inOrder && (block.rows || present.contains(block.subId));
    }
    // A block ends where the next header starts, and the last one ends with the list.
    auto ends = [&](std::size_t k) {
        return k + 1 < starts.size() ? starts[k + 1].second : rows_.size();
    };
    if (!inOrder) {
        std::vector<HomeRow> rows;
        for (Block& block : blocks) {
            if (block.rows) {
                std::move(block.rows->begin(), block.rows->end(), std::back_inserter(rows));
                continue;
            }
            const auto it = std::find_if(starts.begin(), starts.end(),
                                         [&](const auto& s) { return s.first == block.subId; });
            if (it != starts.end()) {
                const std::size_t k = static_cast<std::size_t>(it - starts.begin());
                // Copied and not moved, because update still matches the new rows against the keys
                // in rows_.
                rows.insert(rows.end(), rows_.begin() + static_cast<std::ptrdiff_t>(it->second),
                            rows_.begin() + static_cast<std::ptrdiff_t>(ends(k)));
            }
        }
        update(std::move(rows));
        return;
    }

    // 1. Subscriptions that are gone, from the end, so the places above stay valid.
    std::vector<std::pair<QString, std::size_t>> kept;  // id and row count, in list order
    for (std::size_t k = starts.size(); k-- > 0;) {
        const std::size_t first = starts[k].second;
        const std::size_t end = ends(k);
        if (wanted.contains(starts[k].first)) {
            kept.emplace_back(starts[k].first, end - first);
            continue;
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        forgetHeaders(first, end);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                    rows_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        structural_ += end - first;
    }
    // The walk above ran from the end, so this restores the list's order for the matching below.
    std::reverse(kept.begin(), kept.end());

    // 2. Every subscription in its new order: kept as it is, changed in place, or inserted.
    // Each one's rows begin with its header, so the headers' new places are known on the way.
    std::vector<std::pair<QString, std::size_t>> headers;
    headers.reserve(blocks.size());
    std::size_t at = 0;
    std::size_t k = 0;
    for (Block& block : blocks) {
        const std::size_t start = at;
        // Kept subscriptions follow the same order here as in blocks, so comparing with the next
        // one alone is enough.
        if (k < kept.size() && kept[k].first == block.subId) {
            const std::size_t count = kept[k++].second;
            // For 4 kept rows at place 10, a block without rows just moves at to 14; with rows,
            // updateRange returns the end after growing or shrinking.
            at = block.rows ? updateRange(at, at + count, std::move(*block.rows)) : at + count;
        } else if (block.rows && !block.rows->empty()) {
            const std::size_t count = block.rows->size();
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + count - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                         std::make_move_iterator(block.rows->begin()),
                         std::make_move_iterator(block.rows->end()));
            endInsertRows();
            structural_ += count;
            at += count;
        }
        // A block that ended up with no rows has no header to point at.
        if (at > start) {
            headers.emplace_back(std::move(block.subId), start);
        }
    }
    // A count of 0 means that no row changed its place, so the index is still right.
    if (structural_ != 0) {
        headers_.clear();
        for (auto& [subId, start] : headers) {
            headers_.insert(std::move(subId), static_cast<int>(start));
        }
    }
    structural_ = 0;
}

// Keeps hasSubscription from answering true for a removed header when a listener asks during the
// removal's closing signal.
void HomeRowsModel::forgetHeaders(std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        if (rows_[i].kind == HomeRow::Kind::Header) {
            headers_.remove(rows_[i].subId);
        }
    }
}

void HomeRowsModel::indexHeaders() {
    headers_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind == HomeRow::Kind::Header) {
            headers_.insert(rows_[i].subId, static_cast<int>(i));
        }
    }
}

// Computes the place instead of searching: with the header at 5, server 2 is at 5 + 1 + 2 = 8. The
// row there is then checked, because it may belong to the next subscription or be a note, whose
// serverIndex is -1. An unknown id or a negative server gives -1.
int HomeRowsModel::serverRow(const QString& subId, std::int64_t server) const {
    const auto header = headers_.constFind(subId);
    if (header == headers_.cend() || server < 0) {
        return -1;
    }
    const std::size_t at = static_cast<std::size_t>(*header) + 1 + static_cast<std::size_t>(server);
    // A collapsed subscription shows no servers.
    if (at >= rows_.size() || rows_[at].subId != subId || rows_[at].serverIndex != server) {
        return -1;
    }
    return static_cast<int>(at);
}

int HomeRowsModel::firstSelected(int first, int last) const {
    // Both bounds are inclusive and may lie outside the list: with 10 rows, -3 to 20 is searched
    // as 0 to 9.
    const int end = std::min(last + 1, rowCount());
    for (int row = std::max(first, 0); row < end; ++row) {
        if (rows_[static_cast<std::size_t>(row)].selected) {
            return row;
        }
    }
    return -1;
}

void HomeRowsModel::setPing(const QString& subId, int server, const Ping& ping) {
    // A collapsed subscription's rows come with the next update.
    const int row = serverRow(subId, server);
    if (row < 0 || rows_[static_cast<std::size_t>(row)].ping == ping) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(row);
    // The old row is kept so that changedRoles can name just the roles that differ. Only the row's
    // own ping changes; the one inside the shared, const source stays as it was built.
    HomeRow was = rows_[at];
    rows_[at].ping = ping;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, changedRoles(was, rows_[at]));
}

// Makes the next read of a title or subtitle build both again. Rows without a source keep their
// texts, since those came from setTexts and could not be made anew. The signal spans the whole
// list but names only the two text roles.
void HomeRowsModel::remakeTexts() {
    for (HomeRow& row : rows_) {
        if (row.source) {
            row.textsMade = false;
            row.madeTitle.clear();
            row.madeSubtitle.clear();
        }
    }
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1),
                         {TitleRole, SubtitleRole});
    }
}

bool HomeRowsModel::hasSubscription(const QString& subId) const {
    return headers_.contains(subId);
}

}  // namespace zelvan::ui
