/*
 * Sends this device's requests to the platform and turns the answers into metadata, a subscription
 * URL or push messages. A public call builds a path and body for deviceCall(), which sees to the
 * bearer token; send() then walks the base URLs and exchange() makes one HTTP request. The answer
 * comes back with its status, and the public call decides what that means. deviceToken_ is loaded
 * by init() and replaced by registerDevice(), so init() comes first, or a stored token goes
 * unused. inFlight_ and closing_ let the destructor end waiting requests.
 */
#include "services/provider/platform_api.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "build_config.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/provider/platform_answer.h"
#include "core/provider/platform_crypto.h"
#include "models/decode_error.h"
#include "services/net/capped_body.h"
#include "services/net/http_failure.h"
#include "services/net/reply_time_limit.h"
#include "services/store/store_keys.h"
#include "text/text.h"

namespace zelvan {
namespace {

// Each path starts with a slash and the base URLs end without one, so send() can join them as they
// are.
constexpr const char* kRegisterPath = "/app/v1/devices/register";
constexpr const char* kSyncPath = "/app/v1/sync";
constexpr const char* kActivatePath = "/app/v1/links/activate";
// Redirects stay within the platform's own origin, so the token never travels elsewhere.
constexpr int kMaxRedirects = 5;

// A missing key gives an empty text, so a device description with gaps still registers.
std::string lookup(const DeviceInfo& info, const std::string& key) {
    auto found = info.find(key);
    return found != info.end() ? found->second : std::string();
}

// Empty when the body does not parse; callers report that as an unreadable answer.
std::optional<Json> jsonOf(const PlatformApi::Answer& answer) {
    return json::parse(text::decodeUtf8(
        std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size()))));
}

// Borrows the bytes without copying them, so the answer must outlive the view.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A text field of an answer's object, or a failure with `message`.
std::string requiredText(const Json& object, std::string_view key, const std::string& message) {
    // The type is checked before the search, so an array or a null fails with the same message as
    // a missing key.
    const Json* value = object.is_object() ? json::find(object, key) : nullptr;
    if (value == nullptr || !value->is_string()) {
        throw ApiException(message);
    }
    return value->get<std::string>();
}

// Whether `host` names this machine or a private network: loopback, private, shared, link-local
// and unique-local addresses, "localhost" and its subdomains, and the unspecified address.
bool isLocalHost(const QString& host) {
    const QString name = host.toLower();
    if (name == "localhost" || name.endsWith(".localhost")) {
        return true;
    }
    // Only a literal address parses here; anything else leaves the object null, and no name lookup
    // is made.
    const QHostAddress address(name);
    if (address.isNull()) {
        return false;  // a name, not an address
    }
    // Each pair is a network and its prefix length. The 12 bits on 172.16 fix the first octet and
    // the upper half of the second, so second octets 16 to 31 match and 32 does not; likewise the
    // 10 bits on 100.64 cover second octets 64 to 127.
    const std::pair<const char*, int> ranges[] = {{"0.0.0.0", 8},
                                                  {"10.0.0.0", 8},
                                                  {"100.64.0.0", 10},
                                                  {"172.16.0.0", 12},
                                                  {"192.168.0.0", 16}};
    return address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() ||
           address.isUniqueLocalUnicast() || address == QHostAddress::AnyIPv6 ||
           std::any_of(std::begin(ranges), std::end(ranges), [&address](const auto& range) {
               return address.isInSubnet(QHostAddress(QString::fromLatin1(range.first)),
                                         range.second);
           });
}

std::string unreadableAnswer() {
    return tr("Ответ платформы не читается", "The platform's answer cannot be read");
}

}  // namespace

PlatformApi::PlatformApi(SecureStore& store, CryptoService& crypto, const DeviceInfo& deviceInfo,
                         Options options)
    : store_(store), crypto_(crypto), deviceInfo_(deviceInfo), options_(std::move(options)) {
    // Read from options_, because the parameter has been moved from by now.
    if (options_.proxy) {
        manager_.setProxy(*options_.proxy);
    }
}

