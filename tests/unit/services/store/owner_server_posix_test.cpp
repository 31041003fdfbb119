// The owner socket against a hostile machine: other users, a process out of descriptors, frames
// without end, runtime folders that are not the user's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/owner_socket.h"
#include "services/store/data_folder.h"
#include "services/store/owner_server.h"
#include "support/within.h"

namespace zelvan {
namespace {

using testing::within;

constexpr uid_t kNobody = 65534;

// A client of the test's own that never blocks the event loop the server runs on.
class RawClient {
public:
    explicit RawClient(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address),
                                           sizeof address) == 0;
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        }
    }
    ~RawClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // Sends `bytes` while the event loop turns; false when the server stopped taking them.
    bool send(const QByteArray& bytes) {
        qsizetype sent = 0;
        return within(20'000,
                      [&] {
                          const ssize_t n =
                              ::send(fd_, bytes.constData() + sent,
                                     static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
                          if (n > 0) {
                              sent += n;
                          } else if (n < 0 && errno != EAGAIN) {
                              return true;
                          }
                          return sent == bytes.size();
                      }) &&
               sent == bytes.size();
    }

    // Everything the server sends until it closes the connection.
    QByteArray answer() {
        QByteArray received;
        bool closed = false;
        within(20'000, [&] {
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                received.append(chunk, n);
            }
            closed = n == 0 || (n < 0 && errno != EAGAIN);
            return closed;
        });
        EXPECT_TRUE(closed) << "the server kept the connection open";
        return received;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

CommandOutcome outcomeOf(const QByteArray& answer) {
    QDataStream in(answer);
    qint32 status = -1;
    CommandOutcome outcome;
    in >> status >> outcome.out >> outcome.err;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    outcome.status = status;
    return outcome;
}

QByteArray command(const QString& name, const QByteArray& input = {}) {
    return owner_protocol::encodeCommand(ForwardedCommand{QStringList{name}, input});
}

class OwnerServerTest : public ::testing::Test {
protected:
    OwnerServerTest() {
        owner.setCommandHandler([this](ForwardedCommand forwarded) -> QCoro::Task<CommandOutcome> {
            const QString name = forwarded.commandLine.value(0);
            carriedOut.push_back(name);
            co_return CommandOutcome{0, "did " + name.toUtf8() + "\n", {}};
        });
    }

    QString path() const { return folder.filePath("owner.sock"); }

    QTemporaryDir folder;
    OwnerServer owner;
    std::vector<QString> carriedOut;
};

// The bytes of a message arrive in any pieces; the scanner says "complete" at the last one and
// no sooner, and "too large" once the message shows it is over the cap.
TEST_F(OwnerServerTest, MessagesAreScannedAsTheyArrive) {
    QByteArray links;
    QDataStream out(&links, QIODevice::WriteOnly);
    out << QStringList{"zelvan://add/x", QString(), "", "ссылка"};
    for (const QByteArray& message : {command("status", "some input"), links}) {
        owner_protocol::MessageScanner scanner;
        QByteArray received;
        for (qsizetype at = 0; at < message.size(); ++at) {
            received.append(message[at]);
            EXPECT_EQ(scanner.scan(received),
                      at + 1 == message.size() ? owner_protocol::MessageScanner::State::Complete
                                               : owner_protocol::MessageScanner::State::Incomplete)
                << "byte " << at;
        }
    }
    const QByteArray declaredHuge = QByteArray::fromHex(
        "00000001"
        "7ffffff0");
    owner_protocol::MessageScanner scanner;
    EXPECT_EQ(scanner.scan(declaredHuge), owner_protocol::MessageScanner::State::TooLarge);
}

TEST_F(OwnerServerTest, AFrameOverTheCapIsRefusedWithAnAnswer) {
    ASSERT_TRUE(owner.listen(path()));
    const QByteArray piece(20 * 1024 * 1024, 'a');
    QByteArray twoPieces = QByteArray::fromHex("00000002");
    for (int i = 0; i < 2; ++i) {
        twoPieces += QByteArray::fromHex("01400000") + piece;  // 20 MB each
    }
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a string that says it is over the cap", QByteArray::fromHex("00000001"
                                                                      "7ffffff0")},
        {"strings that add up to more than the cap", twoPieces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(path());
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        const CommandOutcome refused = outcomeOf(client.answer());
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "zelvan-cli: the command is larger than 32 MB and was not carried out\n");
    }
    EXPECT_TRUE(carriedOut.empty());
    // The server goes on.
    RawClient client(path());
    ASSERT_TRUE(client.send(command("status")));
    EXPECT_EQ(outcomeOf(client.answer()).out, "did status\n");
}

