#pragma once
// One copy of the program per user session and data folder. The first copy holds a lock file and
// listens on a local socket in the user's runtime folder; a later copy hands its deep links to it
// over that socket and ends, and the first brings its window to the front.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace zelvan::host {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `key` tells copies apart that may run side by side (different data folders).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy; it then listens for later ones. A later copy sends
    // `links` to the first and gets false. When the first copy cannot be reached (it is still
    // starting or has just ended) this one waits a little and tries to become the first itself.
    bool claim(const QStringList& links);

    const QString& socketPath() const { return socketPath_; }
    // The program is ending: later copies are no longer told they were taken care of.
    void stopListening() { server_.close(); }

signals:
    // A later copy started: the window should come to the front; `links` may be empty.
    void activated(const QStringList& links);

private:
    bool sendTo(const QStringList& links);
    void onConnection();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace zelvan::host
