#pragma once
// The home screen's list and its operations (the singleton "Home"). QML makes it when the home
// screen first needs it, after the window's first frame, so a long list never delays that frame.
// The rows follow the controller in place: a change rebuilds the rows of the subscriptions whose
// revision in the list or whose state around them changed since their rows were built, and the
// model applies only the difference; a latency result updates one row; a status report none.

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "ui/home_rows_model.h"

class QQmlEngine;
class QJSEngine;

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

class HomeViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Home)
    QML_SINGLETON

    Q_PROPERTY(zelvan::ui::HomeRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionCountChanged)
    // Servers of some subscription are being measured.
    Q_PROPERTY(bool pinging READ pinging NOTIFY pingingChanged)
    // Some row shows a spinner (a measurement or a refresh): the shared spinner clock runs.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool showCatalog READ showCatalog NOTIFY showCatalogChanged)
    Q_PROPERTY(bool refreshingAll READ refreshingAll NOTIFY refreshingAllChanged)

public:
    explicit HomeViewModel(AppController& controller, QObject* parent = nullptr);
    static HomeViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    HomeRowsModel* rows() { return &rows_; }
    int subscriptionCount() const { return subscriptionCount_; }
    bool pinging() const { return pinging_; }
    bool busy() const { return busy_; }
    bool showCatalog() const { return showCatalog_; }
    bool refreshingAll() const { return refreshingAll_; }

    Q_INVOKABLE void select(const QString& subId, int index);
    // Without an id: every subscription.
    Q_INVOKABLE void pingAll(const QString& subId = {});
    Q_INVOKABLE void cancelPing(const QString& subId = {});
    Q_INVOKABLE void refresh(const QString& subId);
    // Pull-to-refresh: refreshingAll stays true until every subscription was tried.
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void toggleCollapsed(const QString& subId);
    Q_INVOKABLE void removeSubscription(const QString& subId);
    // The selected server's row; -1 when it is not shown.
    Q_INVOKABLE int selectedRow() const;

signals:
    void subscriptionCountChanged();
    void pingingChanged();
    void busyChanged();
    void showCatalogChanged();
    void refreshingAllChanged();
    // The outcome of a request made here: ok for a success, else a failure.
    void message(const QString& text, bool ok);

private:
    void sync();
    void updateBusy();
    void rebuildRows();
    void serverPingChanged(const std::string& subId, int index);
    QCoro::Task<> runRefreshAll();

    AppController& controller_;
    HomeRowsModel rows_;
    // What the rows were last built from: the controller's content and the language. A status
    // report changes neither.
    struct RowsSource {
        std::uint64_t revision = 0;
        std::string language;
        bool operator==(const RowsSource&) const = default;
    };
    std::optional<RowsSource> rowsSource_;
    // Each subscription's rows as last built: from this revision of it (list revisions start at
    // 1), in this state; `pass` is the last rebuild that met it.
    struct Built {
        std::uint64_t revision = 0;
        RowsState state;
        std::uint64_t pass = 0;
    };
    std::unordered_map<std::string, Built> built_;
    std::uint64_t pass_ = 0;
    // Fires when the next subscription expires, so its header turns red without other changes.
    QTimer expiry_;

    int subscriptionCount_ = 0;
    bool pinging_ = false;
    bool busy_ = false;
    bool showCatalog_ = true;
    bool refreshingAll_ = false;
};

}  // namespace zelvan::ui
