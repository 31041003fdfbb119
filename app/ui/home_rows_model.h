#pragma once
// The home screen's list. Rebuilt from the controller on every change, but the view sees a reset
// only when rows appear, disappear or move; a status report, a ping result or a new selection
// reaches it as dataChanged on the rows concerned, so the list keeps its scroll position.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <vector>

#include "ui/home_row.h"

namespace zelvan::ui {

class HomeRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by App.rows")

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

    // Takes the new rows: a reset when the structure differs, else dataChanged where rows differ.
    void update(std::vector<HomeRow> rows);

    // How often the view was reset; lets tests and benchmarks see that a tick did not rebuild.
    int resetCount() const { return resets_; }

private:
    std::vector<HomeRow> rows_;
    int resets_ = 0;
};

}  // namespace zelvan::ui