PlatformApi::~PlatformApi() {
    closing_ = true;
    // Aborting resumes each waiting caller inside this loop, while every member still exists;
    // closing_ keeps them from starting anything new.
    const std::set<QNetworkReply*> running = inFlight_;
    // The loop walks a copy: exchange() erases its reply from inFlight_ when it resumes, which
    // would invalidate an iterator over the set itself.
    for (QNetworkReply* reply : running) {
        reply->abort();
    }
}

// Ports are compared after filling in defaults, so a base without a port matches a link that
// spells out 443. A base defaults to 443 because only HTTPS bases can be used; the link's default
// follows its own scheme.
bool PlatformApi::isPlatformOrigin(const QUrl& url) const {
    return std::any_of(options_.baseUrls.begin(), options_.baseUrls.end(),
                       [&url](const std::string& base) {
                           const QUrl origin(QString::fromStdString(base));
                           return origin.scheme() == url.scheme() &&
                                  origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
                                  origin.port(443) == url.port(url.scheme() == "https" ? 443 : 80);
                       });
}

// With nothing stored, deviceToken_ stays empty and the first deviceCall() registers the device.
QCoro::Task<> PlatformApi::init() {
    deviceToken_ = co_await store_.read(store_keys::kDeviceToken);
}

// Sends a hash of the host, not the host itself, and accepts the answer in steps: status, JSON
// envelope, signature, then whom it was issued for. Only 404 means "host unknown" and gives an
// empty result; every other status but 200 is raised.
QCoro::Task<std::optional<ProviderConfig>> PlatformApi::sync(std::string host,
                                                             std::optional<DateTime> expiresAt) {
    const std::string hash = platform_crypto::domainHash(host);
    Json body = Json::object();
    body["domain_hash"] = hash;
    if (expiresAt) {
        body["expires_at"] = DateTime::fromEpochMicros(expiresAt->epochMicros(), true).toIso();
    }
    const Answer answer =
        co_await deviceCall("POST", kSyncPath, std::move(body), options_.requestLimit);
    if (answer.status == 404) {
        co_return std::nullopt;
    }
    if (answer.status != 200) {
        throw ApiException(platformErrorText(answer.status, view(answer.body)));
    }
    const std::optional<Json> envelope = jsonOf(answer);
    if (!envelope || !envelope->is_object()) {
        throw ApiException(unreadableAnswer());
    }
    // From here on only the verified payload is read, not the envelope, so no unsigned field can
    // reach the configuration.
    const std::optional<Json> payload =
        platform_crypto::verifySigned(*envelope, options_.verifyKey);
    if (!payload) {
        throw ApiException(
            tr("Подпись сервера не прошла проверку", "Server signature check failed"));
    }
    // A valid signature shows who issued the metadata, not for whom. Comparing the hardware id and
    // the host's hash keeps an answer signed for another device or subscription from being applied
    // here. A missing or non-text field counts as a mismatch.
    const Json* hwid = json::find(*payload, "device_hwid");
    const Json* domainHash = json::find(*payload, "domain_hash");
    const bool forThisDevice =
        hwid != nullptr && hwid->is_string() && hwid->get<std::string>() == crypto_.hwid();
    const bool forThisHost =
        domainHash != nullptr && domainHash->is_string() && domainHash->get<std::string>() == hash;
    if (!forThisDevice || !forThisHost) {
        throw ApiException(tr("Конфиг выдан не для этого устройства",
                              "This config was issued for another device"));
    }
    // Decoding errors are translated, so that callers meet an ApiException with a text fit for the
    // user.
    try {
        co_return ProviderConfig::fromPayload(*payload);
    } catch (const DecodeError&) {
        throw ApiException(unreadableAnswer());
    }
}

