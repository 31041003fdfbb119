// add, remove, refresh, ping, json: adding servers, keeping subscriptions fresh, measuring.
#include <QObject>
#include <functional>
#include <iostream>
#include <set>

#include "cli/command.h"
#include "core/errors.h"
#include "core/subscription/subscription_parser.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

// Failures that are no outcome of an operation (an unreadable store, say) end the command with
// their text instead of escaping it.
std::function<QCoro::Task<int>(Context&)> guarded(QCoro::Task<int> (*body)(Context&)) {
    // `body` is kept in the closure, not in the coroutine's own frame, so the std::function must
    // still exist when the coroutine reads it. `context` is a reference and must live until the
    // task ends.
    return [body](Context& context) -> QCoro::Task<int> {
        try {
            // The await has to be inside the try: an exception kept in the task is thrown again
            // here. Handing back the task without awaiting it would let the exception pass this
            // handler by.
            co_return co_await body(context);
        } catch (const std::exception& e) {
            co_return context.fail(errorText(e));
        }
    };
}

QCoro::Task<int> addCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    if (args.size() != 1) {
        co_return context.fail(
            "usage: add TEXT (a link, a subscription URL, JSON, or - for standard "
            "input)",
            kUsageError);
    }
    // A lone "-" is replaced by the text that readInput delivers, and this happens before the
    // controller is asked for. Any other argument is used as it stands.
    const std::string input = args[0] == "-" ? readInput(context, "-") : args[0];
    AppController* controller = co_await context.controller();
    const Outcome outcome = co_await controller->updates().addFromText(input);
    if (outcome.text.empty()) {
        co_return context.fail("nothing to add");  // a blank text
    }
    co_return context.report(outcome);
}

QCoro::Task<int> removeCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    if (args.size() != 1) {
        co_return context.fail("usage: remove SUB", kUsageError);
    }
    AppController* controller = co_await context.controller();
    const Subscription* target = findSubscriptionArg(*controller, args[0]);
    if (target == nullptr) {
        co_return context.fail("no subscription " + args[0] + " (see list)", kUsageError);
    }
    // Both are copied while `target` is still good: the removal takes away the entry it points to,
    // and the name is printed afterwards.
    const std::string id = target->id;
    const std::string name = target->name;
    co_await controller->removeSubscription(id);
    context.out() << "Removed " << text::printable(name) << "\n";
    co_return kOk;
}

QCoro::Task<int> refreshCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    if (args.size() > 1) {
        co_return context.fail("usage: refresh [SUB]", kUsageError);
    }
    AppController* controller = co_await context.controller();
    std::vector<std::string> ids;
    if (args.empty()) {
        // Ids are gathered first and refreshed afterwards, so no loop over the list is open while
        // a refresh changes it. Entries without a URL have nothing to download and are passed
        // over.
        for (const Subscription& sub : controller->list().all()) {
            if (!sub.url.empty()) {
                ids.push_back(sub.id);
            }
        }
        // Having nothing to refresh counts as success here, but naming one subscription without a
        // URL, below, is a failure.
        if (ids.empty()) {
            context.out() << "No subscription to refresh.\n";
            co_return kOk;
        }
    } else {
        const Subscription* target = findSubscriptionArg(*controller, args[0]);
        if (target == nullptr) {
            co_return context.fail("no subscription " + args[0] + " (see list)", kUsageError);
        }
        if (target->url.empty()) {
            co_return context.fail(target->name +
                                   " holds keys added by hand: it has nothing to refresh");
        }
        ids.push_back(target->id);
    }
    bool anyFailed = false;
    // One after the other; a failed refresh does not stop those after it, but makes the final
    // status kFailed.
    for (const std::string& id : ids) {
        const Outcome outcome = co_await controller->updates().refresh(id);
        // report() stands on the left of || on purpose. With the operands swapped, the first
        // failure would make the test stop early, and later outcomes would never be printed.
        anyFailed = context.report(outcome) != kOk || anyFailed;
    }
    co_return anyFailed ? kFailed : kOk;
}

