/*
 * Sorts Qt's network errors into two groups: those where an HTTP answer can still be read, and
 * transport failures, which are thrown as one of three exception types.
 */
#include "services/net/http_failure.h"

#include "core/errors.h"

namespace zelvan {

// NoError counts as true as well. A 404 arrives as ContentNotFoundError, inside the first range,
// and a 500 as InternalServerError, inside the last. ProtocolInvalidOperationError is named singly
// because its neighbours, such as ProtocolFailure, are not status errors.
bool isStatusError(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

[[noreturn]] void throwTransportError(const QNetworkReply& reply) {
    const std::string description = reply.errorString().toStdString();
    switch (reply.error()) {
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            throw HttpTimeoutError(description);
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
        case QNetworkReply::ProtocolFailure:
            throw HttpConnectionError(description);
        // A reply ended by abort() carries OperationCanceledError and lands here too, not among
        // the time-outs, so a caller with its own time limit has to check that limit separately.
        default:
            // A failed TLS handshake (a certificate that is not trusted included), an
            // unsupported scheme and the like: the peer was reached, so no connection failure.
            throw HttpError(description);
    }
}

}  // namespace zelvan
