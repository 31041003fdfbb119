#pragma once
// The home screen's list. Each update is matched against the rows shown by their keys: rows that
// vanished are removed, new ones inserted, moved ones moved, and the rest get dataChanged with
// only the roles that differ. The view is never reset, so it keeps its scroll position and the
// items under an open menu; a single latency result touches one row's ping role. An update by
// subscription (updateBlocks) compares only the subscriptions whose rows were built again, so
// its cost follows what changed, not the length of the list.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/home_row.h"

namespace zelvan::ui {

class HomeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by Home.rows")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        SubIdRole,
        SubIndexRole,
        NameRole,
        InfoRole,
        UsageRole,
        ExpiredRole,
        LockedRole,
        StarRole,
        CollapsedRole,
        RefreshingRole,
        PingingRole,
        SupportLinkRole,
        TelegramRole,
        RenewUrlRole,
        AnnounceRole,
        AnnounceUrlRole,
        RefusalRole,
        TitleRole,
        SubtitleRole,
        PingRole,
        PingFailedRole,
        SelectedRole,
        ServerIndexRole,
    };
    Q_ENUM(Role)

    explicit HomeRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new rows, changing the shown ones in place (see the file's head).
    void update(std::vector<HomeRow> rows);

    // One subscription's place in an update by subscription.
    struct Block {
        QString subId;
        // Its rows (the header first), or nothing when they are those of the last update.
        std::optional<std::vector<HomeRow>> rows;
    };
    // Takes every subscription's rows in their new order: a subscription that is new must come
    // with its rows.
    void updateBlocks(std::vector<Block> blocks);
    // The servers' titles and subtitles are made again when next asked for (the language
    // changed); the view is told.
    void remakeTexts();
    // One server's latency: dataChanged on that row's ping role, when it is shown and differs.
    void setPing(const QString& subId, int server, const Ping& ping);

    // Whether the subscription has a header in the list.
    Q_INVOKABLE bool hasSubscription(const QString& subId) const;
    // The row of a subscription's server; -1 when it is not shown (a collapsed subscription, an
    // index out of range). Found from the header's row, without a search.
    int serverRow(const QString& subId, std::int64_t server) const;
    // The first selected row in [first, last]; -1 when there is none. For a view told of rows
    // that came or changed, so it looks only at those.
    Q_INVOKABLE int firstSelected(int first, int last) const;

private:
    // Makes rows [first, end) the given rows in place; returns the new end.
    std::size_t updateRange(std::size_t first, std::size_t end, std::vector<HomeRow> rows);
    // Removes the rows in [first, end) whose keys are not in `keep`, in runs from the end;
    // returns the new end.
    std::size_t removeRows(std::size_t first, std::size_t end, const QSet<QByteArray>& keep);
    void indexHeaders();
    // The headers among rows [first, end), about to go: a view that hears of their removal finds
    // their subscriptions gone (the other headers' rows are indexed again after the update).
    void forgetHeaders(std::size_t first, std::size_t end);
    // Where each subscription's rows begin, in list order.
    std::vector<std::pair<QString, std::size_t>> blockStarts() const;

    std::vector<HomeRow> rows_;
    // The row of each subscription's header: a server's row is found without a search.
    QHash<QString, int> headers_;
    // Rows inserted, removed or moved by the update under way: the headers move only then.
    std::size_t structural_ = 0;
};

}  // namespace zelvan::ui
