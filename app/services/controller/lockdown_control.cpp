/*
 * Supplies the system's block functions and turns a server's host into the IP addresses a block
 * request needs, by parsing it or by a name lookup.
 */
#include "services/controller/lockdown_control.h"

#include <QHostAddress>
#include <QHostInfo>
#include <algorithm>
#include <memory>

#include "async/latch.h"
#include "core/config/config_builder.h"
#include "platform/firewall.h"

namespace zelvan {

LockdownControl LockdownControl::system() {
    return LockdownControl{applyLockdown, lockdownInPlace};
}

QCoro::Task<std::vector<IpAddress>> serverAddresses(ServerItem server) {
    std::optional<std::string> host = ConfigBuilder::serverHost(server);
    if (!host) {
        co_return std::vector<IpAddress>{};
    }
    // For "[::1]", 5 characters long, substr(1, 3) leaves "::1".
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
        *host = host->substr(1, host->size() - 2);  // an IPv6 address as a link writes it
    }
    if (const std::optional<IpAddress> address = IpAddress::parse(*host)) {
        co_return std::vector<IpAddress>{*address};
    }
    // The latch and the list are shared with the callback, so neither side depends on the other's
    // lifetime.
    const auto done = std::make_shared<Latch>();
    const auto found = std::make_shared<QList<QHostAddress>>();
    QHostInfo::lookupHost(QString::fromStdString(*host), [done, found](const QHostInfo& info) {
        *found = info.addresses();
        done->release();
    });
    co_await *done;
    std::vector<IpAddress> addresses;
    for (const QHostAddress& address : *found) {
        // A scope is cut off before parsing: "fe80::1%eth0" becomes "fe80::1".
        const std::optional<IpAddress> parsed =
            IpAddress::parse(address.toString().section('%', 0, 0).toStdString());
        // Repeats are dropped and the list stops at kMaxServers. A failed lookup leaves it empty,
        // which blockFor() reports as a failure.
        if (parsed && addresses.size() < LockdownRequest::kMaxServers &&
            std::find(addresses.begin(), addresses.end(), *parsed) == addresses.end()) {
            addresses.push_back(*parsed);
        }
    }
    co_return addresses;
}

}  // namespace zelvan
