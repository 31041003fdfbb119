#pragma once
// The listening side of the data folder's owner socket: whoever owns the folder (the window, or
// a zelvan-cli connect that keeps a tunnel) carries out the commands other zelvan-cli runs hand
// over, and hears the deep links of a later start of the window.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "platform/owner_listener.h"
#include "services/store/data_folder.h"

class QLocalSocket;

namespace zelvan {

class OwnerServer : public QObject {
    Q_OBJECT

public:
    explicit OwnerServer(QObject* parent = nullptr);

    // Listens on `socketPath`, replacing a socket file that nobody answers on any more (one left
    // by a copy that crashed). False, with the reason in the debug output, when it cannot. Only
    // the user's own processes are heard, and a message is read up to its cap.
    bool listen(const QString& socketPath);
    bool listening() const { return listener_.listening(); }
    void close() { listener_.close(); }
    // Takes no more commands and returns once every answer under way has reached its client
    // (or `limit` passed): the owner may then end.
    QCoro::Task<> finish(std::chrono::milliseconds limit);

    using CommandHandler = std::function<QCoro::Task<CommandOutcome>(ForwardedCommand)>;
    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }

signals:
    // A message that is no command: the deep links of a later start (empty when it brought none
    // or its message was damaged).
    void linksReceived(const QStringList& links);

private:
    void onConnection(QLocalSocket* socket);
    QCoro::Task<> answer(QLocalSocket* socket, ForwardedCommand command);

    OwnerListener listener_;
    CommandHandler commandHandler_;
    // Commands taken whose answer has not yet left.
    int answering_ = 0;
};

}  // namespace zelvan
