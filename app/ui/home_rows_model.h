#pragma once
// The home screen's list. Each update is matched against the rows shown by their keys: rows that
// vanished are removed, new ones inserted, moved ones moved, and the rest get dataChanged with
// only the roles that differ. The view is never reset, so it keeps its scroll position and the
// items under an open menu; a single latency result touches one row's ping role.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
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
        TitleRole,
        SubtitleRole,
        PingRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit HomeRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new rows, changing the shown ones in place (see the file's head).
    void update(std::vector<HomeRow> rows);
    // One server's latency: dataChanged on that row's ping role, when it is shown and differs.
    void setPing(const QString& subId, int server, const QVariant& ping);

    // Whether the subscription has a header in the list.
    Q_INVOKABLE bool hasSubscription(const QString& subId) const;

private:
    // Removes the rows whose keys are not in `keep`, in runs from the end.
    void removeRows(const QSet<QByteArray>& keep);
    void indexHeaders();

    std::vector<HomeRow> rows_;
    // The row of each subscription's header: a server's row is found without a search.
    QHash<QString, int> headers_;
};

}  // namespace zelvan::ui
