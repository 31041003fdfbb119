// settings, list, select: the stored state of the client.
#include <iostream>

#include "cli/command.h"
#include "core/describe/display_format.h"
#include "core/describe/server_info.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

// Traffic and expiry of a subscription, as far as its server tells them; "" when it tells none.
std::string subscriptionFacts(const Subscription& sub) {
    std::vector<std::string> facts;
    // A total above zero gives "used X of Y". Without one, only a usage above zero is worth
    // telling, so a subscription with neither adds no traffic entry at all.
    const std::int64_t used = sub.usedBytes();
    if (sub.total > 0) {
        facts.push_back("used " + formatBytes(used) + " of " + formatBytes(sub.total));
    } else if (used > 0) {
        facts.push_back("used " + formatBytes(used));
    }
    // expiresAt is optional and is read only when set. The date is printed in both cases;
    // expired() only picks the word before it.
    if (sub.expiresAt) {
        facts.push_back((sub.expired() ? "expired " : "expires ") + formatDate(*sub.expiresAt));
    }
    // An empty result is what listCommand tests for to leave out the whole line.
    return text::join(facts, ", ");
}

QCoro::Task<int> settingsCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    // Either no argument (print) or a key with its value (set, then print). A key alone is a usage
    // error.
    if (args.size() != 0 && args.size() != 2) {
        co_return context.fail("usage: settings [KEY VALUE]", kUsageError);
    }
    AppController* controller = co_await context.controller();
    if (args.size() == 2) {
        // A copy: assign() can refuse the key or value, and the controller's settings are then
        // still untouched.
        AppSettings changed = controller->settings();
        if (std::optional<std::string> problem = changed.assign(args[0], args[1])) {
            co_return context.fail(*problem, kUsageError);
        }
        // The second hurdle: a value that assign() took can still be refused here, and that text
        // too is reported as a usage error.
        if (std::optional<std::string> problem =
                co_await controller->updateSettings(std::move(changed))) {
            co_return context.fail(*problem, kUsageError);
        }
    }
    // Read again from the controller, because `changed` has been moved from by now. Both forms of
    // the command end here.
    context.out() << json::pretty(controller->settings().toJson()) << "\n";
    co_return kOk;
}

QCoro::Task<int> listCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: list", kUsageError);
    }
    AppController* controller = co_await context.controller();
    const Subscription* selected = controller->list().selected();
    const ServerItem* current = controller->list().currentServer();
    int position = 0;
    for (const Subscription& sub : controller->list().all()) {
        // Counted up before printing, so subscriptions are numbered from 1, while `index` below is
        // printed first and counts from 0. Those are the numbers select expects.
        ++position;
        const std::string title =
            sub.name.empty() ? (sub.isLocalGroup() ? "Keys" : sub.host()) : sub.name;
        // Names, addresses and labels come from sellers: printed without their control
        // characters, so none can forge a row or drive the terminal.
        context.out() << position << ". " << text::printable(title) << "  [" << sub.id << "]"
                      << (sub.url.empty() ? "" : "  " + text::printable(sub.url)) << "\n";
        if (const std::string facts = subscriptionFacts(sub); !facts.empty()) {
            context.out() << "    " << facts << "\n";
        }
        int index = 0;
        for (const ServerItem& server : sub.servers) {
            // Compares addresses, not contents, so of two servers with equal fields only the
            // selected one gets the star. This needs both loops to go by reference: a copy would
            // never match.
            const bool isCurrent = &sub == selected && &server == current;
            const std::string ping = pingText(server.ping);
            context.out() << (isCurrent ? "  * " : "    ") << index++ << "  "
                          << (server.name.empty() ? "(unnamed)" : text::printable(server.name))
                          << "  " << text::printable(ServerInfo::label(server))
                          << (ping.empty() ? "" : "  " + ping) << "\n";
        }
    }
    // Still zero only when the loop above never ran.
    if (position == 0) {
        context.out() << "No subscriptions yet.\n";
    }
    co_return kOk;
}

QCoro::Task<int> selectCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    if (args.size() != 2) {
        co_return context.fail("usage: select SUB INDEX", kUsageError);
    }
    AppController* controller = co_await context.controller();
    const Subscription* target = findSubscriptionArg(*controller, args[0]);
    if (target == nullptr) {
        co_return context.fail("no subscription " + args[0] + " (see list)", kUsageError);
    }
    // Text that is no number gives no value and fails like an index out of range. With three
    // servers 0 to 2 pass, while 3 and -1 are refused; a subscription without servers refuses
    // every index. The size is cast to a signed type so that the comparison with the signed index
    // is exact.
    const std::optional<std::int64_t> index = text::parseInt(args[1]);
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(target->servers.size())) {
        co_return context.fail("no server " + args[1] + " in " + target->id + " (see list)",
                               kUsageError);
    }
    // `target` points at an entry the controller holds, so the id is copied before the await,
    // during which the list may change.
    const std::string id = target->id;
    co_await controller->select(id, *index);
    context.out() << "Selected " << text::printable(controller->list().currentServer()->name)
                  << "\n";
    co_return kOk;
}

}  // namespace

// The command table: name, arguments, help text, function, access. An entry has one access for all
// its forms, so settings is marked Writes even when it only prints.
std::vector<Command> stateCommands() {
    return {
        {"settings", "[KEY VALUE]", "print the settings, or set one and print them",
         settingsCommand, Access::Writes},
        {"list", "", "servers with label and latency, traffic, expiry; * marks the selection",
         listCommand, Access::Reads},
        {"select", "SUB INDEX", "select server INDEX (from 0) of SUB (an id or a 1-based position)",
         selectCommand, Access::Writes},
    };
}

}  // namespace zelvan::cli
