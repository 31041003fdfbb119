/*
 * Writes log lines, each with the local time, to one file that is opened and emptied at the first
 * write. A failure sets failed_, after which write returns at once.
 */
#include "services/core_log_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>

namespace zelvan {

CoreLogFile::CoreLogFile(QString path) : path_(std::move(path)) {}

CoreLogFile& CoreLogFile::forApplication() {
    static CoreLogFile file(defaultPath());
    return file;
}

QString CoreLogFile::defaultPath() {
    const QString besideExecutable = QCoreApplication::applicationDirPath() + "/logs";
    const QFileInfo logs(besideExecutable);
    // An existing logs entry must be a writable folder; when there is none, the folder above must
    // be writable so it can be created.
    const bool writable = logs.exists()
                              ? logs.isDir() && logs.isWritable()
                              : QFileInfo(QCoreApplication::applicationDirPath()).isWritable();
#ifdef Q_OS_WIN
    Q_UNUSED(writable);
    return besideExecutable + "/core.log";
#else
    if (writable) {
        return besideExecutable + "/core.log";
    }
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset, as the XDG specification requires.
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QDir::homePath() + "/.local/state";
    }
    return state + "/zelvan/logs/core.log";
#endif
}

void CoreLogFile::write(const std::string& line) {
    if (failed_) {
        return;
    }
    if (!file_) {
        file_ = std::make_unique<QFile>(path_);
        if (!QDir().mkpath(QFileInfo(path_).absolutePath()) ||
            !file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failed_ = true;
            return;
        }
    }
    const QByteArray text = QTime::currentTime().toString("HH:mm:ss").toUtf8() + ' ' +
                            QByteArray::fromStdString(line) + "\r\n";
    // A short write counts as a failure too. Flushing each line hands it to the system before a
    // crash could lose it.
    if (file_->write(text) != text.size() || !file_->flush()) {
        failed_ = true;
    }
}

}  // namespace zelvan
