#include "platform/core_containment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "support/within.h"

namespace zelvan {
namespace {

#ifdef Q_OS_LINUX

using testing::within;

// Processes other than this one that hold a pidfd naming `pid`: the guards watching it. (A guard
// fresh from its fork may for a moment still hold copies of this process's descriptors.)
int guardsOf(qint64 pid) {
    int found = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& proc : QDir("/proc").entryList(QDir::Dirs)) {
        if (proc.toLongLong() <= 0 || proc == self) {
            continue;
        }
        for (const QString& fd : QDir("/proc/" + proc + "/fdinfo").entryList(QDir::Files)) {
            QFile info("/proc/" + proc + "/fdinfo/" + fd);
            if (info.open(QIODevice::ReadOnly) &&
                info.readAll().contains("\nPid:\t" + QByteArray::number(pid) + "\n")) {
                ++found;
                break;
            }
        }
    }
    return found;
}

// A contained core must still see the end of its input and be killable; its guard must hold
// none of its pipes and must go away with it.
TEST(CoreContainment, GuardKeepsNoPipeOpenAndEndsWithTheCore) {
    QProcess core;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FAKE_CORE_SCRIPT", "stdin;out:config read");
    core.setProcessEnvironment(env);
    CoreContainment::prepare(core);
    core.start(ZELVAN_FAKE_CORE_PATH, {"run", "-c", "stdin:"});
    ASSERT_TRUE(core.waitForStarted());
    ASSERT_TRUE(CoreContainment::attach(core.processId()));
    const qint64 pid = core.processId();
    EXPECT_TRUE(within(2000, [pid] { return guardsOf(pid) == 1; }));

    core.write("{}");
    core.closeWriteChannel();
    ASSERT_TRUE(core.waitForReadyRead(5000));
    EXPECT_EQ(core.readAll().trimmed(), "config read");

    core.kill();
    ASSERT_TRUE(core.waitForFinished(5000));
    EXPECT_TRUE(within(2000, [pid] { return guardsOf(pid) == 0; }));
}

TEST(CoreContainment, NoProcessNoGuard) {
    EXPECT_FALSE(CoreContainment::attach(0));
    EXPECT_FALSE(CoreContainment::attach(-5));
    // Beyond the largest process id the kernel hands out.
    EXPECT_FALSE(CoreContainment::attach(std::int64_t{1} << 40));
}

#endif

}  // namespace
}  // namespace zelvan
