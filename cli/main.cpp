// zelvan-cli: the client from a terminal. Commands that change the data are carried out by the
// window when one runs over the same data folder; otherwise by this process, over the same
// controller and store.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

#include "async/next_turn.h"
#include "build_config.h"
#include "cli/command.h"
#include "core/errors.h"
#include "platform/desktop_session.h"
#include "services/provider/platform_settings.h"
#include "services/store/data_folder.h"
#include "text/file_path.h"

namespace {

void printHelp() {
    std::cout << "Zelvan " ZELVAN_VERSION
                 " command-line client\n\n"
                 "Usage: zelvan-cli [--data-dir DIR] COMMAND [ARGS...]\n\n"
                 "Options:\n"
                 "  --data-dir DIR  keep data in DIR instead of the user's data folder\n"
                 "                  (the environment variable ZELVAN_DATA_DIR does the same)\n"
                 "  --help          show this text\n\n"
                 "SOURCE is a share link, - to read the link from standard input, or --json FILE\n"
                 "for a JSON configuration (FILE may be -).\n\n"
                 "Commands:\n";
    for (const zelvan::cli::Command& command : zelvan::cli::commands()) {
        std::string head = command.name + (command.usage.empty() ? "" : " " + command.usage);
        std::cout << "  " << head;
        std::cout << std::string(head.size() < 30 ? 30 - head.size() : 1, ' ') << command.summary
                  << "\n";
    }
}

// How long a command that changes the data waits for another one to finish;
// ZELVAN_OWNER_WAIT_MS replaces it for tests.
constexpr std::chrono::milliseconds kOwnerWait{5000};

std::chrono::milliseconds ownerWait() {
    bool given = false;
    const int ms = qEnvironmentVariableIntValue("ZELVAN_OWNER_WAIT_MS", &given);
    return given && ms >= 0 ? std::chrono::milliseconds(ms) : kOwnerWait;
}

zelvan::cli::Io terminal() {
    return {std::cout, std::cerr, [] {
                std::ostringstream text;
                text << std::cin.rdbuf();
                return text.str();
            }};
}

// A command that changes the data: the window that owns the folder carries it out; without one,
// this process does, holding the folder's lock. Another command holding it is waited for a
// little, then this one gives up.
QCoro::Task<int> runAsOwner(const zelvan::cli::Command& command, std::vector<std::string> args,
                            std::filesystem::path dataFolder) {
    using Clock = std::chrono::steady_clock;
    const QString socket = zelvan::data_folder::socketPath(dataFolder);
    zelvan::ForwardedCommand forwarded;
    // Standard input goes along only when the command reads it; a file named on the command
    // line goes in its place.
    std::optional<std::string> input = zelvan::cli::inlineFileArgument(args);
    if (!input && std::find(args.begin(), args.end(), "-") != args.end()) {
        input = terminal().input();
    }
    if (input) {
        forwarded.input = QByteArray::fromStdString(*input);
    }
    forwarded.commandLine.append(QString::fromStdString(command.name));
    for (const std::string& arg : args) {
        forwarded.commandLine.append(QString::fromStdString(arg));
    }
    zelvan::DataFolderLock lock(dataFolder);
    const Clock::time_point deadline = Clock::now() + ownerWait();
    for (;;) {
        if (std::optional<zelvan::CommandOutcome> outcome =
                zelvan::forwardToOwner(socket, forwarded)) {
            std::cout << outcome->out.toStdString() << std::flush;
            std::cerr << outcome->err.toStdString() << std::flush;
            co_return outcome->status;
        }
        if (lock.tryLock()) {
            break;
        }
        if (Clock::now() >= deadline) {
            co_return zelvan::cli::fail("another zelvan-cli command is changing the data in " +
                                        dataFolder.string() + "; try again when it has finished");
        }
        QThread::msleep(200);
    }
    zelvan::cli::Io io = terminal();
    if (input) {
        io.input = [input] { return *input; };
    }
    zelvan::cli::Context context(std::move(args), dataFolder, io);
    const int status = co_await command.run(context);
    // The command may have ended inside a signal of something the context owns (a download's
    // reply): the context goes once that signal has returned.
    co_await zelvan::NextLoopTurn{};
    co_return status;
}

QCoro::Task<int> run(std::vector<std::string> argv) {
    std::filesystem::path dataFolder = zelvan::SecureStore::defaultFolder();
    std::size_t at = 0;
    while (at < argv.size() && argv[at].starts_with("--")) {
        if (argv[at] == "--help") {
            printHelp();
            co_return zelvan::cli::kOk;
        }
        if (argv[at] == "--data-dir" && at + 1 < argv.size()) {
            dataFolder = zelvan::pathFromUtf8(argv[at + 1]);
            at += 2;
            continue;
        }
        co_return zelvan::cli::fail("unknown option " + argv[at] + " (see --help)",
                                    zelvan::cli::kUsageError);
    }
    if (at == argv.size()) {
        printHelp();
        co_return zelvan::cli::kUsageError;
    }
    const zelvan::cli::Command* command = zelvan::cli::findCommand(argv[at]);
    if (command == nullptr) {
        co_return zelvan::cli::fail("unknown command " + argv[at] + " (see --help)",
                                    zelvan::cli::kUsageError);
    }
    std::vector<std::string> args(argv.begin() + static_cast<long>(at) + 1, argv.end());
    // For a person at a terminal; scripts get the output they parse.
    if (const std::optional<std::string> warning = zelvan::desktop::privilegeWarning();
        warning && zelvan::desktop::errorsGoToTerminal()) {
        std::cerr << "zelvan-cli: " << *warning << "\n";
    }
    try {
        if (command->access == zelvan::cli::Access::Writes ||
            command->access == zelvan::cli::Access::Tunnel) {
            co_return co_await runAsOwner(*command, std::move(args), dataFolder);
        }
        zelvan::cli::Context context(std::move(args), dataFolder, terminal(),
                                     command->access == zelvan::cli::Access::Reads);
        const int status = co_await command->run(context);
        co_await zelvan::NextLoopTurn{};
        co_return status;
    } catch (const std::exception& e) {
        // An unreadable or unwritable data folder, a window that went away mid-command.
        co_return zelvan::cli::fail(zelvan::errorText(e));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zelvan");
    zelvan::trustExtraCertificatesFromEnvironment();
    // Qt's arguments are whole Unicode text on every platform; argv on Windows is the narrow
    // code page, which loses a folder such as C:\Users\Дмитрий.
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        args.push_back(arg.toStdString());
    }
    return QCoro::waitFor(run(std::move(args)));
}
