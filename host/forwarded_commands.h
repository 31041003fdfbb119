#pragma once
// The window as the data folder's owner: it carries out the commands zelvan-cli hands it, with
// its own controller, so the window and the tool never write over each other's data.

#include "host/single_instance.h"
#include "services/controller/app_controller.h"

namespace zelvan::host {

// Runs each command once the controller has loaded (waiting at most `readyLimit`), and answers
// with the command's exit status and text, as the tool would have printed them.
SingleInstance::CommandHandler commandHandler(AppController& controller,
                                              std::chrono::milliseconds readyLimit);

}  // namespace zelvan::host
