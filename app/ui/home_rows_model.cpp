#include "ui/home_rows_model.h"

#include <algorithm>

namespace zelvan::ui {

HomeRowsModel::HomeRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int HomeRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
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

void HomeRowsModel::update(std::vector<HomeRow> rows) {
    const bool sameStructure =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const HomeRow& a, const HomeRow& b) { return a.sameIdentity(b); });
    if (!sameStructure) {
        beginResetModel();
        rows_ = std::move(rows);
        ++resets_;
        endResetModel();
        return;
    }
    // One signal per run of changed rows: a ping run touching every server stays one signal.
    std::size_t at = 0;
    while (at < rows.size()) {
        if (rows[at] == rows_[at]) {
            ++at;
            continue;
        }
        const std::size_t first = at;
        while (at < rows.size() && !(rows[at] == rows_[at])) {
            rows_[at] = std::move(rows[at]);
            ++at;
        }
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(at - 1)));
    }
}

}  // namespace zelvan::ui
