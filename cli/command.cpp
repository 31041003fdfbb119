#include "cli/command.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace zelvan::cli {

Context::Context(std::vector<std::string> args, std::filesystem::path dataFolder)
    : args_(std::move(args)), dataFolder_(std::move(dataFolder)) {}

Context::~Context() = default;

QCoro::Task<AppController*> Context::controller() {
    if (!controller_) {
        AppController::Options options;
        options.dataFolder = dataFolder_;
        controller_ = std::make_unique<AppController>(std::move(options));
        co_await controller_->init();
    }
    co_return controller_.get();
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> table;
        for (auto group : {stateCommands, configCommands}) {
            for (Command& command : group()) {
                table.push_back(std::move(command));
            }
        }
        return table;
    }();
    return all;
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

std::string readInput(const std::string& path) {
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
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
