#pragma once
// Debian's v2ray as a real proxy server on 127.0.0.1 for end-to-end tests. Every server routes
// loopback destinations only; anything else goes to a blackhole, so no test traffic can leave the
// machine. Its TLS variants use the test CA.

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "support/test_ca.h"
#include "text/json_util.h"

namespace zelvan::testing {

class V2rayPeer {
public:
    // Starts v2ray with `inbound` (its "port" and "listen" are filled in) and waits until it
    // has started. Throws std::runtime_error when it does not start.
    explicit V2rayPeer(Json inbound);
    ~V2rayPeer();

    int port() const { return port_; }

    // A TLS stream setting for inbounds, with the test CA's server certificate.
    static Json tlsStream(const TestCa& ca, Json stream = Json::object());

private:
    QProcess process_;
    int port_ = 0;
};

}  // namespace zelvan::testing
