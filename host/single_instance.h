#pragma once
// One copy of the program per user session and data folder. The first copy holds a lock file and
// listens on a local socket in the user's runtime folder; a later copy hands its deep links to it
// over that socket and ends, and the first brings its window to the front. The same socket takes
// the commands of zelvan-cli, which the window carries out as the data folder's one owner.

#include <QCoro/QCoroTask>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/store/data_folder.h"

namespace zelvan::host {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // One per data folder: copies over different folders may run side by side.
    explicit SingleInstance(const std::filesystem::path& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy; it then listens for later ones. A later copy sends
    // `links` to the first and gets false. When the first copy cannot be reached (it is still
    // starting or has just ended) this one waits a little and tries to become the first itself.
    bool claim(const QStringList& links);

    const QString& socketPath() const { return socketPath_; }
    // The program is ending: later copies are no longer told they were taken care of.
    void stopListening() { server_.close(); }

    // Carries out a command that zelvan-cli hands to the window owning the data folder.
    using CommandHandler = std::function<QCoro::Task<CommandOutcome>(ForwardedCommand)>;
    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }

signals:
    // A later copy started: the window should come to the front; `links` may be empty.
    void activated(const QStringList& links);

private:
    bool sendTo(const QStringList& links);
    void onConnection();
    QCoro::Task<> answerCommand(QLocalSocket* socket, ForwardedCommand command);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    CommandHandler commandHandler_;
};

}  // namespace zelvan::host
