#include "cli/command.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "core/errors.h"
#include "platform/log_folder.h"
#include "services/engine/core_log_file.h"
#include "services/engine/desktop_engine.h"
#include "services/provider/platform_settings.h"
#include "text/text.h"

namespace zelvan::cli {

Context::Context(std::vector<std::string> args, std::filesystem::path dataFolder, Io io)
    : args_(std::move(args)), dataFolder_(std::move(dataFolder)), io_(std::move(io)) {}

Context::Context(std::vector<std::string> args, AppController& windowController, Io io)
    : args_(std::move(args)),
      dataFolder_(windowController.store().folder()),
      io_(std::move(io)),
      windowController_(&windowController) {
    listen(windowController);
}

Context::~Context() {
    QObject::disconnect(listening_);
}

void Context::listen(AppController& controller) {
    listening_ = QObject::connect(
        &controller, &AppController::message, [this](const QString& message, bool ok) {
            messages_.push_back({text::printable(message.toStdString()), ok});
        });
}

QCoro::Task<AppController*> Context::controller() {
    if (windowController_ != nullptr) {
        co_return windowController_;
    }
    if (!ownController_) {
        AppController::Options options;
        options.dataFolder = dataFolder_;
        DesktopEngine::Options engine = DesktopEngine::optionsFromEnvironment();
        // The window keeps core.log; the tool's cores log beside it, so neither run cuts the
        // other's log short.
        engine.logFile = std::make_shared<CoreLogFile>(defaultLogFolder() + "/core-cli.log");
        options.engineFactory = DesktopEngine::factory(std::move(engine));
        // One command, then the process ends: it connects, refreshes and measures only when
        // asked to, and awaits no push messages.
        options.backgroundRefresh = false;
        options.pushPolling = false;
        options.autoConnect = false;
        options.measureAdded = false;
        options.platformFactory = platformFactory(PlatformSettings::fromEnvironment());
        ownController_ = std::make_unique<AppController>(std::move(options));
        listen(*ownController_);
        co_await ownController_->init();
    }
    co_return ownController_.get();
}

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

std::vector<Message> Context::takeMessages() {
    return std::exchange(messages_, {});
}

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

QCoro::Task<int> runInWindow(AppController& controller, std::vector<std::string> commandLine,
                             std::string input, std::string& out, std::string& err) {
    std::ostringstream outText;
    std::ostringstream errText;
    int status = kUsageError;
    const Command* command = commandLine.empty() ? nullptr : findCommand(commandLine.front());
    if (command == nullptr) {
        errText << "zelvan-cli: the window does not know this command\n";
    } else {
        Context context({commandLine.begin() + 1, commandLine.end()}, controller,
                        Io{outText, errText, [input] { return input; }});
        try {
            status = co_await command->run(context);
        } catch (const std::exception& e) {
            status = context.fail(errorText(e));
        }
    }
    out = outText.str();
    err = errText.str();
    co_return status;
}

const Subscription* findSubscriptionArg(const AppController& controller, const std::string& arg) {
    if (const Subscription* byId = controller.findSubscription(arg)) {
        return byId;
    }
    const std::vector<Subscription>& subs = controller.subscriptions();
    const std::optional<std::int64_t> position = text::parseInt(arg);
    if (position && *position >= 1 && *position <= static_cast<std::int64_t>(subs.size())) {
        return &subs[static_cast<std::size_t>(*position - 1)];
    }
    return nullptr;
}

std::string pingText(const std::optional<std::int64_t>& ping) {
    if (!ping) {
        return "";
    }
    if (*ping == AppController::kPingFailed) {
        return "no answer";
    }
    if (*ping < 0) {
        return "error";
    }
    return std::to_string(*ping) + " ms";
}

std::optional<std::string> ParsedArgs::option(const std::string& name) const {
    auto found = options.find(name);
    return found != options.end() ? std::optional(found->second) : std::nullopt;
}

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

std::string readInput(Context& context, const std::string& path) {
    if (path == "-") {
        return context.input();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int fail(const std::string& message, int status) {
    std::cerr << "zelvan-cli: " << message << "\n";
    return status;
}

}  // namespace zelvan::cli
