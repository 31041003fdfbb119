/*
 * Starts real child processes through SpawnedProcess and checks what comes back: start or failure,
 * output, exit and the guard process that watches the child. Child connects to the signals and
 * stores what they report, and the tests wait on that stored state with settled() and ended().
 * Most children are the fake core, which follows a script passed in its environment; others are
 * system programs or paths that cannot run. The guard and the child's descriptors are checked
 * through /proc.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/process_spawn.h"
#include "support/within.h"

namespace zelvan {
namespace {

using testing::within;

// One child and everything it reported.
struct Child {
    SpawnedProcess process;
    bool started = false;
    QString failure;
    QByteArray out;
    QByteArray err;
    // Exit code and whether the end was normal. Stays empty until finished arrives, and for good
    // if the program never ran.
    std::optional<std::pair<int, bool>> exit;

    // Connects before start(), so no signal can be missed, not even a failure reported at once.
    // The handlers capture this, so a Child has to stay where it was built.
    explicit Child(const SpawnRequest& request) {
        QObject::connect(&process, &SpawnedProcess::started, [this] { started = true; });
        QObject::connect(&process, &SpawnedProcess::startFailed,
                         [this](const QString& why) { failure = why; });
        // Output may arrive in pieces of any size, so it is appended to the stream it belongs to.
        QObject::connect(&process, &SpawnedProcess::output,
                         [this](SpawnedProcess::Stream stream, const QByteArray& data) {
                             (stream == SpawnedProcess::Stream::Output ? out : err) += data;
                         });
        QObject::connect(&process, &SpawnedProcess::finished, [this](int code, bool normal) {
            EXPECT_FALSE(exit.has_value()) << "finished twice";
            exit.emplace(code, normal);
        });
        process.start(request);
    }
    // Waits for either outcome; true only says that the start was decided, so the caller still has
    // to look at started or failure.
    bool settled() {
        return within(5000, [this] { return started || !failure.isEmpty(); });
    }
    bool ended() {
        return within(5000, [this] { return exit.has_value(); });
    }
};

// The script is a list of steps separated by semicolons. As the tests show, "out:" and "err:" add
// a line break and "raw:" does not.
SpawnRequest fakeCore(const QString& script) {
    SpawnRequest request;
    request.program = ZELVAN_FAKE_CORE_PATH;
    request.arguments = {"run", "-c", "stdin:"};
    request.environment = {{"FAKE_CORE_SCRIPT", script}};
    return request;
}

// Processes other than this one that hold a pidfd naming `pid`: the guards watching it.
int guardsOf(qint64 pid) {
    int found = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& proc : QDir("/proc").entryList(QDir::Dirs)) {
        // Entries that are not process ids, such as "sys" or "self", convert to 0 and are skipped.
        if (proc.toLongLong() <= 0 || proc == self) {
            continue;
        }
        for (const QString& fd : QDir("/proc/" + proc + "/fdinfo").entryList(QDir::Files)) {
            QFile info("/proc/" + proc + "/fdinfo/" + fd);
            // Processes and descriptors can vanish between listing and opening, so a failed open
            // is passed over. The line breaks around the searched text make it a whole line:
            // looking for 12 does not match 123.
            if (info.open(QIODevice::ReadOnly) &&
                info.readAll().contains("\nPid:\t" + QByteArray::number(pid) + "\n")) {
                // Counts processes, not descriptors: one with several matching pidfds is still one
                // guard.
                ++found;
                break;
            }
        }
    }
    return found;
}

// Arguments, folder, environment and the whole input reach the child; both streams and the exit
// code come back, the output complete before the end is reported.
TEST(SpawnedProcess, RunsTheProgramWithItsInputAndReportsOutputAndExit) {
    QTemporaryDir dir;
    SpawnRequest request = fakeCore("stdin;out:first;err:warning;raw:no line break;exit:7");
    request.workingDirectory = dir.path();
    request.environment.emplace_back("FAKE_CORE_REPORT", dir.filePath("report.json"));
    request.environment.emplace_back("XRAY_LOCATION_ASSET", "/assets");
    Child child(request);
    // More than a pipe holds: the rest waits until the child reads.
    const QByteArray input(1 << 20, 'x');
    // Written before the start is confirmed and in two parts, 1,000 and 1,047,576 bytes, so the
    // queue has to keep their order.
    child.process.write(input.left(1000));
    child.process.write(input.mid(1000));
    // Closing with most of the input still waiting must not cut it off; the child sees the end
    // only after the last byte. The comparison with the report's "config" checks this.
    child.process.closeInput();
    ASSERT_TRUE(child.settled());
    EXPECT_TRUE(child.started) << child.failure.toStdString();
    EXPECT_GT(child.process.pid(), 0);
    ASSERT_TRUE(child.ended());
    EXPECT_EQ(*child.exit, std::make_pair(7, true));
    EXPECT_EQ(child.out, "first\nno line break");
    EXPECT_EQ(child.err, "warning\n");

    QFile file(dir.filePath("report.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(report["arguments"].toArray(), (QJsonArray{"run", "-c", "stdin:"}));
    EXPECT_EQ(report["workingDirectory"].toString(), dir.path());
    EXPECT_EQ(report["asset"].toString(), "/assets");
    EXPECT_EQ(report["config"].toString().toLatin1(), input);
}

TEST(SpawnedProcess, KilledChildEndsAbnormallyAndTakesItsGuardAlong) {
    Child child(fakeCore("stdin;out:input read"));
    child.process.write("{}");
    child.process.closeInput();
    ASSERT_TRUE(child.settled());
    // Read while the child is running and kept, as the check after the kill still needs the
    // number.
    const qint64 pid = child.process.pid();
    EXPECT_TRUE(within(2000, [pid] { return guardsOf(pid) == 1; }));
    // The guard holds none of the child's pipes, or the child would never see its input end.
    ASSERT_TRUE(within(5000, [&child] { return child.out == "input read\n"; }));

    child.process.kill();
    ASSERT_TRUE(child.ended());
    // The second half of the pair is the normal flag: ending by a signal is not a normal exit.
    EXPECT_FALSE(child.exit->second);
    EXPECT_TRUE(within(2000, [pid] { return guardsOf(pid) == 0; }));
}

TEST(SpawnedProcess, ProgramThatCannotRunFailsWithItsNameAndReason) {
    QTemporaryDir dir;
    QFile notAProgram(dir.filePath("text"));
    ASSERT_TRUE(notAProgram.open(QIODevice::WriteOnly));
    // The file is created without execute permission, which leads to "Permission denied" rather
    // than "No such file or directory".
    notAProgram.write("not a program");
    notAProgram.close();
    struct Case {
        QString program;
        QString folder;
        QString message;
    };
    // The last case has a program that exists and a folder that does not. The message then names
    // the folder too, or the reason would seem to be about the program.
    const Case cases[] = {
        {dir.filePath("missing"), "", dir.filePath("missing") + ": No such file or directory"},
        {dir.filePath("text"), "", dir.filePath("text") + ": Permission denied"},
        {"no-such-program-anywhere", "", "no-such-program-anywhere: No such file or directory"},
        {ZELVAN_FAKE_CORE_PATH, dir.filePath("gone"),
         QString(ZELVAN_FAKE_CORE_PATH) + " (working folder " + dir.filePath("gone") +
             "): No such file or directory"},
    };
    for (const Case& c : cases) {
        SpawnRequest request;
        request.program = c.program;
        request.workingDirectory = c.folder;
        Child child(request);
        ASSERT_TRUE(child.settled()) << c.program.toStdString();
        EXPECT_FALSE(child.started);
        EXPECT_EQ(child.failure, c.message);
        EXPECT_EQ(child.process.pid(), 0);
        // The condition is never true, so this waits the full 100 ms and gives a wrongly sent
        // finished signal time to arrive.
        within(100, [] { return false; });
        EXPECT_FALSE(child.exit.has_value()) << "a program that never ran has no exit";
    }
}

// A descriptor the application leaves inheritable (as some libraries do) stays out of the child:
// it holds its three standard streams (pipes) and nothing of ours.
TEST(SpawnedProcess, ChildInheritsOnlyItsStandardStreams) {
    QTemporaryDir dir;
    const QByteArray marker = QFile::encodeName(dir.filePath("inheritable"));
    // Opened without O_CLOEXEC, so a plain fork and exec would pass it on to the child.
    const int leaked = ::open(marker.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 0);
    SpawnRequest request;
    request.program = "/bin/ls";
    // Run directly, without a shell, so /proc/self is the child itself and the list shows exactly
    // what it was given.
    request.arguments = {"-l", "/proc/self/fd"};
    Child child(request);
    ASSERT_TRUE(child.ended());
    ::close(leaked);
    QStringList targets;
    for (const QString& line : QString::fromUtf8(child.out).split('\n')) {
        // Only the lines for links contain an arrow; this skips the "total" line. What follows the
        // arrow is the descriptor's target.
        if (line.contains(" -> ")) {
            targets << line.section(" -> ", 1);
        }
    }
    // 0, 1 and 2, and the folder ls itself opened to list them.
    ASSERT_EQ(targets.size(), 4) << child.out.toStdString();
    for (int fd = 0; fd < 3; ++fd) {
        EXPECT_TRUE(targets[fd].startsWith("pipe:")) << targets[fd].toStdString();
    }
    EXPECT_TRUE(targets[3].startsWith("/proc/")) << targets[3].toStdString();
}

// Input to a child that no longer reads is dropped, without the SIGPIPE that would end us.
TEST(SpawnedProcess, InputToAChildThatClosedItsInputIsDropped) {
    SpawnRequest request;
    request.program = "/bin/sh";
    // The shell closes its own standard input and then lives on for 0.2 seconds, so the writes
    // meet a running child that has no reading end.
    request.arguments = {"-c", "exec 0<&-; sleep 0.2"};
    Child child(request);
    ASSERT_TRUE(child.settled());
    child.process.write(QByteArray(1 << 20, 'x'));
    // Shorter than the child's sleep, so the next write should still find it running after the
    // first one has met the closed pipe.
    within(100, [] { return false; });
    child.process.write("more");
    child.process.closeInput();
    ASSERT_TRUE(child.ended());
    // The dropped input must not disturb the report of the child's own normal end.
    EXPECT_EQ(*child.exit, std::make_pair(0, true));
}

}  // namespace
}  // namespace zelvan
