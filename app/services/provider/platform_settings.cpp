/*
 * Turns the configured base URLs and key into checked settings, and those into a factory for the
 * platform client. Faulty entries are dropped with a debug line instead of an exception, and if no
 * URL or no key remains, the factory is empty and the application runs without a platform.
 * Separately, extra certificate authorities can be added to Qt's process-wide TLS defaults.
 */
#include "services/provider/platform_settings.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QtGlobal>
#include <stdexcept>

#include "async/diagnostics.h"
#include "build_config.h"
#include "services/provider/crypto_service.h"
#include "services/provider/platform_api.h"
#include "text/base64.h"
#include "text/text.h"

namespace zelvan {
namespace {

// A variable that is set but empty still replaces the fallback, which lets a test switch the
// platform off.
std::string environmentOr(const char* name, const char* fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).toStdString()
                                           : std::string(fallback);
}

}  // namespace

PlatformSettings PlatformSettings::from(const std::string& urls, const std::string& keyB64) {
    PlatformSettings settings;
    // Taken by value, because each entry is trimmed in place and then moved into the settings.
    for (std::string url : text::split(urls, ",")) {
        url = text::trim(url);
        // Request paths begin with a slash, so one left here would be doubled. The loop removes
        // several in a row.
        while (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        // Stray commas are skipped without a debug line.
        if (url.empty()) {
            continue;
        }
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme() != "https" || parsed.host().isEmpty()) {
            debugLine("platform: not an HTTPS base URL, left out: " + url);
            continue;
        }
        settings.baseUrls.push_back(std::move(url));
    }
    const std::string key = text::trim(keyB64);
    if (!key.empty()) {
        const std::optional<std::string> raw = base64::decode(key);
        // Any other length leaves verifyKey empty, which makes available() false even with good
        // URLs.
        if (raw && raw->size() == CryptoService::kKeyBytes) {
            settings.verifyKey = *raw;
        } else {
            debugLine("platform: the verification key is not 32 bytes in Base64");
        }
    }
    return settings;
}

// The two variables are independent: setting only the URLs keeps the build's key.
PlatformSettings PlatformSettings::fromEnvironment() {
    return from(environmentOr("ZELVAN_PLATFORM_URLS", ZELVAN_PLATFORM_URLS),
                environmentOr("ZELVAN_PLATFORM_KEY", ZELVAN_PLATFORM_KEY));
}

// The result can be an empty std::function, so test it before calling.
PlatformFactory platformFactory(PlatformSettings settings, std::optional<QNetworkProxy> proxy) {
    if (!settings.available()) {
        return {};
    }
    PlatformApi::Options options;
    options.baseUrls = std::move(settings.baseUrls);
    options.verifyKey = std::move(settings.verifyKey);
    options.proxy = std::move(proxy);
    // Options are captured by value and copied into each client, so the factory can be called
    // repeatedly. The constructor takes crypto before the device, the reverse of the factory's
    // order.
    return [options](SecureStore& store, const DeviceInfo& device, CryptoService& crypto) {
        return std::make_unique<PlatformApi>(store, crypto, device, options);
    };
}

int trustExtraCertificates(const std::string& pemFile) {
    QFile file(QString::fromStdString(pemFile));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + pemFile + ": " +
                                 file.errorString().toStdString());
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    if (certificates.isEmpty()) {
        throw std::runtime_error("no PEM certificate in " + pemFile);
    }
    // Works on a copy of the defaults, so the authorities already trusted stay; nothing changes
    // until the copy is set back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return static_cast<int>(certificates.size());
}

void trustExtraCertificatesFromEnvironment() {
    const std::string file = qEnvironmentVariable("ZELVAN_EXTRA_CA_FILE").toStdString();
    if (file.empty()) {
        return;
    }
    // A bad file must not stop the start-up, so the exception ends here.
    try {
        trustExtraCertificates(file);
    } catch (const std::exception& e) {
        debugLine(std::string("extra CA: ") + e.what());
    }
}

}  // namespace zelvan
