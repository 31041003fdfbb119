/*
 * Runs the tool's commands, either on a controller built for one run or on one that a running
 * owner already has. A Context carries one command's arguments, streams and input, and hands out
 * that controller on request. runForwarded() looks the name up in the table from commands(), runs
 * the command on the owner's controller and returns its status and captured text. The remaining
 * functions parse options, pick a subscription and read a server from a link, a file or standard
 * input; they throw std::runtime_error on bad arguments, and runForwarded() turns that into a
 * message and a status.
 */
#include "cli/command.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/errors.h"
#include "platform/log_folder.h"
#include "services/engine/core_log_file.h"
#include "services/engine/desktop_engine.h"
#include "services/provider/platform_settings.h"
#include "text/file_path.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

// The logs of this many runs of the tool are kept, this one's among them.
constexpr int kCliLogsKept = 5;

}  // namespace

Context::Context(std::vector<std::string> args, std::filesystem::path dataFolder, Io io,
                 bool readOnly)
    : args_(std::move(args)),
      dataFolder_(std::move(dataFolder)),
      io_(std::move(io)),
      readOnly_(readOnly) {}

// Keeps a pointer to the owner's controller, which must therefore outlive this context. readOnly_
// plays no part here, because controller() returns before reading it.
Context::Context(std::vector<std::string> args, AppController& ownersController, Io io,
                 std::string owner)
    : args_(std::move(args)),
      dataFolder_(ownersController.dataFolder()),
      io_(std::move(io)),
      ownersController_(&ownersController),
      owner_(std::move(owner)) {}

Context::~Context() = default;

// The controller is built on the first request, so a command that never asks for one starts no
// engine. The pointer stays owned by this context or by the owner, so callers must not keep it
// longer than either.
QCoro::Task<AppController*> Context::controller() {
    if (ownersController_ != nullptr) {
        co_return ownersController_;
    }
    if (!ownController_) {
        AppController::Options options;
        options.dataFolder = dataFolder_;
        options.readOnly = readOnly_;
        DesktopEngine::Options engine = DesktopEngine::optionsFromEnvironment();
        // The window keeps core.log; each run of the tool logs beside it to a file of its own,
        // so a running connect's lines are never cut short by a later command's.
        engine.logFile = CoreLogFile::forThisRun(defaultLogFolder(), "core-cli", kCliLogsKept);
        options.engineFactory = DesktopEngine::factory(std::move(engine));
        options.lockdown = LockdownControl::system();
        // One command, then the process ends: it connects, refreshes and measures only when
        // asked to, and awaits no push messages.
        options.backgroundRefresh = false;
        options.pushPolling = false;
        options.autoConnect = false;
        options.findBlockLeftBehind = false;
        options.measureAdded = false;
        // A read-only run gets no platform factory.
        if (!readOnly_) {
            options.platformFactory = platformFactory(PlatformSettings::fromEnvironment());
        }
        ownController_ = std::make_unique<AppController>(std::move(options));
        co_await ownController_->init();
    }
    co_return ownController_.get();
}

// The reader is called at most once. The optional tells "not read yet" from "read and empty", so
// empty input is not requested again, and a missing reader counts as empty input.
const std::string& Context::input() {
    if (!input_) {
        input_ = io_.input ? io_.input() : std::string();
    }
    return *input_;
}

int Context::fail(const std::string& message, int status) {
    io_.err << "zelvan-cli: " << text::printable(message) << "\n";
    return status;
}

// A warning goes to the error stream but still returns kOk; only a failed outcome changes the
// status. Success without text prints nothing.
int Context::report(const Outcome& outcome) {
    if (!outcome.ok) {
        return fail(outcome.text);
    }
    if (!outcome.text.empty()) {
        (outcome.warning ? io_.err : io_.out) << text::printable(outcome.text) << "\n";
    }
    return kOk;
}

// Built on the first call and constant afterwards, so the pointers findCommand() returns stay
// valid. Should two groups share a name, the earlier group wins, as the search stops at the first
// match.
const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> table;
        for (auto group : {stateCommands, subscriptionCommands, platformCommands, configCommands,
                           engineCommands}) {
            for (Command& command : group()) {
                table.push_back(std::move(command));
            }
        }
        return table;
    }();
    return all;
}

