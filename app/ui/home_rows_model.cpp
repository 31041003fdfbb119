#include "ui/home_rows_model.h"

#include <QSet>
#include <algorithm>

namespace zelvan::ui {
namespace {

// The roles whose values differ between two builds of the same row.
QList<int> changedRoles(const HomeRow& was, const HomeRow& is) {
    QList<int> roles;
    auto check = [&](bool differs, HomeRowsModel::Role role) {
        if (differs) {
            roles.append(role);
        }
    };
    using M = HomeRowsModel;
    check(was.kind != is.kind, M::KindRole);
    check(was.subIndex != is.subIndex, M::SubIndexRole);
    check(was.name != is.name, M::NameRole);
    check(was.info != is.info, M::InfoRole);
    check(was.usage != is.usage, M::UsageRole);
    check(was.expired != is.expired, M::ExpiredRole);
    check(was.locked != is.locked, M::LockedRole);
    check(was.star != is.star, M::StarRole);
    check(was.collapsed != is.collapsed, M::CollapsedRole);
    check(was.refreshing != is.refreshing, M::RefreshingRole);
    check(was.pinging != is.pinging, M::PingingRole);
    check(was.supportLink != is.supportLink, M::SupportLinkRole);
    check(was.telegram != is.telegram, M::TelegramRole);
    check(was.renewUrl != is.renewUrl, M::RenewUrlRole);
    check(was.announce != is.announce, M::AnnounceRole);
    check(was.title != is.title, M::TitleRole);
    check(was.subtitle != is.subtitle, M::SubtitleRole);
    check(was.ping != is.ping, M::PingRole);
    check(was.selected != is.selected, M::SelectedRole);
    return roles;
}

}  // namespace

HomeRowsModel::HomeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int HomeRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const HomeRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KindRole:
            return row.kind;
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
            return row.pinging;
        case SupportLinkRole:
            return row.supportLink;
        case TelegramRole:
            return row.telegram;
        case RenewUrlRole:
            return row.renewUrl;
        case AnnounceRole:
            return row.announce;
        case TitleRole:
            return row.title;
        case SubtitleRole:
            return row.subtitle;
        case PingRole:
            return row.ping;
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
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {PingRole, "ping"},
        {SelectedRole, "selected"},
    };
}

void HomeRowsModel::removeRows(const QSet<QByteArray>& keep) {
    std::size_t end = rows_.size();
    while (end > 0) {
        if (keep.contains(rows_[end - 1].key)) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && !keep.contains(rows_[first - 1].key)) {
            --first;
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                    rows_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        end = first;
    }
}

void HomeRowsModel::update(std::vector<HomeRow> rows) {
    // Most updates (a refresh starting, a selection, a run's start or end) keep every row in its
    // place: those only compare the rows, without the key sets below.
    const bool samePlaces =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const HomeRow& a, const HomeRow& b) { return a.key == b.key; });
    QSet<QByteArray> shown;
    if (!samePlaces) {
        // 1. Rows that are gone.
        QSet<QByteArray> wanted;
        wanted.reserve(static_cast<qsizetype>(rows.size()));
        for (const HomeRow& row : rows) {
            wanted.insert(row.key);
        }
        removeRows(wanted);
        shown.reserve(static_cast<qsizetype>(rows_.size()));
        for (const HomeRow& row : rows_) {
            shown.insert(row.key);
        }
    }

    // 2. Walk the wanted order: keep, move up, or insert. What is left of the shown rows is a
    // subset of `rows`, so at the end both are the same sequence.
    std::vector<std::pair<std::size_t, QList<int>>> changed;
    std::size_t at = 0;
    while (at < rows.size()) {
        HomeRow& next = rows[at];
        if (at < rows_.size() && rows_[at].key == next.key) {
            if (QList<int> roles = changedRoles(rows_[at], next); !roles.isEmpty()) {
                changed.emplace_back(at, std::move(roles));
            }
            rows_[at] = std::move(next);
            ++at;
            continue;
        }
        if (shown.contains(next.key)) {
            // Moved: it sits further down, since everything above `at` is in place and keys
            // are unique (subscription ids are, and repeated servers are numbered).
            std::size_t from = at + 1;
            while (from < rows_.size() && rows_[from].key != next.key) {
                ++from;
            }
            Q_ASSERT(from < rows_.size());
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {},
                          static_cast<int>(at));
            std::rotate(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                        rows_.begin() + static_cast<std::ptrdiff_t>(from),
                        rows_.begin() + static_cast<std::ptrdiff_t>(from + 1));
            endMoveRows();
            continue;  // now in place: compared on the next pass
        }
        // New rows: one insertion for the whole run.
        std::size_t end = at + 1;
        while (end < rows.size() && !shown.contains(rows[end].key)) {
            ++end;
        }
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(end - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(at)),
                     std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
        endInsertRows();
        at = end;
    }
    if (!samePlaces) {
        indexHeaders();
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
        emit dataChanged(index(static_cast<int>(changed[i].first)),
                         index(static_cast<int>(changed[j - 1].first)), changed[i].second);
        i = j;
    }
}

void HomeRowsModel::indexHeaders() {
    headers_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].kind == HomeRow::kHeader) {
            headers_.insert(rows_[i].subId, static_cast<int>(i));
        }
    }
}

void HomeRowsModel::setPing(const QString& subId, int server, const QVariant& ping) {
    const auto header = headers_.constFind(subId);
    if (header == headers_.cend() || server < 0) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(*header) + 1 + static_cast<std::size_t>(server);
    // A collapsed subscription shows no servers; its rows come with the next update.
    if (at >= rows_.size() || rows_[at].subId != subId || rows_[at].kind != server ||
        rows_[at].ping == ping) {
        return;
    }
    rows_[at].ping = ping;
    const QModelIndex changed = index(static_cast<int>(at));
    emit dataChanged(changed, changed, {PingRole});
}

bool HomeRowsModel::hasSubscription(const QString& subId) const {
    return headers_.contains(subId);
}

}  // namespace zelvan::ui
