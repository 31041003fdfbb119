/*
 * Converts a firewall request between its few text lines and a LockdownRequest. Reading works by
 * position: the size is checked first, then that the lines are whole, then the header, the action,
 * the LAN choice and the servers. The first thing that does not fit ends the reading, so the
 * result carries either a request or an error text. Writing gives the same layout back, with each
 * address printed from its parsed form.
 */
#include "core/firewall/lockdown_request.h"

#include <algorithm>

namespace zelvan {
namespace {

constexpr std::string_view kHeader = "zelvan-firewall 1";

LockdownRead refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

// The lines of `text`, each ended by "\n"; nullopt when the last one is not.
std::optional<std::vector<std::string_view>> lines(std::string_view text) {
    std::vector<std::string_view> out;
    // "a\nb\n" gives "a" and "b", while "a\nb" gives nullopt, so a request cut off in the middle
    // of a line cannot pass as a shorter one. Empty text gives an empty list, which read() refuses
    // by its count.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        out.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string quoted(std::string_view line) {
    std::string out = "\"";
    for (char c : line.substr(0, 60)) {
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out + "\"";
}

}  // namespace

LockdownRead LockdownRequest::read(std::string_view text) {
    if (text.size() > kMaxText) {
        return refused("the request is too long");
    }
    const auto found = lines(text);
    if (!found || found->size() < 2) {
        return refused("the request is incomplete");
    }
    const std::vector<std::string_view>& all = *found;
    if (all[0] != kHeader) {
        return refused("unknown request format " + quoted(all[0]));
    }
    LockdownRequest request;
    if (all[1] == "block off") {
        request.action = Action::Off;
    } else if (all[1] == "block status") {
        request.action = Action::Status;
    } else if (all[1] == "block on") {
        request.action = Action::On;
    } else {
        return refused("expected \"block on|off|status\", got " + quoted(all[1]));
    }
    if (request.action != Action::On) {
        if (all.size() != 2) {
            return refused("unexpected line " + quoted(all[2]));
        }
        return {std::move(request), {}};
    }
    // Past this check all[2] and all[3] exist, so the LAN line can be read without another test
    // and the loop below runs at least once.
    if (all.size() < 4) {
        return refused("a block needs \"allow-lan\" and at least one server");
    }
    if (all[2] == "allow-lan yes") {
        request.allowLan = true;
    } else if (all[2] != "allow-lan no") {
        return refused("expected \"allow-lan yes|no\", got " + quoted(all[2]));
    }
    constexpr std::string_view kServer = "server ";
    for (std::size_t i = 3; i < all.size(); ++i) {
        if (request.servers.size() == kMaxServers) {
            return refused("more than " + std::to_string(kMaxServers) + " servers");
        }
        if (!all[i].starts_with(kServer)) {
            return refused("expected \"server ADDRESS\", got " + quoted(all[i]));
        }
        const auto address = IpAddress::parse(all[i].substr(kServer.size()));
        if (!address) {
            return refused("not an IP address: " + quoted(all[i].substr(kServer.size())));
        }
        // A server that is already stored is skipped, so the limit above counts distinct
        // addresses. The comparison is on parsed values: two spellings of one IPv6 address count
        // as the same server.
        if (std::find(request.servers.begin(), request.servers.end(), *address) ==
            request.servers.end()) {
            request.servers.push_back(*address);
        }
    }
    return {std::move(request), {}};
}

std::string LockdownRequest::text() const {
    std::string out = std::string(kHeader) + "\n";
    switch (action) {
        case Action::Off:
            return out + "block off\n";
        case Action::Status:
            return out + "block status\n";
        case Action::On:
            break;
    }
    out += "block on\n";
    out += allowLan ? "allow-lan yes\n" : "allow-lan no\n";
    for (const IpAddress& server : servers) {
        out += "server " + server.text() + "\n";
    }
    return out;
}

}  // namespace zelvan
