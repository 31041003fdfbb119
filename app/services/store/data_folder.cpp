#include "services/store/data_folder.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <stdexcept>

#include "core/errors.h"
#include "platform/owner_peer.h"
#include "platform/owner_socket.h"
#include "platform/store_files.h"

namespace zelvan {
namespace {

// A window answers a connection at once; only the command itself may take long.
constexpr int kConnectWaitMs = 1000;

}  // namespace

namespace data_folder {

QString instanceKey(const std::filesystem::path& folder) {
    const QByteArray path =
        QString::fromStdU16String(std::filesystem::absolute(folder).lexically_normal().u16string())
            .toUtf8();
    return "zelvan-" +
           QString::fromLatin1(
               QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

QString socketPath(const std::filesystem::path& folder) {
    try {
        store_platform::ensurePrivateFolder(folder);
    } catch (const std::exception&) {
        // Listening there then fails, and says so; the store reports the folder itself.
    }
    return ownerSocketName(instanceKey(folder), folder);
}

}  // namespace data_folder

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) : folder_(folder) {}

DataFolderLock::~DataFolderLock() = default;

bool DataFolderLock::tryLock() {
    if (held_) {
        return true;
    }
    if (!lock_) {
        store_platform::ensurePrivateFolder(folder_);
        lock_ = std::make_unique<QLockFile>(
            QString::fromStdU16String((folder_ / ".owner.lock").u16string()));
        // A live holder never loses the lock; a dead one is recognised by its process id.
        lock_->setStaleLockTime(0);
    }
    held_ = lock_->tryLock(0);
    if (!held_ && lock_->error() != QLockFile::LockFailedError) {
        // No one else holds it: the file cannot be made (a read-only folder, a full disk), and
        // waiting would only end in blaming another command.
        const std::string path = (folder_ / ".owner.lock").string();
        throw StoreError(lock_->error() == QLockFile::PermissionError
                             ? "cannot create the lock file " + path + ": permission denied"
                             : "cannot create the lock file " + path +
                                   ": it could not be written (is the disk full?)");
    }
    return held_;
}

QCoro::Task<> DataFolderLock::acquire(std::chrono::milliseconds pollInterval) {
    while (!tryLock()) {
        co_await QCoro::sleepFor(pollInterval);
    }
}

void DataFolderLock::unlock() {
    if (held_) {
        lock_->unlock();
        held_ = false;
    }
}

namespace owner_protocol {

MessageScanner::State MessageScanner::scan(const QByteArray& received) {
    if (received.size() > kMaxMessageBytes) {
        return State::TooLarge;
    }
    // A data stream of a string list: its count, then each string's byte count (all ones for
    // a null string) and bytes, numbers as big-endian 32 bits.
    const auto number = [&received](qsizetype at) {
        return qFromBigEndian<quint32>(received.constData() + at);
    };
    if (!left_) {
        if (received.size() < 4) {
            return State::Incomplete;
        }
        left_ = number(0);
        offset_ = 4;
    }
    while (*left_ > 0) {
        if (received.size() - offset_ < 4) {
            return State::Incomplete;
        }
        const quint32 length = number(offset_);
        const qsizetype size = length == 0xFFFFFFFF ? 0 : qsizetype{length};
        if (size > kMaxMessageBytes) {
            return State::TooLarge;
        }
        if (received.size() - offset_ - 4 < size) {
            return State::Incomplete;
        }
        offset_ += 4 + size;
        --*left_;
    }
    return State::Complete;
}

QByteArray encodeCommand(const ForwardedCommand& command) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << (QStringList{kCommandMarker, QString::fromUtf8(command.input)} + command.commandLine);
    return message;
}

std::optional<ForwardedCommand> decodeCommand(const QStringList& message) {
    if (message.size() < 2 || message.front() != QLatin1String(kCommandMarker)) {
        return std::nullopt;
    }
    return ForwardedCommand{message.mid(2), message.at(1).toUtf8()};
}

QByteArray encodeOutcome(const CommandOutcome& outcome) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << qint32(outcome.status) << outcome.out << outcome.err;
    return message;
}

}  // namespace owner_protocol

std::optional<CommandOutcome> forwardToOwner(const QString& socketPath,
                                             const ForwardedCommand& command) {
    const QByteArray message = owner_protocol::encodeCommand(command);
    if (message.size() > owner_protocol::kMaxMessageBytes) {
        throw std::runtime_error("the command is larger than " +
                                 std::to_string(owner_protocol::kMaxMessageBytes / (1024 * 1024)) +
                                 " MB");
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectWaitMs)) {
        return std::nullopt;
    }
    // The command may carry a subscription's token, and its answer is printed as the truth.
    if (!ownerPeerIsThisUser(static_cast<std::intptr_t>(socket.socketDescriptor()))) {
        throw std::runtime_error("another user's program answers on " + socketPath.toStdString() +
                                 "; the command was not sent");
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(kConnectWaitMs)) {
        return std::nullopt;
    }
    // The answer comes when the command is done, however long that takes; the window closes the
    // connection after it.
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForReadyRead(-1);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    QDataStream in(answer);
    qint32 status = 0;
    CommandOutcome outcome;
    in >> status >> outcome.out >> outcome.err;
    if (in.status() != QDataStream::Ok) {
        throw std::runtime_error("the window ended before it answered");
    }
    outcome.status = status;
    return outcome;
}

}  // namespace zelvan
