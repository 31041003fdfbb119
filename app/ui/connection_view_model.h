#pragma once
// The connection as QML sees it (the singleton "Connection"): its state, the running
// connection's duration and speeds, and the selected server. The once-a-second status report
// changes only statusChanged's properties, so nothing bound to the state or the selection
// (such as every server row) is evaluated again.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

class ConnectionViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Connection)
    QML_SINGLETON

public:
    enum State { Disconnected, Connecting, Connected };
    Q_ENUM(State)

private:
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY statusChanged)
    Q_PROPERTY(double uploadSpeed READ uploadSpeed NOTIFY statusChanged)
    Q_PROPERTY(double downloadSpeed READ downloadSpeed NOTIFY statusChanged)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY selectionChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSubName READ selectedSubName NOTIFY selectionChanged)

public:
    explicit ConnectionViewModel(AppController& controller, QObject* parent = nullptr);
    static ConnectionViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    State state() const { return state_; }
    const QString& duration() const { return duration_; }
    double uploadSpeed() const { return uploadSpeed_; }
    double downloadSpeed() const { return downloadSpeed_; }
    bool hasServer() const { return hasServer_; }
    const QString& serverName() const { return serverName_; }
    const QString& selectedSubName() const { return selectedSubName_; }

    // Connects to the selected server, or disconnects.
    Q_INVOKABLE void toggle();

signals:
    void stateChanged();
    void statusChanged();
    void selectionChanged();

private:
    void readStatus();
    void readSelection();

    AppController& controller_;
    State state_ = Disconnected;
    QString duration_;
    double uploadSpeed_ = 0;
    double downloadSpeed_ = 0;
    bool hasServer_ = false;
    QString serverName_;
    QString selectedSubName_;
};

}  // namespace zelvan::ui
