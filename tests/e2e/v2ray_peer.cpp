#include "e2e/v2ray_peer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <stdexcept>

namespace zelvan::testing {
namespace {

void runOpenssl(const QString& folder, const QStringList& args) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start("openssl", args);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
    }
}

int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace

TestCa::TestCa() {
    const QString folder = dir_.path();
    QFile ext(dir_.filePath("ext.cnf"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    runOpenssl(folder, QStringList{"req", "-x509"} + ec +
                           QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                       "/CN=Zelvan Test CA"});
    runOpenssl(folder, QStringList{"req"} + ec +
                           QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                       "/CN=localhost"});
    runOpenssl(folder,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"});
}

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
    process_.closeWriteChannel();
    QByteArray output;
    QDeadlineTimer deadline(10000);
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
