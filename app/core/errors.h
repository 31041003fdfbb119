#pragma once
// The few error types the services raise, each carrying a finished user message.

#include <exception>
#include <stdexcept>
#include <string>

namespace zelvan {

// A failure with a user message; shown as "Exception: " followed by the message.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The platform client's failure; shown as the message alone.
class ApiException : public std::runtime_error {
public:
    explicit ApiException(const std::string& message) : std::runtime_error(message) {}
};

// The secure store could not be read or written.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An HTTP exchange failed before it gave an answer to read (a failed TLS handshake, an
// unsupported scheme, an unreadable URL). The text is the HTTP client's own description.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The exchange did not finish within its time limit.
class HttpTimeoutError : public HttpError {
public:
    using HttpError::HttpError;
};

// The connection itself failed: host not resolved, connection refused, reset or closed before
// the answer was complete, too many redirects, a broken HTTP answer.
class HttpConnectionError : public HttpError {
public:
    using HttpError::HttpError;
};

// The text a user sees for a failure, after the caller's own prefix.
std::string errorText(const std::exception& error);

std::string errorText(std::exception_ptr error);

}  // namespace zelvan
