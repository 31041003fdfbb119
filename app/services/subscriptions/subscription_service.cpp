#include "services/subscriptions/subscription_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "core/errors.h"
#include "core/lang.h"
#include "core/subscription/subscription_changes.h"
#include "core/subscription/subscription_parser.h"
#include "core/subscription/yaml_document.h"
#include "services/net/capped_body.h"
#include "services/net/http_failure.h"
#include "services/net/reply_time_limit.h"
#include "text/text.h"

namespace zelvan {
namespace {

QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QByteArray& data) {
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// A header's raw bytes; Qt matches the name without regard to letter case.
std::optional<std::string> rawHeader(const QNetworkReply& reply, const char* name) {
    if (!reply.hasRawHeader(name)) {
        return std::nullopt;
    }
    return toStd(reply.rawHeader(name));
}

std::string durationText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect leads: Location read relative to the current address. Only to http or
// https, and never from https down to plain http, where the device headers would travel
// unencrypted.
QUrl nextTarget(const QUrl& current, const QByteArray& location) {
    const QUrl next = current.resolved(QUrl(QString::fromUtf8(location)));
    if (!next.isValid() || (next.scheme() != "http" && next.scheme() != "https")) {
        throw HttpConnectionError("Redirect to an unsupported address");
    }
    if (current.scheme() == "https" && next.scheme() == "http") {
        throw HttpConnectionError("Insecure redirect");
    }
    return next;
}

// The servers of a body, with texts in `language`. Runs on a thread of the pool: a large body
// takes a while to decode and read, and the event loop must go on meanwhile.
SubscriptionParser::Body serversOf(QByteArray body, const std::string& language) {
    const Lang::OnThisThread texts(language);
    std::string text = text::decodeUtf8(toStd(body));
    body = QByteArray();  // two copies of the body at most
    if (SubscriptionParser::looksLikeClash(text)) {
        if (const std::optional<Json> document = readYamlDocument(text)) {
            return SubscriptionParser::parseClash(*document);
        }
    }
    return SubscriptionParser::parseBody(text);
}

// The answer's headers by lower-cased name; of a repeated header the last one counts.
HeaderMap headersOf(const QNetworkReply& reply) {
    HeaderMap headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        headers[toStd(name.toLower())] = toStd(value);
    }
    return headers;
}

std::optional<std::string> announceOf(const QNetworkReply& reply) {
    std::optional<std::string> announce =
        SubscriptionParser::parseTitle(rawHeader(reply, "announce"));
    if (announce) {
        announce = text::trim(*announce);
    }
    return announce;
}

QCoro::Task<SubscriptionResult> readResult(const QNetworkReply& reply, PanelHeaders panel,
                                           QByteArray body) {
    SubscriptionResult result;
    // A plain function: with GCC 12, a lambda whose captures are made inside this coroutine
    // crashed when destroyed on the pool's thread.
    SubscriptionParser::Body read =
        co_await QtConcurrent::run(serversOf, std::move(body), Lang::code());
    result.servers = std::move(read.servers);
    result.unsupported = read.unsupported;
    if (result.servers.size() > kMaxServersPerSubscription) {
        result.overLimit = result.servers.size() - kMaxServersPerSubscription;
        result.servers.erase(result.servers.begin() + kMaxServersPerSubscription,
                             result.servers.end());
    }
    if (result.servers.empty() && read.unsupported > 0) {
        throw MessageError(tr("В подписке нет серверов, которые Zelvan поддерживает",
                              "The subscription has no servers of a type Zelvan supports"));
    }
    if (result.servers.empty()) {
        throw MessageError(tr("В подписке нет серверов", "No servers in the subscription"));
    }
    const SubscriptionParser::UserInfo info =
        SubscriptionParser::parseUserInfo(rawHeader(reply, "subscription-userinfo"));
    result.expiresAt = info.expiresAt;
    result.upload = info.upload;
    result.download = info.download;
    result.total = info.total;
    result.title = SubscriptionParser::parseTitle(rawHeader(reply, "profile-title"));
    result.announce = announceOf(reply);
    result.supportUrl = SubscriptionParser::safeUrl(rawHeader(reply, "support-url"));
    result.fileName = panel.fileName;
    result.announceUrl = panel.announceUrl;
    result.webPageUrl = panel.webPageUrl;
    result.refillAt = panel.refillDate;
    if (panel.updateInterval) {
        result.updateHours = panel.updateInterval->count();
    }
    co_return result;
}

}  // namespace

DeviceRefusedError::DeviceRefusedError(DeviceRefusal refusal, std::optional<std::string> announce)
    : LocalizedError(refusal == DeviceRefusal::NotSupported ? "device identity refused"
                                                            : "device limit reached",
                     deviceRefusalText(refusal, announce)),
      refusal_(refusal),
      announce_(std::move(announce)) {}