// Exchanges the code for a sealed box, opens it with the device's key and checks the URL inside
// before returning it. Unlike in sync(), a 404 is an error here.
QCoro::Task<std::string> PlatformApi::activateLink(std::string code) {
    Json body = Json::object();
    body["code"] = std::move(code);
    const Answer answer =
        co_await deviceCall("POST", kActivatePath, std::move(body), options_.requestLimit);
    if (answer.status != 200) {
        throw ApiException(platformErrorText(answer.status, view(answer.body)));
    }
    const std::optional<Json> object = jsonOf(answer);
    if (!object) {
        throw ApiException(unreadableAnswer());
    }
    const std::string sealed = requiredText(*object, "sealed", unreadableAnswer());
    const Json opened = crypto_.openSealed(sealed);
    std::string url = requiredText(opened, "sub_url", unreadableAnswer());
    // The box is sealed with the device's public key alone, so anybody who knows it can make one:
    // what it holds may only ever be a web address to download, and not one on this machine or
    // its network (where the device's headers would reach whatever listens), unless it is the
    // platform's own.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // The origin exemption matters only for local hosts: a public host passes with either web
    // scheme, while a local one must match a base URL in scheme, host and port.
    if (!parsed.isValid() || (parsed.scheme() != "https" && parsed.scheme() != "http") ||
        parsed.host().isEmpty() || (isLocalHost(parsed.host()) && !isPlatformOrigin(parsed))) {
        throw ApiException(tr("Ссылка продавца ведёт не на подписку",
                              "The seller's link does not lead to a subscription"));
    }
    co_return url;
}

// A status other than 200 gives an empty list, but a failed registration or unreachable base URLs
// still throw.
QCoro::Task<std::vector<PushMessage>> PlatformApi::pullPush(std::int64_t since, bool commands) {
    std::string path = "/app/v1/push?since_id=" + std::to_string(since);
    if (commands) {
        path += "&commands=1";
    }
    const Answer answer =
        co_await deviceCall("GET", std::move(path), std::nullopt, options_.requestLimit);
    if (answer.status != 200) {
        co_return std::vector<PushMessage>{};
    }
    co_return PushMessage::listFromText(view(answer.body));
}

// Uses the longer limit: by default the platform holds the request for 50 seconds and the client
// gives up after 70, which leaves 20 for the network. An empty optional tells the poller to fall
// back to pullPush(), whereas an exception makes it retry later with a growing pause.
QCoro::Task<std::optional<std::vector<PushMessage>>> PlatformApi::waitPush(std::int64_t since) {
    std::string path = "/app/v1/push/wait?since_id=" + std::to_string(since) +
                       "&timeout=" + std::to_string(kLongPollHoldSeconds) + "&commands=1";
    const Answer answer =
        co_await deviceCall("GET", std::move(path), std::nullopt, options_.longPollLimit);
    if (answer.status == 404 || answer.status == 405) {
        co_return std::nullopt;
    }
    if (answer.status != 200) {
        throw ApiException("push " + std::to_string(answer.status));
    }
    co_return PushMessage::listFromText(view(answer.body));
}

QCoro::Task<PlatformApi::Answer> PlatformApi::deviceCall(QByteArray method, std::string path,
                                                         std::optional<Json> body,
                                                         std::chrono::milliseconds limit) {
    if (!deviceToken_) {
        co_await registerDevice();
    }
    // Method, path and body are passed as copies, since the repeat below may need them again; only
    // that last use moves them.
    Answer answer = co_await send(method, path, body, true, limit);
    if (answer.status != 401) {
        co_return answer;
    }
    // The platform no longer knows the token: register again and ask once more.
    co_await registerDevice();
    // Repeated once only: a second 401 goes back to the caller like any other status, so a
    // platform that keeps refusing cannot cause an endless loop.
    Answer repeated =
        co_await send(std::move(method), std::move(path), std::move(body), true, limit);
    co_return repeated;
}

// Goes through send() directly and without the token; through deviceCall() it would call itself
// while no token is known.
QCoro::Task<> PlatformApi::registerDevice() {
    Json body = Json::object();
    body["hwid"] = crypto_.hwid();
    body["public_key"] = crypto_.publicKeyB64();
    body["os"] = lookup(deviceInfo_, "os");
    body["os_version"] = lookup(deviceInfo_, "os_version");
    body["app_version"] = ZELVAN_VERSION;
    body["model"] = lookup(deviceInfo_, "model");
    const Answer answer =
        co_await send("POST", kRegisterPath, std::move(body), false, options_.requestLimit);
    const std::string failed =
        tr("Не удалось зарегистрировать устройство", "Could not register the device");
    if (answer.status != 200) {
        throw ApiException(failed);
    }
    const std::optional<Json> object = jsonOf(answer);
    // An unparsable body becomes a null value here, which requiredText() rejects with the
    // registration message.
    std::string token = requiredText(object.value_or(Json()), "device_token", failed);
    // The token is a credential: it goes to the secure store only, never to a log.
    co_await store_.write(store_keys::kDeviceToken, token);
    // Set after the write has succeeded: if the store throws, the earlier value stays, and a
    // device without a token registers again on its next call.
    deviceToken_ = std::move(token);
}