// A process out of descriptors cannot accept a connection for a while (the desktop's usual
// limit, reached by idle clients); it goes on listening and takes it once it can.
TEST_F(OwnerServerTest, AFailedAcceptLeavesTheServerListening) {
    ASSERT_TRUE(owner.listen(path()));
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const auto open = static_cast<rlim_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
    rlimit lowered = original;
    lowered.rlim_cur = std::min(original.rlim_cur, open + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        fillers.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    auto waiting = std::make_unique<RawClient>(path());  // takes the last descriptor
    ASSERT_TRUE(waiting->connected());
    // The server is woken for it and cannot accept it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    QThread::msleep(300);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    for (int fd : fillers) {
        ::close(fd);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);

    EXPECT_TRUE(owner.listening());
    ASSERT_TRUE(waiting->send(command("status")));
    EXPECT_EQ(outcomeOf(waiting->answer()).out, "did status\n");
    RawClient later(path());
    ASSERT_TRUE(later.send(command("list")));
    EXPECT_EQ(outcomeOf(later.answer()).out, "did list\n");
}

// Runs `child` in a process of the user "nobody" and returns its exit status, turning the
// event loop meanwhile.
int asNobody(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(100);
        }
        ::_exit(child());
    }
    int status = -1;
    within(20'000, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another user's process that reaches the socket (a folder open to others) is not heard, and a
// client does not hand its command to another user's program.
TEST_F(OwnerServerTest, OnlyTheUsersOwnProcessesAreHeardOnEitherEnd) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    ASSERT_TRUE(owner.listen(path()));
    ::chmod(QFile::encodeName(path()).constData(), 0666);
    const QByteArray status = command("status");
    const QByteArray socketName = QFile::encodeName(path());
    // 0: connected, sent, and got nothing back.
    const int stranger = asNobody([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketName.constData(),
                    static_cast<std::size_t>(socketName.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return 2;
        }
        ::send(fd, status.constData(), static_cast<std::size_t>(status.size()), MSG_NOSIGNAL);
        char byte = 0;
        return ::recv(fd, &byte, 1, 0) > 0 ? 1 : 0;
    });
    EXPECT_EQ(stranger, 0);
    EXPECT_TRUE(carriedOut.empty());

    // Another user's program stands in for the owner: the client sends it nothing.
    owner.close();
    const QString impostor = folder.filePath("impostor.sock");
    const QByteArray impostorName = QFile::encodeName(impostor);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(100);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, impostorName.constData(),
                    static_cast<std::size_t>(impostorName.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(impostorName.constData(), 0666) != 0 || ::listen(fd, 1) != 0) {
            ::_exit(2);
        }
        ::write(ready[1], "x", 1);
        const int client = ::accept(fd, nullptr, nullptr);
        char byte = 0;
        ::_exit(::recv(client, &byte, 1, 0) > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    try {
        forwardToOwner(impostor, ForwardedCommand{QStringList{"add", "-"}, "secret-token"});
        ADD_FAILURE() << "the command went to another user's program";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("another user's program answers"), std::string::npos)
            << e.what();
    }
    int exit = -1;
    ASSERT_TRUE(within(20'000, [&] { return ::waitpid(pid, &exit, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(exit));
    EXPECT_EQ(WEXITSTATUS(exit), 0);
}

// The runtime folder holds the socket only when it is the user's own and closed to others;
// otherwise the data folder does, and a data folder too deep for a socket address gives a short
// name in a private folder of the user's.
TEST_F(OwnerServerTest, TheSocketLivesOnlyWhereNobodyElseReaches) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const std::filesystem::path data = folder.filePath("data").toStdString();
    const QString inData = QString::fromStdString((data / ".owner.sock").string());
    struct Case {
        const char* name;
        mode_t mode;
        std::optional<uid_t> owner;
        bool link;
        bool used;
    };
    const Case cases[] = {
        {"the user's own, 0700", 0700, std::nullopt, false, true},
        {"open to the group", 0750, std::nullopt, false, false},
        {"shared, 1777", 01777, std::nullopt, false, false},
        {"a link to the user's own", 0700, std::nullopt, true, false},
        {"another user's, 0700", 0700, kNobody, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner && ::geteuid() != 0) {
            continue;  // only root can give a folder away
        }
        QTemporaryDir parent;
        const QString runtime = parent.filePath("run");
        ASSERT_TRUE(QDir().mkdir(runtime));
        const QByteArray encoded = QFile::encodeName(runtime);
        ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
        if (c.owner) {
            ASSERT_EQ(::chown(encoded.constData(), *c.owner, *c.owner), 0);
        }
        QString given = runtime;
        if (c.link) {
            given = parent.filePath("link");
            ASSERT_TRUE(QFile::link(runtime, given));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
        EXPECT_EQ(ownerSocketName("zelvan-key", data),
                  c.used ? given + "/zelvan-key.sock" : inData);
    }

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ownerSocketName("zelvan-key", data), inData);
    const std::filesystem::path deep = data / std::string(120, 'd');
    const QString name = data_folder::socketPath(deep);
    EXPECT_LT(QFile::encodeName(name).size(), 108);
    EXPECT_TRUE(name.endsWith(data_folder::instanceKey(deep) + ".sock")) << name.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(name).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    ASSERT_TRUE(owner.listen(name));
    RawClient client(name);
    ASSERT_TRUE(client.send(command("status")));
    EXPECT_EQ(outcomeOf(client.answer()).out, "did status\n");
    owner.close();

    if (savedRuntime.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
}

}  // namespace
}  // namespace zelvan
