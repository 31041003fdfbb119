#pragma once
// How a failed Qt exchange maps onto the HTTP error kinds callers branch on (time-out,
// connection-level, other), shared by every HTTP client of the program.

#include <QNetworkReply>

namespace zelvan {

// Errors that Qt derives from an HTTP status: the answer itself arrived and is read as usual.
bool isStatusError(QNetworkReply::NetworkError error);

// Throws HttpTimeoutError, HttpConnectionError or HttpError for the reply's failure, with Qt's
// description as the text.
[[noreturn]] void throwTransportError(const QNetworkReply& reply);

}  // namespace zelvan
