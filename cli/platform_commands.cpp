// push, device: the provider platform's side of this device.
#include "cli/command.h"
#include "core/errors.h"
#include "services/provider/crypto_service.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

// Tabs and line breaks inside a field become spaces; other control characters are masked.
std::string field(std::string value) {
    // Works on its own copy, so the caller's message stays as it was. The loop must run before
    // printable(): a tab or break then reads as a space, as in "a\tb" giving "a b", instead of
    // being masked as a control character.
    for (char& c : value) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text::printable(value);
}

QCoro::Task<int> pushCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: push", kUsageError);
    }
    try {
        AppController* controller = co_await context.controller();
        const std::vector<PushMessage> shown = co_await controller->pushNow();
        // One line per message, its parts set apart by tabs. Title and body go through field(), so
        // neither can add a column or start a new line. With no messages nothing is printed and
        // the command still succeeds.
        for (const PushMessage& message : shown) {
            context.out() << message.id << '\t' << field(message.title) << '\t'
                          << field(message.body) << '\n';
        }
    } catch (const std::exception& e) {
        co_return context.fail(errorText(e));
    }
    co_return kOk;
}

QCoro::Task<int> deviceCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: device", kUsageError);
    }
    try {
        AppController* controller = co_await context.controller();
        const std::string hwid = controller->hwid();
        // Tested before anything is written, so a failure leaves no half answer on the output.
        if (hwid.empty()) {
            co_return context.fail("the device identity is not loaded");
        }
        // Two lines, each a name, a tab and its value.
        context.out() << "hwid\t" << hwid << "\npublic_key\t" << controller->publicKey() << "\n";
    } catch (const std::exception& e) {
        co_return context.fail(errorText(e));
    }
    co_return kOk;
}

}  // namespace

std::vector<Command> platformCommands() {
    return {
        {"push", "",
         "ask the seller platform once for push messages: prints ID, title and body of each new "
         "one and runs its commands",
         pushCommand, Access::Writes},
        // Writes: a first start makes the identity.
        {"device", "", "this device's hardware id and public key", deviceCommand, Access::Writes},
    };
}

}  // namespace zelvan::cli