const Command* findCommand(const std::string& name) {
    for (const Command& command : commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// The command and owner are taken by value so that they live in the coroutine while it is
// suspended; the controller is a reference and must last until the end. The status starts as
// kUsageError, which is what an empty or unknown command returns.
QCoro::Task<CommandOutcome> runForwarded(AppController& controller, ForwardedCommand command,
                                         std::string owner) {
    std::ostringstream outText;
    std::ostringstream errText;
    int status = kUsageError;
    std::vector<std::string> commandLine;
    for (const QString& part : command.commandLine) {
        commandLine.push_back(part.toStdString());
    }
    const Command* found = commandLine.empty() ? nullptr : findCommand(commandLine.front());
    if (found == nullptr) {
        errText << "zelvan-cli: " << owner << " does not know this command\n";
    } else {
        // The first word was the name, the rest are arguments: {"x", "a", "b"} runs x with {"a",
        // "b"}. Input comes from the forwarded text, not from this process's standard input.
        Context context(
            {commandLine.begin() + 1, commandLine.end()}, controller,
            Io{outText, errText, [input = command.input.toStdString()] { return input; }},
            std::move(owner));
        try {
            status = co_await found->run(context);
        } catch (const std::exception& e) {
            status = context.fail(errorText(e));
        }
    }
    CommandOutcome outcome;
    outcome.status = status;
    outcome.out = QByteArray::fromStdString(outText.str());
    outcome.err = QByteArray::fromStdString(errText.str());
    co_return outcome;
}

// An id is tried before a position, so an id that looks like a number wins. Positions count from
// 1: with three subscriptions "3" gives subs[2], while "0" and "4" give null. The result points
// into the controller's list and must not be kept across a change to it.
const Subscription* findSubscriptionArg(const AppController& controller, const std::string& arg) {
    if (const Subscription* byId = controller.list().find(arg)) {
        return byId;
    }
    const std::vector<Subscription>& subs = controller.list().all();
    const std::optional<std::int64_t> position = text::parseInt(arg);
    if (position && *position >= 1 && *position <= static_cast<std::int64_t>(subs.size())) {
        return &subs[static_cast<std::size_t>(*position - 1)];
    }
    return nullptr;
}

std::string pingText(const Ping& ping) {
    switch (ping.state()) {
        case Ping::State::Measured:
            return std::to_string(ping.milliseconds()) + " ms";
        case Ping::State::NoAnswer:
            return "no answer";
        case Ping::State::ProbeError:
            return "error";
        case Ping::State::NotMeasured:
        case Ping::State::Measuring:
            break;
    }
    return "";
}

std::optional<std::string> ParsedArgs::option(const std::string& name) const {
    auto found = options.find(name);
    return found != options.end() ? std::optional(found->second) : std::nullopt;
}

// Each option takes the next word as its value, even one starting with "--", and a repeated option
// keeps its last value. With "--json" known, {"-", "--json", "f"} gives the positional "-" and the
// option "--json" set to "f".
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::set<std::string>& known) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (!known.contains(arg)) {
            throw std::runtime_error("unknown option " + arg);
        }
        if (i + 1 == args.size()) {
            throw std::runtime_error(arg + " needs a value");
        }
        parsed.options[arg] = args[++i];
    }
    return parsed;
}

// Accepts exactly one source. The link is trimmed because piped text usually ends in a newline;
// the JSON is passed on as read.
ServerItem readServer(Context& context, const ParsedArgs& args) {
    if (std::optional<std::string> file = args.option("--json")) {
        if (!args.positional.empty()) {
            throw std::runtime_error("give either a link or --json FILE");
        }
        return ServerItem("", std::nullopt, readInput(context, *file));
    }
    if (args.positional.size() != 1) {
        throw std::runtime_error("give one link, - to read it from standard input, or --json FILE");
    }
    const std::string& source = args.positional.front();
    return ServerItem("", text::trim(source == "-" ? readInput(context, "-") : source));
}

namespace {

std::string readFile(const std::string& path) {
    // Binary mode keeps line endings as they are in the file on every platform.
    std::ifstream file(pathFromUtf8(path), std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string readInput(Context& context, const std::string& path) {
    return path == "-" ? context.input() : readFile(path);
}

// Moves the file's content out of the arguments: {"x", "--json", "a"} becomes {"x", "--json", "-"}
// and the content of a is returned, to be supplied as input. Without a file to read, args stay
// untouched and the result is nullopt.
std::optional<std::string> inlineFileArgument(std::vector<std::string>& args) {
    const auto option = std::find(args.begin(), args.end(), "--json");
    if (option == args.end() || option + 1 == args.end() || option[1] == "-") {
        return std::nullopt;
    }
    // There is only one input, so another "-" would read the file's content as its own.
    if (std::find(args.begin(), args.end(), "-") != args.end()) {
        throw std::runtime_error("give --json FILE or standard input (-), not both");
    }
    std::string content = readFile(option[1]);
    // Done after the read, so a file that cannot be opened leaves args unchanged.
    option[1] = "-";
    return content;
}

// Writes to this process's standard error, for callers without a Context.
int fail(const std::string& message, int status) {
    std::cerr << "zelvan-cli: " << message << "\n";
    return status;
}

}  // namespace zelvan::cli
