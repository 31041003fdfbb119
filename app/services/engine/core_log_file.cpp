#include "services/engine/core_log_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>

#include "platform/log_folder.h"
#include "text/text.h"

namespace zelvan {

CoreLogFile::CoreLogFile(QString path) : path_(std::move(path)) {}

CoreLogFile& CoreLogFile::forApplication() {
    static CoreLogFile file(defaultPath());
    return file;
}

QString CoreLogFile::defaultPath() {
    return defaultLogFolder() + "/core.log";
}

std::shared_ptr<CoreLogFile> CoreLogFile::forThisRun(const QString& folder, const QString& stem,
                                                     int keep) {
    const QString name = stem + "-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") +
                         "-" + QString::number(QCoreApplication::applicationPid()) + ".log";
    // Newest first; the names sort by time, and runs of the same second by process.
    QStringList older = QDir(folder).entryList({stem + "-*.log"}, QDir::Files | QDir::System,
                                               QDir::Name | QDir::Reversed);
    for (qsizetype at = std::max(0, keep - 1); at < older.size(); ++at) {
        QFile::remove(QDir(folder).filePath(older[at]));
    }
    return std::make_shared<CoreLogFile>(QDir(folder).filePath(name));
}

void CoreLogFile::write(const std::string& line) {
    if (failed_) {
        return;
    }
    if (!file_) {
        // The log shows server addresses: a folder and a file for the user alone, and a new
        // file each run, so a link planted in its place is removed, never followed.
        const QString folder = QFileInfo(path_).absolutePath();
        constexpr QFile::Permissions kOwnerFolder =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFileInfo old(path_);
        const bool oldGone = !(old.exists() || old.isSymLink()) || QFile::remove(path_);
        file_ = std::make_unique<QFile>(path_);
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder) || !oldGone ||
            !file_->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFile::ReadOwner | QFile::WriteOwner)) {
            failed_ = true;
            return;
        }
    }
    const QByteArray text = QTime::currentTime().toString("HH:mm:ss").toUtf8() + ' ' +
                            QByteArray::fromStdString(text::printable(line)) + "\r\n";
    if (file_->write(text) != text.size() || !file_->flush()) {
        failed_ = true;
    }
}

}  // namespace zelvan
