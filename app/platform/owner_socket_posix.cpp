#include <QDir>

#include "platform/owner_socket.h"

namespace zelvan {

QString ownerSocketName(const QString& key, const std::filesystem::path& folder) {
    // The session's private runtime folder; without one (sudo, cron), the data folder itself,
    // which is private to the user as well.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return runtime + "/" + key + ".sock";
    }
    return QString::fromStdString((std::filesystem::absolute(folder) / ".owner.sock").string());
}

}  // namespace zelvan
