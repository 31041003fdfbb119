#pragma once
// The provider platform's HTTPS client: registers this device (hardware id and public key),
// keeps the bearer token it gets in the secure store, and asks for seller metadata, locked-link
// activation and push messages. Every failure is an ApiException whose text is the user message.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/describe/device_description.h"
#include "services/provider/crypto_service.h"
#include "services/provider/provider_platform.h"
#include "services/store/storage.h"

namespace zelvan {

class PlatformApi : public ProviderPlatform {
public:
    // Every request but the long poll.
    static constexpr std::chrono::milliseconds kRequestLimit{12'000};
    // How long the platform is asked to hold a long poll, and when the client gives up on it.
    static constexpr int kLongPollHoldSeconds = 50;
    static constexpr std::chrono::milliseconds kLongPollLimit{70'000};
    // The largest answer read: metadata, a sealed link and a push list are a few kilobytes.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    struct Options {
        // HTTPS origins without a trailing slash, tried in order.
        std::vector<std::string> baseUrls;
        // The platform's Ed25519 public key (32 raw bytes) that signs seller metadata.
        std::string verifyKey;
        std::chrono::milliseconds requestLimit = kRequestLimit;
        std::chrono::milliseconds longPollLimit = kLongPollLimit;
        // Absent: Qt's application-wide proxy rule.
        std::optional<QNetworkProxy> proxy;
    };

    // An answer of any HTTP status.
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    // `store`, `crypto` and `deviceInfo` outlive the client; `crypto` is initialised.
    PlatformApi(SecureStore& store, CryptoService& crypto, const DeviceInfo& deviceInfo,
                Options options);
    // Ends the requests under way: their callers resume at once with an error.
    ~PlatformApi() override;
    PlatformApi(const PlatformApi&) = delete;
    PlatformApi& operator=(const PlatformApi&) = delete;

    QCoro::Task<> init() override;
    QCoro::Task<std::string> activateLink(std::string code) override;
    QCoro::Task<std::optional<ProviderConfig>> sync(std::string host,
                                                    std::optional<DateTime> expiresAt) override;
    QCoro::Task<std::vector<PushMessage>> pullPush(std::int64_t since,
                                                   bool commands = false) override;
    QCoro::Task<std::optional<std::vector<PushMessage>>> waitPush(std::int64_t since) override;

private:
    // Registers first when no token is known, and once more (repeating the request once) when
    // the platform no longer accepts the token.
    QCoro::Task<Answer> deviceCall(QByteArray method, std::string path, std::optional<Json> body,
                                   std::chrono::milliseconds limit);
    // Tries every base URL in order until one answers; network failures and time-outs move on
    // to the next, any other failure is raised.
    QCoro::Task<Answer> send(QByteArray method, std::string path, std::optional<Json> body,
                             bool auth, std::chrono::milliseconds limit);
    QCoro::Task<Answer> exchange(QByteArray method, std::string url, QByteArray body, bool auth,
                                 std::chrono::milliseconds limit);
    QCoro::Task<> registerDevice();
    // Whether `url` is at one of the platform's own base URLs (scheme, host and port).
    bool isPlatformOrigin(const QUrl& url) const;

    SecureStore& store_;
    CryptoService& crypto_;
    const DeviceInfo& deviceInfo_;
    Options options_;
    std::optional<std::string> deviceToken_;
    QNetworkAccessManager manager_;
    std::set<QNetworkReply*> inFlight_;
    bool closing_ = false;
};

}  // namespace zelvan