bool isDeviceRefusal(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const DeviceRefusedError&) {
        return true;
    } catch (...) {
    }
    return false;
}

void SubscriptionService::LaterDeleter::operator()(QNetworkReply* reply) const {
    if (reply != nullptr) {
        reply->deleteLater();
    }
}

SubscriptionService::SubscriptionService(DeviceInfo deviceInfo, std::string hwid)
    : SubscriptionService(std::move(deviceInfo), std::move(hwid), Options{}) {}

SubscriptionService::SubscriptionService(DeviceInfo deviceInfo, std::string hwid, Options options)
    : deviceInfo_(std::move(deviceInfo)), hwid_(std::move(hwid)), options_(std::move(options)) {
    if (options_.proxy) {
        manager_.setProxy(*options_.proxy);
    }
}

QCoro::Task<SubscriptionResult> SubscriptionService::fetch(std::string url) {
    try {
        co_return co_await fetchWith(url, kPrimaryUserAgent);
    } catch (const HttpTimeoutError&) {
        throw;
    } catch (const HttpConnectionError&) {
        throw;
    } catch (const AnswerTooLargeError&) {
        throw;
    } catch (const DeviceRefusedError&) {
        throw;
    } catch (const std::exception&) {
        // Any other failure earns one more try below (no co_await inside a handler).
    }
    co_return co_await fetchWith(std::move(url), kRetryUserAgent);
}

QCoro::Task<SubscriptionResult> SubscriptionService::fetchWith(std::string url,
                                                               std::string userAgent) {
    QUrl target(QString::fromStdString(url));
    if (!target.isValid()) {
        throw HttpError(target.errorString().toStdString());
    }
    const SubscriptionParser::HeaderList headers =
        SubscriptionParser::requestHeaders(userAgent, hwid_, deviceInfo_);
    // One limit for the whole exchange, redirects and body included.
    const QDeadlineTimer deadline(options_.timeout);
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(target);
        for (const auto& [name, value] : headers) {
            request.setRawHeader(bytes(name), bytes(value));
        }
        // Redirects are followed here rather than by Qt, whose own following now and then
        // sends a request of the chain twice.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        Answer answer = co_await getOnce(request, deadline);
        const ReplyPtr& reply = answer.reply;

        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirect(code) && reply->hasRawHeader("Location")) {
            if (redirects == kMaxRedirects) {
                throw HttpConnectionError("Too many redirects");
            }
            target = nextTarget(target, reply->rawHeader("Location"));
            continue;
        }
        const PanelHeaders panel = readPanelHeaders(headersOf(*reply));
        // Whatever the status and the body (some panels send placeholder "servers" that only
        // carry their words): the device was refused.
        if (panel.deviceRefusal != DeviceRefusal::None) {
            throw DeviceRefusedError(panel.deviceRefusal, announceOf(*reply));
        }
        if (code != 200) {
            throw MessageError(tr("Подписка вернула ошибку ", "Subscription returned error ") +
                               std::to_string(code));
        }
        if (reply->error() != QNetworkReply::NoError) {
            // A 200 whose body failed: Qt refuses compressed data that is broken or that
            // unpacks to far more than was sent (a bomb). What arrived is not the answer.
            throw MessageError(tr("Не удалось распаковать сжатый ответ подписки",
                                  "The subscription's compressed answer could not be unpacked"));
        }
        co_return co_await readResult(*reply, panel, std::move(answer.body));
    }
}

QCoro::Task<SubscriptionService::Answer> SubscriptionService::getOnce(QNetworkRequest request,
                                                                      QDeadlineTimer deadline) {
    ReplyPtr reply(manager_.get(request));
    QNetworkReply* raw = reply.get();
    // Zero once the deadline has passed: the limit then ends the exchange at once.
    const ReplyTimeLimit timeLimit(
        *raw, std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));

    // The body is taken as it arrives, so Qt holds little of it, and the exchange stops as soon
    // as the answer says or shows that it is over the limit.
    CappedBody body(*raw, qint64{options_.maxBodyMiB} * 1024 * 1024);
    co_await raw;
    QByteArray taken = body.take();

    if (body.tooLarge()) {
        const std::string size = std::to_string(options_.maxBodyMiB);
        throw AnswerTooLargeError(
            tr("Подписка больше " + size + " МБ — она не загружена",
               "The subscription is larger than " + size + " MB and was not loaded"));
    }
    if (timeLimit.reached()) {
        throw HttpTimeoutError("Request timed out after " + durationText(options_.timeout));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(reply->error())) {
        throwTransportError(*reply);
    }
    co_return Answer{std::move(reply), std::move(taken)};
}

}  // namespace zelvan
