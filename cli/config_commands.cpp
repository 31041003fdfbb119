// convert, config, describe, parse, fetch, link build: servers in, configurations out.
#include <iostream>

#include "cli/command.h"
#include "core/config/config_builder.h"
#include "core/describe/server_info.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/links/link_builder.h"
#include "core/links/share_link.h"
#include "core/subscription/subscription_parser.h"
#include "models/decode_error.h"
#include "platform/device_info.h"
#include "services/subscriptions/subscription_service.h"
#include "text/text.h"

namespace zelvan::cli {
namespace {

// The option as a port number, or `fallback` when it was not given; the fallback itself is not
// range-checked. Text that is no integer, or a value outside 1 to 65535, throws
// std::runtime_error, which guarded() turns into kUsageError: "--port 70000" ends the command with
// status 2.
int integerOption(const ParsedArgs& args, const std::string& name, int fallback) {
    const std::optional<std::string> value = args.option(name);
    if (!value) {
        return fallback;
    }
    const std::optional<std::int64_t> number = text::parseInt(*value);
    if (!number || *number < 1 || *number > 65535) {
        throw std::runtime_error(name + " takes a port number");
    }
    // The range check above has to come first: it is what makes narrowing from 64 bits to int
    // lossless.
    return static_cast<int>(*number);
}

// Runs `body`, turning the errors of bad input into exit status 1 with the system's message.
template <typename Body>
int guarded(Context& context, Body body) {
    // `body` is an ordinary function, so it cannot co_await; a command that waits for something
    // needs its own try block, as fetchCommand has. Exceptions not listed here leave the command
    // and reach the catch in run(), which also reports them with status 1.
    try {
        return body();
    } catch (const LinkError& e) {
        return context.fail(e.what());
    } catch (const ConfigError& e) {
        return context.fail(e.what());
    } catch (const DecodeError& e) {
        return context.fail(e.what());
    } catch (const std::invalid_argument& e) {
        return context.fail(e.what());
    } catch (const std::runtime_error& e) {
        // Must stay the last handler: a listed type that derives from std::runtime_error would
        // otherwise be caught here and end with status 2 instead of 1. parseArgs, readInput and
        // readServer report a bad command line with this type.
        return context.fail(e.what(), kUsageError);
    }
}

QCoro::Task<int> convertCommand(Context& context) {
    co_return guarded(context, [&] {
        // No option is accepted, so --json is refused and the server can only come from a link;
        // the dereference of server.link below relies on that.
        const ParsedArgs args = parseArgs(context.args(), {});
        const ServerItem server = readServer(context, args);
        context.out() << convertShareLink(*server.link) << "\n";
        return kOk;
    });
}

QCoro::Task<int> configCommand(Context& context) {
    co_return guarded(context, [&] {
        ParsedArgs args =
            parseArgs(context.args(), {"--json", "--settings", "--stats-port", "--port"});
        if (args.positional.empty()) {
            throw std::runtime_error("usage: config base|tun|probe SOURCE");
        }
        const std::string kind = args.positional.front();
        // readServer expects the link to be the only positional argument, so the kind has to go
        // first: "tun LINK" leaves just LINK, and "tun --json FILE" leaves none.
        args.positional.erase(args.positional.begin());
        const ServerItem server = readServer(context, args);
        const std::optional<std::string> settingsFile = args.option("--settings");
        const AppSettings settings =
            settingsFile ? AppSettings::decode(readInput(context, *settingsFile)) : AppSettings();
        if (kind == "base") {
            context.out() << json::pretty(ConfigBuilder::base(server)) << "\n";
        } else if (kind == "tun") {
            context.out() << ConfigBuilder::forWindowsTun(
                                 server, integerOption(args, "--stats-port", 10085), settings)
                          << "\n";
        } else if (kind == "probe") {
            context.out() << ConfigBuilder::forProbe(server, integerOption(args, "--port", 10809),
                                                     settings)
                          << "\n";
        } else {
            // The kind is checked only after the server and the settings have been read, so a bad
            // SOURCE is reported before an unknown kind.
            throw std::runtime_error("config takes base, tun or probe, not " + kind);
        }
        return kOk;
    });
}

QCoro::Task<int> describeCommand(Context& context) {
    co_return guarded(context, [&] {
        const ParsedArgs args = parseArgs(context.args(), {"--json", "--lang"});
        const std::string lang = args.option("--lang").value_or("en");
        if (lang != "en" && lang != "ru") {
            throw std::runtime_error("--lang takes en or ru");
        }
        // Has to precede the ServerInfo calls below, whose texts are to come out in the chosen
        // language.
        Lang::setCurrent(lang);
        const ServerItem server = readServer(context, args);
        Json rows = Json::array();
        for (const auto& [label, value] : ServerInfo::fields(server)) {
            // Each field is a [label, value] pair in an array rather than an object member, which
            // keeps the order of the fields and allows a label to occur twice.
            rows.push_back(Json::array({label, value}));
        }
        Json described = Json::object();
        described["label"] = ServerInfo::label(server);
        described["subtitle"] = ServerInfo::subtitle(server);
        described["fields"] = std::move(rows);
        context.out() << json::pretty(described) << "\n";
        return kOk;
    });
}

Json serversJson(const std::vector<ServerItem>& servers) {
    // Starting from an explicit array makes an empty list print as [] and not as null.
    Json list = Json::array();
    for (const ServerItem& server : servers) {
        list.push_back(server.toJson());
    }
    return list;
}

QCoro::Task<int> parseCommand(Context& context) {
    co_return guarded(context, [&] {
        const ParsedArgs args = parseArgs(context.args(), {});
        if (args.positional.size() > 1) {
            throw std::runtime_error("usage: parse [FILE|-]");
        }
        // Without an argument the body comes from standard input, the same as with "-".
        const std::string body =
            readInput(context, args.positional.empty() ? "-" : args.positional[0]);
        context.out() << json::pretty(
                             serversJson(SubscriptionParser::parse(text::decodeUtf8(body))))
                      << "\n";
        return kOk;
    });
}

// Keeps an absent text (null) apart from one that is present but empty ("").
Json optionalText(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

QCoro::Task<int> fetchCommand(Context& context) {
    if (context.args().size() != 1) {
        co_return context.fail("usage: fetch URL", kUsageError);
    }
    DeviceInfo device{{"os", deviceOs()}};
    try {
        // readDeviceFacts runs before describeDevice is entered, so when it throws, `device` still
        // holds the "os" entry set above and the download goes ahead with that.
        describeDevice(device, readDeviceFacts());
    } catch (const std::exception&) {
        // Downloads work without a device description.
    }
    // A missing hwid becomes an empty string. This read is outside the try blocks, so an exception
    // from it ends in run()'s handler.
    const std::string hwid =
        SecureStore(context.dataFolder()).readNow("hwid").value_or(std::string());
    // Lives in the coroutine's frame, and so stays alive while the fetch below is suspended.
    SubscriptionService service(device, hwid);
    try {
        const SubscriptionResult result = co_await service.fetch(context.args().front());
        Json printed = Json::object();
        printed["title"] = optionalText(result.title);
        printed["expiresAt"] = result.expiresAt ? Json(result.expiresAt->toIso()) : Json(nullptr);
        printed["upload"] = result.upload;
        printed["download"] = result.download;
        printed["total"] = result.total;
        printed["announce"] = optionalText(result.announce);
        printed["supportUrl"] = optionalText(result.supportUrl);
        printed["servers"] = serversJson(result.servers);
        context.out() << json::pretty(printed) << "\n";
        co_return kOk;
    } catch (const std::exception& e) {
        // Any failure of the download or of printing its result gives status 1; only a wrong
        // argument count above gives 2.
        co_return context.fail(errorText(e));
    }
}

QCoro::Task<int> linkCommand(Context& context) {
    co_return guarded(context, [&] {
        // The whole argument list is compared, so a missing, different or additional word gives
        // the usage message and status 2.
        if (context.args() != std::vector<std::string>{"build"}) {
            throw std::runtime_error("usage: link build < form.json");
        }
        std::optional<Json> form = json::parse(readInput(context, "-"));
        if (!form) {
            // std::invalid_argument and not std::runtime_error: the command line was right and the
            // input was bad, so guarded() answers with status 1.
            throw std::invalid_argument("the form is not JSON");
        }
        context.out() << buildLink(ManualServerForm::fromJson(*form)) << "\n";
        return kOk;
    });
}

}  // namespace

std::vector<Command> configCommands() {
    // No entry sets `access`, so all of them stay at Access::None: run() carries them out in this
    // process, without the folder's lock and without asking its owner. A second summary line needs
    // its own indent, because printHelp pads only the first: two spaces and a head filled to 30
    // characters put the summaries after 32 columns.
    return {
        {"convert", "LINK", "the full configuration of a share link", convertCommand},
        {"config", "base|tun|probe SOURCE",
         "a server's base, tunnel or probe configuration\n"
         "                                [--settings FILE] [--stats-port N] [--port N]",
         configCommand},
        {"describe", "SOURCE", "a server's label and details as JSON [--lang ru]", describeCommand},
        {"parse", "[FILE|-]", "the servers of a subscription body as JSON", parseCommand},
        {"fetch", "URL", "download a subscription as the client does", fetchCommand},
        {"link", "build", "the share link of a manual-entry form (JSON on standard input)",
         linkCommand},
    };
}

}  // namespace zelvan::cli
