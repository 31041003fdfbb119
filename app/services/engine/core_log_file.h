#pragma once
// The engine's log file: one per application run, shared by every engine, started afresh at each
// run (the window's core.log), or one file of its own for each run (zelvan-cli's, since several
// may run at once). Each line carries the local time. The first failure stops all writing for the
// rest of the run; the in-memory log goes on regardless.

#include <QFile>
#include <QString>
#include <memory>
#include <string>

namespace zelvan {

class CoreLogFile {
public:
    explicit CoreLogFile(QString path);

    // logs/core.log beside the executable when that folder can be written, else in the user's
    // state folder.
    static CoreLogFile& forApplication();
    static QString defaultPath();
    // A file of this run's own in `folder`, named `stem`, the start time and the process id;
    // the oldest files of that stem go, so that `keep` remain with this one.
    static std::shared_ptr<CoreLogFile> forThisRun(const QString& folder, const QString& stem,
                                                   int keep);

    void write(const std::string& line);
    bool failed() const { return failed_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QFile> file_;
    bool failed_ = false;
};

}  // namespace zelvan