QCoro::Task<int> pingCommand(Context& context) {
    const std::vector<std::string>& args = context.args();
    // A link or a JSON file is one server to probe; anything else names a subscription.
    const bool oneServer = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        // One such argument anywhere sends the whole command to probeOnce, which gets the context
        // and not a chosen argument.
        return arg == "--json" || arg == "-" || arg == "-v" ||
               SubscriptionParser::isServerLink(arg);
    });
    if (oneServer) {
        co_return co_await probeOnce(context);
    }
    if (args.size() > 1) {
        co_return context.fail("usage: ping [SUB]", kUsageError);
    }
    AppController* controller = co_await context.controller();
    // Stays empty when no subscription is named, and pingAll then gets no restriction.
    std::optional<std::string> only;
    if (!args.empty()) {
        const Subscription* target = findSubscriptionArg(*controller, args[0]);
        if (target == nullptr) {
            co_return context.fail("no subscription " + args[0] + " (see list)", kUsageError);
        }
        only = target->id;
    }
    if (!controller->hasEngine()) {
        co_return context.fail("The VPN core is not available: nothing was measured");
    }

    // Live progress on standard error: servers measured so far over all servers measured.
    std::set<std::string> measured;
    auto progress = [&] {
        // The ids are taken at the first result and kept, so later results are counted over the
        // same subscriptions even if pingingIds() changes meanwhile.
        if (measured.empty()) {
            measured = controller->latency().pingingIds();
        }
        std::size_t done = 0;
        std::size_t total = 0;
        for (const std::string& id : measured) {
            // Looked up anew on every result: a subscription that has left the list since then
            // drops out of both counts.
            if (const Subscription* sub = controller->list().find(id)) {
                total += sub->servers.size();
                for (const ServerItem& server : sub->servers) {
                    // known() adds 0 or 1. Two subscriptions with 3 and 2 servers, 4 of them
                    // known, show as 4/5.
                    done += server.ping.known();
                }
            }
        }
        // Live only on a terminal; the window's answer comes in one piece.
        if (!context.forwarded()) {
            // The carriage return goes back to the line's start, so each count overwrites the
            // last. No newline follows, hence the explicit flush.
            context.err() << "\rMeasuring " << done << "/" << total << std::flush;
        }
    };
    // Connected before pingAll begins, so the first result is not missed. It fills `measured`, on
    // which everything printed below depends.
    const QMetaObject::Connection listening =
        QObject::connect(&controller->latency(), &LatencyScheduler::resultArrived, progress);
    co_await controller->latency().pingAll(only);
    QObject::disconnect(listening);
    // Only `progress` fills the set, so it is empty when no result arrived.
    if (measured.empty()) {
        context.out() << "No servers to measure.\n";
        co_return kOk;
    }
    // Ends the progress line, which has no newline of its own, so the results start on a fresh
    // one.
    if (!context.forwarded()) {
        context.err() << "\n";
    }

    // Walks the list and not the set, so the output keeps the list's order; the set would give the
    // order of the ids.
    for (const Subscription& sub : controller->list().all()) {
        if (!measured.contains(sub.id)) {
            continue;
        }
        context.out() << text::printable(sub.name) << "\n";
        int index = 0;
        for (const ServerItem& server : sub.servers) {
            const std::string result = pingText(server.ping);
            context.out() << "    " << index++ << "  "
                          << (server.name.empty() ? "(unnamed)" : text::printable(server.name))
                          << "  " << (result.empty() ? "not measured" : result) << "\n";
        }
    }
    co_return kOk;
}

QCoro::Task<int> jsonCommand(Context& context) {
    if (!context.args().empty()) {
        co_return context.fail("usage: json", kUsageError);
    }
    AppController* controller = co_await context.controller();
    const std::optional<std::string> config = controller->selectedServerJson();
    if (!config) {
        // A missing configuration has several causes. Whether a server is selected tells which
        // message fits.
        co_return context.fail(controller->list().currentServer() == nullptr
                                   ? "no server is selected"
                                   : "the seller hides this server's details, or its configuration "
                                     "cannot be read");
    }
    context.out() << *config << "\n";
    co_return kOk;
}

}  // namespace

// Each function is wrapped in guarded(), so a new entry needs the wrapper too if its exceptions
// are to end as a failure text.
std::vector<Command> subscriptionCommands() {
    return {
        {"add", "TEXT", "add a link, subscription URL, JSON or deep link (- reads standard input)",
         guarded(addCommand), Access::Writes},
        {"remove", "SUB", "remove a subscription (an id or a 1-based position)",
         guarded(removeCommand), Access::Writes},
        {"refresh", "[SUB]", "download one subscription again, or every one",
         guarded(refreshCommand), Access::Writes},
        {"ping", "[SUB] | SOURCE [-v]",
         "measure the servers of SUB (or of every expanded subscription), or probe one\n"
         "                                server (-v shows the probe's log)",
         guarded(pingCommand), Access::Writes},
        {"json", "", "the selected server's configuration, for copying", guarded(jsonCommand),
         Access::Reads},
    };
}

}  // namespace zelvan::cli
