/*
 * Chooses the log folder's path by checking write permission; it creates nothing.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/log_folder.h"

namespace zelvan {

QString defaultLogFolder() {
    const QString besideExecutable = QCoreApplication::applicationDirPath() + "/logs";
    const QFileInfo logs(besideExecutable);
    // A missing folder would have to be created, so its parent's permission decides.
    const bool writable = logs.exists()
                              ? logs.isDir() && logs.isWritable()
                              : QFileInfo(QCoreApplication::applicationDirPath()).isWritable();
    if (writable) {
        return besideExecutable;
    }
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset, so "state" also leads to .local/state under the home
    // folder.
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QDir::homePath() + "/.local/state";
    }
    return state + "/zelvan/logs";
}

}  // namespace zelvan
