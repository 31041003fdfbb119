#pragma once
// The command table of zelvan-cli. Each group of commands registers itself from its own file.

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/controller/app_controller.h"

namespace zelvan::cli {

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;      // the operation failed, or its input was bad
inline constexpr int kUsageError = 2;  // the command line or a setting was not valid

// What a command gets: its arguments (after the command name) and the controller, made and
// initialised on first use over the chosen data folder.
class Context {
public:
    Context(std::vector<std::string> args, std::filesystem::path dataFolder);
    ~Context();

    const std::vector<std::string>& args() const { return args_; }
    QCoro::Task<AppController*> controller();
    const std::filesystem::path& dataFolder() const { return dataFolder_; }

private:
    std::vector<std::string> args_;
    std::filesystem::path dataFolder_;
    std::unique_ptr<AppController> controller_;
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
std::string readInput(const std::string& path);

// The server a command works on: a link given as the only positional argument ("-" reads it
// from standard input), or a JSON configuration read from the file of --json. Throws
// std::runtime_error for a bad command line.
ServerItem readServer(const ParsedArgs& args);

struct Command {
    std::string name;
    std::string usage;    // arguments, e.g. "SUB INDEX"
    std::string summary;  // one line for --help
    std::function<QCoro::Task<int>(Context&)> run;
};

// Each group of commands lives in its own file.
std::vector<Command> stateCommands();         // settings, list, select
std::vector<Command> subscriptionCommands();  // add, remove, refresh, ping, json
std::vector<Command> configCommands();        // convert, config, describe, parse, fetch, link
std::vector<Command> engineCommands();        // connect, version

// `ping LINK|--json FILE [-v]`: one probe of one server (the engine's log lines with -v).
QCoro::Task<int> probeOnce(Context& context);

// The subscription named on the command line: its id, else its 1-based position in the list.
// Null when neither matches.
const Subscription* findSubscriptionArg(const AppController& controller, const std::string& arg);

// A measured latency for people: "123 ms", "no answer" (-1), "error" (-2); "" when not measured.
std::string pingText(const std::optional<std::int64_t>& ping);

// Every command, in the order --help lists them.
const std::vector<Command>& commands();

// Writes "zelvan-cli: " and the message to standard error and returns `status`.
int fail(const std::string& message, int status = kFailed);

}  // namespace zelvan::cli
