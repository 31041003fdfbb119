#pragma once
// The connection as QML sees it (the singleton "Connection"): the tunnel's state with its
// server or its failure, the running tunnel's duration and speeds, and the selected server.
// The once-a-second traffic report changes only statusChanged's properties, so nothing bound
// to the state or the selection (such as every server row) is evaluated again.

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
    enum State { Disconnected, Connecting, Connected, Disconnecting, Error };
    Q_ENUM(State)

private:
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The server the tunnel runs through or is being started for; "" otherwise.
    Q_PROPERTY(QString tunnelServer READ tunnelServer NOTIFY stateChanged)
    // In the Error state: why, and whether the core's log tells more.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool errorHasLogs READ errorHasLogs NOTIFY stateChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY statusChanged)
    Q_PROPERTY(double uploadSpeed READ uploadSpeed NOTIFY statusChanged)
    Q_PROPERTY(double downloadSpeed READ downloadSpeed NOTIFY statusChanged)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY selectionChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSubName READ selectedSubName NOTIFY selectionChanged)
    // A block of traffic outside the VPN left by a run that stopped unexpectedly.
    Q_PROPERTY(bool blockLeftBehind READ blockLeftBehind NOTIFY blockLeftBehindChanged)

public:
    explicit ConnectionViewModel(AppController& controller, QObject* parent = nullptr);
    static ConnectionViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    State state() const { return state_; }
    const QString& tunnelServer() const { return tunnelServer_; }
    const QString& errorText() const { return errorText_; }
    bool errorHasLogs() const { return errorHasLogs_; }
    const QString& duration() const { return duration_; }
    double uploadSpeed() const { return uploadSpeed_; }
    double downloadSpeed() const { return downloadSpeed_; }
    bool hasServer() const { return hasServer_; }
    const QString& serverName() const { return serverName_; }
    const QString& selectedSubName() const { return selectedSubName_; }
    bool blockLeftBehind() const;

    // Connects to the selected server (also a retry after an error), or disconnects. What the
    // request came to, when there is something to say, arrives as message().
    Q_INVOKABLE void toggle();
    // Leaves the error state without connecting.
    Q_INVOKABLE void dismissError();
    // The core's recent log lines, oldest first.
    Q_INVOKABLE QString logs() const;
    // Ends a block left behind without connecting.
    Q_INVOKABLE void unblock();

signals:
    void stateChanged();
    void statusChanged();
    void selectionChanged();
    void blockLeftBehindChanged();
    // The outcome of a request made here: ok for a success, else a failure or a warning.
    void message(const QString& text, bool ok);

private:
    void readState();
    void readTraffic();
    void readSelection();

    AppController& controller_;
    State state_ = Disconnected;
    QString tunnelServer_;
    QString errorText_;
    bool errorHasLogs_ = false;
    QString duration_;
    double uploadSpeed_ = 0;
    double downloadSpeed_ = 0;
    bool hasServer_ = false;
    QString serverName_;
    QString selectedSubName_;
};

}  // namespace zelvan::ui
