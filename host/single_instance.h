#pragma once
// One copy of the program per user session and data folder. The first copy holds a lock file and
// listens on a local socket in the user's runtime folder; a later copy hands its deep links to it
// over that socket and ends, and the first brings its window to the front. The same socket takes
// the commands of zelvan-cli, which the window carries out as the data folder's one owner.

#include <QCoro/QCoroTask>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/store/data_folder.h"
#include "services/store/owner_server.h"

namespace zelvan::host {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // One per data folder: copies over different folders may run side by side.
    explicit SingleInstance(const std::filesystem::path& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy; it then listens for later ones, unless a zelvan-cli
    // connect holds the folder and its socket (toolHoldsSocket()). A later copy sends `links` to
    // the first and gets false. When the first copy cannot be reached (it is still starting or
    // has just ended) this one waits a little and tries to become the first itself.
    bool claim(const QStringList& links);
    // A zelvan-cli connect answered on the socket when this copy claimed it: the tunnel it
    // keeps owns the folder until it ends, and this copy listens only then (listen()).
    bool toolHoldsSocket() const { return toolHoldsSocket_; }
    // Listens on the socket, once the tool that held it has ended.
    void listen();

    const QString& socketPath() const { return socketPath_; }
    // The program is ending: later copies are no longer told they were taken care of.
    void stopListening() { server_.close(); }

    // Carries out a command that zelvan-cli hands to the window owning the data folder.
    using CommandHandler = OwnerServer::CommandHandler;
    void setCommandHandler(CommandHandler handler) {
        server_.setCommandHandler(std::move(handler));
    }

signals:
    // A later copy started: the window should come to the front; `links` may be empty.
    void activated(const QStringList& links);

private:
    bool sendTo(const QStringList& links);
    // Someone answers on the socket.
    bool socketAnswers() const;

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    OwnerServer server_;
    bool toolHoldsSocket_ = false;
};

}  // namespace zelvan::host
