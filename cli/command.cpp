#include "cli/command.h"

#include <iostream>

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
        for (auto group : {stateCommands}) {
            for (Command& command : group()) {
                table.push_back(std::move(command));
            }
        }
        return table;
    }();
    return all;
}

int fail(const std::string& message, int status) {
    std::cerr << "zelvan-cli: " << message << "\n";
    return status;
}

}  // namespace zelvan::cli
