#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/owner_socket.h"

namespace zelvan {
namespace {

// Whether `folder` is a folder of this user that nobody else may enter: a shared one (1777, or
// another user's) would let someone else create the socket first and take the commands.
bool privateFolder(const QByteArray& folder) {
    struct stat info {};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Whether `path` fits in a socket address.
bool fits(const QString& path) {
    return static_cast<std::size_t>(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

}  // namespace

QString ownerSocketName(const QString& key, const std::filesystem::path& folder) {
    // The session's private runtime folder; without one (sudo, cron), the data folder itself,
    // which is private to the user as well.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        privateFolder(QFile::encodeName(runtime))) {
        return runtime + "/" + key + ".sock";
    }
    const QString inData =
        QString::fromStdString((std::filesystem::absolute(folder) / ".owner.sock").string());
    if (fits(inData)) {
        return inData;
    }
    // A data folder too deep for a socket address: a folder of the user's own in the temporary
    // folder, named by the user and holding the key, which stands for the data folder's path.
    const QString shortFolder =
        QDir::tempPath() + "/zelvan-" + QString::number(static_cast<qulonglong>(::geteuid()));
    const QByteArray encoded = QFile::encodeName(shortFolder);
    ::mkdir(encoded.constData(), S_IRWXU);
    if (!privateFolder(encoded)) {
        // Someone else's, or open to others: listening at the data folder's path fails and says
        // so, rather than listening where others reach.
        return inData;
    }
    return shortFolder + "/" + key + ".sock";
}

}  // namespace zelvan