// Any HTTP status counts as an answer, so a 500 from the first base URL is returned and the second
// is not tried. The limit applies to each attempt: two silent servers at 12 seconds each can take
// 24. When all fail, the message carries only the last error.
QCoro::Task<PlatformApi::Answer> PlatformApi::send(QByteArray method, std::string path,
                                                   std::optional<Json> body, bool auth,
                                                   std::chrono::milliseconds limit) {
    // Serialised once, so every base URL gets the same bytes; no body becomes an empty payload.
    const QByteArray payload =
        body ? QByteArray::fromStdString(json::compact(*body)) : QByteArray();
    std::string lastError;
    for (const std::string& base : options_.baseUrls) {
        // A request aborted by the destructor may resume in a handler below; the check stops the
        // loop from starting another one on the next base URL.
        if (closing_) {
            break;
        }
        try {
            Answer answer = co_await exchange(method, base + path, payload, auth, limit);
            co_return answer;
        } catch (const HttpTimeoutError& e) {
            lastError = e.what();
        } catch (const HttpConnectionError& e) {
            lastError = e.what();
        }
    }
    throw ApiException(tr("Сервер недоступен: ", "Server unavailable: ") + lastError);
}

QCoro::Task<PlatformApi::Answer> PlatformApi::exchange(QByteArray method, std::string url,
                                                       QByteArray body, bool auth,
                                                       std::chrono::milliseconds limit) {
    if (closing_) {
        throw HttpError("The platform client is closing");
    }
    // A bad address is raised as a connection error, which makes send() go on to the next base URL
    // instead of giving up.
    const QUrl target(QString::fromStdString(url));
    // The token and the device's identity never travel unencrypted.
    if (!target.isValid() || target.scheme() != "https") {
        throw HttpConnectionError("Not an HTTPS address: " + url);
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The token is read for each request, so the repeat after a new registration carries the new
    // one.
    if (auth && deviceToken_) {
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + *deviceToken_));
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    // Deletion is deferred because the coroutine can resume from within the reply's own signal,
    // where deleting it at once would be unsafe. The holder is declared before the two guards
    // below, so they are destroyed while the reply still exists.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        method == "GET" ? manager_.get(request) : manager_.post(request, body),
        [](QNetworkReply* done) { done->deleteLater(); });
    QNetworkReply* raw = reply.get();
    // Both guards are attached before the wait, so they cover the reply from its start.
    const ReplyTimeLimit timeLimit(*raw, limit);
    CappedBody answerBody(*raw, kMaxAnswerBytes);
    inFlight_.insert(raw);
    co_await raw;
    // Erased straight after the wait, before any check can throw, so the destructor finds no
    // finished reply in the set.
    inFlight_.erase(raw);
    QByteArray taken = answerBody.take();

    // The size and time limits are checked before the general transport error, so each keeps its
    // own message. The size error is an ApiException, which send() does not catch: another base
    // URL is not tried. The time-out does move on to the next.
    if (answerBody.tooLarge()) {
        // 1048576 bytes divided by 1024 * 1024 gives the "1" shown in the message.
        const std::string size = std::to_string(kMaxAnswerBytes / (1024 * 1024));
        throw ApiException(
            tr("Ответ платформы больше " + size + " МБ — он не прочитан",
               "The platform's answer is larger than " + size + " MB and was not read"));
    }
    if (timeLimit.reached()) {
        throw HttpTimeoutError("Request timed out after " + std::to_string(limit.count()) + " ms");
    }
    // Qt reports statuses such as 401 and 404 as reply errors too. Those must come back as an
    // Answer, since deviceCall() and sync() act on them; only a reply without a status, or with
    // another kind of error, is raised.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(reply->error())) {
        throwTransportError(*reply);
    }
    co_return Answer{status.toInt(), std::move(taken)};
}

}  // namespace zelvan
