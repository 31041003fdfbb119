#pragma once
// The command table of zelvan-cli. Each group of commands registers itself from its own file.

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "services/controller/app_controller.h"
#include "services/store/data_folder.h"

namespace zelvan::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;      // the operation failed, or its input was bad
inline constexpr int kUsageError = 2;  // the command line or a setting was not valid

// How a command's data reaches the store: commands that change it are carried out by the window
// when one runs over the data folder, and hold the folder's lock otherwise.
enum class Access {
    None,    // works on its arguments alone
    Reads,   // reads the stored state
    Writes,  // changes the stored state
    Tunnel,  // works on the tunnel: the folder's owner (the window, a connect) carries it out
};

// Where a command's text goes and where its standard input comes from: the terminal, or the
// buffers of a command forwarded to the window.
struct Io {
    std::ostream& out;
    std::ostream& err;
    // The whole of standard input, read when a command first asks for it.
    std::function<std::string()> input;
};

// What a command gets: its arguments (after the command name), its input and output, and the
// controller: its own, made and initialised on first use over the chosen data folder, or the
// window's.
class Context {
public:
    // `readOnly`: the command only reads, holds no lock, and so may write or make nothing.
    Context(std::vector<std::string> args, std::filesystem::path dataFolder, Io io,
            bool readOnly = false);
    // A command handed over to the folder's owner, run with the owner's controller; `owner`
    // names the owner in answers.
    Context(std::vector<std::string> args, AppController& ownersController, Io io,
            std::string owner);
    ~Context();

    const std::vector<std::string>& args() const { return args_; }
    QCoro::Task<AppController*> controller();
    const std::filesystem::path& dataFolder() const { return dataFolder_; }
    // The controller is the folder owner's (the window, or a zelvan-cli connect keeping its
    // tunnel): it outlives the command, and so does a tunnel it starts.
    bool forwarded() const { return ownersController_ != nullptr; }
    // Who carries the command out: "the window", "zelvan-cli connect (pid N)", or "" for this
    // process.
    const std::string& owner() const { return owner_; }

    std::ostream& out() { return io_.out; }
    std::ostream& err() { return io_.err; }
    // Standard input, read once.
    const std::string& input();

    // Writes "zelvan-cli: " and the message to the error output and returns `status`.
    int fail(const std::string& message, int status = kFailed);
    // Prints an operation's outcome, a success to the output and a failure through fail();
    // returns the exit status it stands for.
    int report(const Outcome& outcome);

private:
    std::vector<std::string> args_;
    std::filesystem::path dataFolder_;
    Io io_;
    bool readOnly_ = false;
    std::optional<std::string> input_;
    std::unique_ptr<AppController> ownController_;
    AppController* ownersController_ = nullptr;
    std::string owner_;
};

// Arguments split into positional ones and "--name value" options.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::optional<std::string> option(const std::string& name) const;
};
// Splits `args`; every option must be one of `known` and have a value. Throws std::runtime_error
// with a message for the user otherwise.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::set<std::string>& known);

// The whole of a file, or of standard input for "-". Throws std::runtime_error.
std::string readInput(Context& context, const std::string& path);

// A file named on the command line (--json FILE) is this process's to read, relative to its own
// working folder and with its own rights, also when the window carries the command out: reads
// it, puts "-" in its place and returns its content, to go as standard input. Absent when no file
// is named. Throws std::runtime_error for a file that cannot be read, or when standard input is
// asked for too.
std::optional<std::string> inlineFileArgument(std::vector<std::string>& args);

// The server a command works on: a link given as the only positional argument ("-" reads it
// from standard input), or a JSON configuration read from the file of --json. Throws
// std::runtime_error for a bad command line.
ServerItem readServer(Context& context, const ParsedArgs& args);

struct Command {
    std::string name;
    std::string usage;    // arguments, e.g. "SUB INDEX"
    std::string summary;  // one line for --help
    std::function<QCoro::Task<int>(Context&)> run;
    Access access = Access::None;
};

// Each group of commands lives in its own file.
std::vector<Command> stateCommands();         // settings, list, select
std::vector<Command> subscriptionCommands();  // add, remove, refresh, ping, json
std::vector<Command> configCommands();        // convert, config, describe, parse, fetch, link
std::vector<Command> engineCommands();        // connect, status, disconnect, version
std::vector<Command> platformCommands();      // push, device

// `ping LINK|--json FILE [-v]`: one probe of one server (the engine's log lines with -v).
QCoro::Task<int> probeOnce(Context& context);

// The subscription named on the command line: its id, else its 1-based position in the list.
// Null when neither matches.
const Subscription* findSubscriptionArg(const AppController& controller, const std::string& arg);

// A measured latency for people: "123 ms", "no answer" (-1), "error" (-2); "" when not measured.
std::string pingText(const Ping& ping);

// Every command, in the order --help lists them.
const std::vector<Command>& commands();
// The command of that name; null when there is none.
const Command* findCommand(const std::string& name);

// Carries out a command another run of the tool handed to the folder's owner, with the owner's
// controller, its output and error text collected; `owner` names the owner in answers.
QCoro::Task<CommandOutcome> runForwarded(AppController& controller, ForwardedCommand command,
                                         std::string owner);

// Writes "zelvan-cli: " and the message to standard error and returns `status`.
int fail(const std::string& message, int status = kFailed);

}  // namespace zelvan::cli
