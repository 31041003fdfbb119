/*
 * Checks the log file of the core on a real temporary folder: who may read it, what a line may
 * contain, and which files of earlier runs remain. Every written line gets a time in front and
 * ends in "\r\n", so the tests split at '\n' and expect a '\r' at the end of each piece and an
 * empty piece after the last line.
 */
#include "services/engine/core_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelvan {
namespace {

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

unsigned modeOf(const QString& path) {
    // lstat looks at a link itself instead of its target, so a link left at the path would not
    // pass for the private file. 0 means there is nothing at the path.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(CoreLogFileTest, APlantedLinkIsReplacedNotFollowedAndTheLogIsPrivate) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    QFile planted(victim);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("keep me");
    planted.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("logs")));
    // Qt's permission flags use one hex digit each for owner, user, group and others, so this is
    // 0755 in the usual notation. The log has to narrow the existing folder to 0700.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("logs"), QFile::Permissions(0x7755)));
    const QString path = dir.filePath("logs/core.log");
    ASSERT_TRUE(QFile::link(victim, path));

    CoreLogFile log(path);
    log.write("first");
    log.write("second");
    EXPECT_FALSE(log.failed());
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.filePath("logs")), 0700u);
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and the empty rest
    EXPECT_TRUE(lines[0].endsWith(" first\r"));
    EXPECT_TRUE(lines[1].endsWith(" second\r"));
}

TEST(CoreLogFileTest, ALineCannotForgeAnotherOrCarryEscapes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("core.log");
    CoreLogFile log(path);
    // The carriage return, the line feed and the escape byte each become U+FFFD, while the
    // harmless "[2J" stays as text. One call thus yields one line, whatever the server's name
    // holds.
    log.write("server name\r\n12:00:00 forged\x1B[2J");
    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The literal is split before "12" because a hex escape takes in every hex digit that follows
    // it.
    EXPECT_TRUE(
        lines[0].endsWith(" server name\xEF\xBF\xBD\xEF\xBF\xBD"
                          "12:00:00 forged\xEF\xBF\xBD[2J\r"))
        << lines[0].toStdString();
}

TEST(CoreLogFileTest, EachRunHasAFileOfItsOwnAndOnlyTheNewestStay) {
    QTemporaryDir dir;
    // All these files are created just now, so only the date and time in their names can tell
    // which run is older.
    const QStringList earlier = {"core-cli-20261201-100000-7.log", "core-cli-20261202-100000-9.log",
                                 "core-cli-20261203-090000-3.log",
                                 "core-cli-20261203-090000-4.log"};
    for (const QString& name : earlier + QStringList{"core.log", "core-cli-notes.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The limit of 3 includes this run, so two of the four earlier files stay. The other two names
    // in the folder do not have the form of a run's log and are not counted.
    const std::shared_ptr<CoreLogFile> log = CoreLogFile::forThisRun(dir.path(), "core-cli", 3);
    log->write("this run");
    const QString mine = QFileInfo(log->path()).fileName();
    EXPECT_TRUE(mine.startsWith("core-cli-") && mine.endsWith(".log")) << mine.toStdString();
    EXPECT_TRUE(mine.contains("-" + QString::number(QCoreApplication::applicationPid()) + ".log"));

    // The two newest earlier runs, this one, and the files of other names.
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"core-cli-20261203-090000-3.log", "core-cli-20261203-090000-4.log",
                                 mine, "core-cli-notes.txt", "core.log"}));
    EXPECT_TRUE(contents(log->path()).endsWith(" this run\r\n"));
}

}  // namespace
}  // namespace zelvan
