#pragma once
// One owner per data folder. The window that runs over a folder owns it for its whole life and
// carries out what command-line clients ask of it over a local socket; without a window, one
// command at a time holds the folder's lock. So no two processes ever write their own copy of
// the same stored list over each other.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zelvan {

namespace data_folder {

// Tells apart copies that run over different data folders: "zelvan-" and a hash of the folder's
// absolute path.
QString instanceKey(const std::filesystem::path& folder);
// The local socket the owning window listens on. Makes the folder (private to the user) when
// missing.
QString socketPath(const std::filesystem::path& folder);

}  // namespace data_folder

// The folder's lock file, held while this object lives (and released when the process ends,
// however it ends).
class DataFolderLock {
public:
    explicit DataFolderLock(const std::filesystem::path& folder);
    ~DataFolderLock();

    // Takes the lock when nobody holds it; the folder is made (private to the user) when missing.
    // Throws StoreError when the folder or the lock file cannot be made.
    bool tryLock();
    // Waits, without blocking the event loop, until the lock is free, and takes it.
    QCoro::Task<> acquire(std::chrono::milliseconds pollInterval = std::chrono::milliseconds(200));
    void unlock();

private:
    std::filesystem::path folder_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// A command of the command-line client, handed to the window that owns the data folder.
struct ForwardedCommand {
    QStringList commandLine;  // the command's name, then its arguments
    QByteArray input;         // standard input, for commands that read it ("-")
};

// What the window answers: the command's exit status and its output and error text.
struct CommandOutcome {
    int status = 0;
    QByteArray out;
    QByteArray err;
};

namespace owner_protocol {

// A message on the owner's socket is a Qt data stream of one string list: the deep links of a
// later start of the window, or a command: this marker, the input, the command line.
inline constexpr const char* kCommandMarker = "\x01zelvan-command/1";

// The most a message may hold: a command with a pasted text of the largest size taken, as
// UTF-16, and room to spare.
inline constexpr qsizetype kMaxMessageBytes = 32 * 1024 * 1024;

// Tells, as the bytes of a message arrive, whether it is all there, walking each byte once
// however many pieces it comes in.
class MessageScanner {
public:
    enum class State { Incomplete, Complete, TooLarge };
    // `received` holds every byte of the message so far; it only ever grows between calls.
    State scan(const QByteArray& received);

private:
    qsizetype offset_ = 0;         // where the next unread string starts
    std::optional<quint32> left_;  // strings still to come, once their count is read
};

QByteArray encodeCommand(const ForwardedCommand& command);
// The command a message holds; absent for deep links.
std::optional<ForwardedCommand> decodeCommand(const QStringList& message);
QByteArray encodeOutcome(const CommandOutcome& outcome);

}  // namespace owner_protocol

// Hands `command` to the window listening on `socketPath` and waits for its outcome. Absent when
// no window listens there; throws std::runtime_error when the window took the command but the
// connection broke before its answer.
std::optional<CommandOutcome> forwardToOwner(const QString& socketPath,
                                             const ForwardedCommand& command);

}  // namespace zelvan
