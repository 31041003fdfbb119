#pragma once
// The listening side of the owner socket, for the user's own processes alone: a connection from
// another user's process is closed unanswered, and a connection the system cannot take at the
// moment (no descriptor left) waits in the queue while the listener goes on listening.

#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;

namespace zelvan {

class OwnerListener : public QObject {
    Q_OBJECT

public:
    explicit OwnerListener(QObject* parent = nullptr);
    ~OwnerListener() override;
    OwnerListener(const OwnerListener&) = delete;
    OwnerListener& operator=(const OwnerListener&) = delete;

    // Listens on `name` (an ownerSocketName), replacing a socket left by a copy that crashed.
    // Empty when listening, else the reason.
    QString listen(const QString& name);
    bool listening() const;
    void close();

signals:
    // A connection of one of the user's own processes; the receiver takes the socket over.
    void accepted(QLocalSocket* socket);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvan
