// zelvan-cli: the client from a terminal, over the same controller and store as the window.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <iostream>

#include "build_config.h"
#include "cli/command.h"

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

QCoro::Task<int> run(std::vector<std::string> argv) {
    std::filesystem::path dataFolder = zelvan::SecureStore::defaultFolder();
    std::size_t at = 0;
    while (at < argv.size() && argv[at].starts_with("--")) {
        if (argv[at] == "--help") {
            printHelp();
            co_return zelvan::cli::kOk;
        }
        if (argv[at] == "--data-dir" && at + 1 < argv.size()) {
            dataFolder = argv[at + 1];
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
    const std::string name = argv[at];
    for (const zelvan::cli::Command& command : zelvan::cli::commands()) {
        if (command.name == name) {
            zelvan::cli::Context context({argv.begin() + static_cast<long>(at) + 1, argv.end()},
                                         dataFolder);
            co_return co_await command.run(context);
        }
    }
    co_return zelvan::cli::fail("unknown command " + name + " (see --help)",
                                zelvan::cli::kUsageError);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zelvan");
    std::vector<std::string> args(argv + 1, argv + argc);
    return QCoro::waitFor(run(std::move(args)));
}
