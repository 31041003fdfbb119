#pragma once
// Downloads a subscription and reads the answer into a SubscriptionResult. Reading pasted text,
// naming links and rewriting hosts are pure steps of SubscriptionParser (core).

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/describe/device_description.h"
#include "core/errors.h"
#include "core/subscription/panel_headers.h"
#include "models/subscription_result.h"

namespace zelvan {

// The answer is larger than the service reads: stopped at the limit, never retried.
class AnswerTooLargeError : public MessageError {
public:
    using MessageError::MessageError;
};

// The seller's panel answered but gave this device no servers (its device limit is full, or it
// wanted an identity). Its text is the user message with the seller's announcement; never retried:
// asking again, with another User-Agent or on another of the seller's domains, counts the device
// again.
class DeviceRefusedError : public LocalizedError {
public:
    DeviceRefusedError(DeviceRefusal refusal, std::optional<std::string> announce);
    DeviceRefusal refusal() const { return refusal_; }
    const std::optional<std::string>& announce() const { return announce_; }

private:
    DeviceRefusal refusal_;
    std::optional<std::string> announce_;
};

// The failure is a DeviceRefusedError.
bool isDeviceRefusal(const std::exception_ptr& failure);

class SubscriptionService {
public:
    // The first User-Agent and the one the single retry uses: some servers answer only one.
    static constexpr const char* kPrimaryUserAgent = "Happ/3.0.0";
    static constexpr const char* kRetryUserAgent = "v2rayNG/1.10.0";
    // The longest redirect chain followed.
    static constexpr int kMaxRedirects = 5;
    // One whole exchange, body included.
    static constexpr std::chrono::milliseconds kFetchTimeout{20'000};
    // The largest answer read, in whole mebibytes. Real subscriptions are a few hundred
    // kilobytes; the body is held whole while it is read, so a server must not choose its size.
    static constexpr int kMaxBodyMiB = 32;

    struct Options {
        std::chrono::milliseconds timeout = kFetchTimeout;
        int maxBodyMiB = kMaxBodyMiB;
        // Absent: Qt's application-wide proxy rule. Tests pass NoProxy so that no proxy
        // configured on the machine sits between them and their loopback servers.
        std::optional<QNetworkProxy> proxy;
    };

    // Lives on the thread of the event loop, like every network object.
    SubscriptionService(DeviceInfo deviceInfo, std::string hwid);
    SubscriptionService(DeviceInfo deviceInfo, std::string hwid, Options options);

    // Downloads `url` with the primary User-Agent and, unless the failure was a time-out or a
    // broken connection, once more with the retry User-Agent. Redirects are followed up to
    // kMaxRedirects, never from https down to http. The body is read on another thread. Throws
    // MessageError for an HTTP status other than 200 and for an answer without servers;
    // DeviceRefusedError (not retried) when the panel refused this device, whatever the body;
    // AnswerTooLargeError (not retried) for an answer over the size limit; HttpTimeoutError,
    // HttpConnectionError or HttpError when the exchange itself failed.
    QCoro::Task<SubscriptionResult> fetch(std::string url);

private:
    // Replies belong to the manager; ours are released once we are done with them.
    struct LaterDeleter {
        void operator()(QNetworkReply* reply) const;
    };
    using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;
    // A finished exchange: the reply for its status and headers, and the body read from it.
    struct Answer {
        ReplyPtr reply;
        QByteArray body;
    };

    QCoro::Task<SubscriptionResult> fetchWith(std::string url, std::string userAgent);
    // One GET that must finish before `deadline`. Returns the answer once it has arrived,
    // whatever its status; throws AnswerTooLargeError past the size limit and the HttpError
    // kinds otherwise.
    QCoro::Task<Answer> getOnce(QNetworkRequest request, QDeadlineTimer deadline);

    DeviceInfo deviceInfo_;
    std::string hwid_;
    Options options_;
    QNetworkAccessManager manager_;
};

}  // namespace zelvan
