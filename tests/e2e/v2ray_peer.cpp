/*
 * Runs one v2ray child process per object. The constructor picks a port, completes the caller's
 * inbound with it, sends the whole configuration through standard input and blocks until the
 * output reports a start. The destructor kills the process and waits up to 5 s for it to end.
 */
#include "e2e/v2ray_peer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <stdexcept>

namespace zelvan::testing {
namespace {

// Listening on port 0 lets the system choose a port. The socket closes on return, which leaves the
// number for v2ray to bind.
int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace

V2rayPeer::V2rayPeer(Json inbound) : port_(freePort()) {
    inbound["port"] = port_;
    inbound["listen"] = "127.0.0.1";
    Json config = {
        {"log", {{"loglevel", "warning"}}},
        {"inbounds", Json::array({std::move(inbound)})},
        {"outbounds", Json::array({{{"protocol", "freedom"}, {"tag", "direct"}},
                                   {{"protocol", "blackhole"}, {"tag", "block"}}})},
        // Loopback only: every other destination, names included, ends in the blackhole.
        {"routing",
         {{"domainStrategy", "AsIs"},
          {"rules",
           Json::array({{{"type", "field"}, {"ip", {"127.0.0.0/8"}}, {"outboundTag", "direct"}},
                        {{"type", "field"}, {"network", "tcp,udp"}, {"outboundTag", "block"}}})}}},
    };
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("v2ray", {"-config", "stdin:"});
    const std::string text = json::compact(config);
    process_.write(text.data(), static_cast<qint64>(text.size()));
    // End of input tells v2ray that the configuration is complete.
    process_.closeWriteChannel();
    QByteArray output;
    QDeadlineTimer deadline(10000);
    // Output is accumulated because the marker may arrive split over two reads. An early exit ends
    // the wait before the 10 s are up.
    while (!output.contains(" started") && !deadline.hasExpired() &&
           process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        output += process_.readAll();
    }
    if (!output.contains(" started")) {
        throw std::runtime_error("v2ray did not start: " + output.toStdString());
    }
}

V2rayPeer::~V2rayPeer() {
    process_.kill();
    process_.waitForFinished(5000);
}

Json V2rayPeer::tlsStream(const TestCa& ca, Json stream) {
    stream["security"] = "tls";
    stream["tlsSettings"] = {
        {"certificates", Json::array({{{"certificateFile", ca.certFile().toStdString()},
                                       {"keyFile", ca.keyFile().toStdString()}}})}};
    return stream;
}

}  // namespace zelvan::testing
