#pragma once
// Debian's v2ray as a real proxy server on 127.0.0.1 for end-to-end tests, and a test CA for
// its TLS variants. Every server routes loopback destinations only; anything else goes to a
// blackhole, so no test traffic can leave the machine.

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "text/json_util.h"

namespace zelvan::testing {

// A throwaway certificate authority and a server certificate for 127.0.0.1 and localhost.
class TestCa {
public:
    TestCa();
    QString caFile() const { return dir_.filePath("ca.pem"); }
    QString certFile() const { return dir_.filePath("server.pem"); }
    QString keyFile() const { return dir_.filePath("server.key"); }

private:
    QTemporaryDir dir_;
};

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
