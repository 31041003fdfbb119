#pragma once
// A throw-away certificate authority made with the openssl tool when a test first asks for it,
// and a server certificate it signs for 127.0.0.1 and localhost. Nothing of it is committed.

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace zelvan::testing {

class TestCa {
public:
    // A new authority; throws std::runtime_error when openssl fails.
    TestCa();

    // The one authority of this test process, which its tests trust.
    static TestCa& shared();

    // The authority's certificate, and the server's certificate and key, as PEM files.
    QString caFile() const { return folder_.filePath("ca.pem"); }
    QString certFile() const { return folder_.filePath("server.pem"); }
    QString keyFile() const { return folder_.filePath("server.key"); }
    // What a local HTTPS server presents: the signed certificate and its key.
    QSslConfiguration serverConfiguration() const;

private:
    QTemporaryDir folder_;
};

}  // namespace zelvan::testing
