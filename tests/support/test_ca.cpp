/*
 * Builds a small certificate chain by running the openssl tool in a temporary folder that the
 * object owns. The constructor runs the steps in a fixed order, since signing needs the
 * authority's key and the server's request on disk. The server configuration is read back from
 * those files on each call, so they must outlive it only until it returns.
 */
#include "support/test_ca.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <stdexcept>

namespace zelvan::testing {
namespace {

void run(const QString& folder, const QStringList& args) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start("openssl", args);
    // A failed start or 30 seconds without an end also makes the wait return false; the exit code
    // means something only after a normal exit.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        throw std::runtime_error("openssl " + args.join(' ').toStdString() + ": " +
                                 openssl.readAllStandardError().toStdString());
    }
}

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

}  // namespace

TestCa::TestCa() {
    const QString dir = folder_.path();
    // With -nodes the keys are written unencrypted, so no step stops for a passphrase.
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    run(dir,
        QStringList{"req", "-x509"} + ecKey +
            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                        "/CN=Throw-away test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run(dir,
        QStringList{"req"} + ecKey +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
    QFile extensions(dir + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the certificate extensions");
    }
    extensions.write(
        "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
        "extendedKeyUsage=serverAuth\n");
    // Closing flushes the buffered text, which the next openssl process reads.
    extensions.close();
    run(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
}

TestCa& TestCa::shared() {
    // Built on the first call; if the constructor throws, the next call tries again.
    static TestCa ca;
    return ca;
}

QSslConfiguration TestCa::serverConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(contents(certFile())));
    // The algorithm must match the "ec" keys made above.
    configuration.setPrivateKey(QSslKey(contents(keyFile()), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace zelvan::testing
