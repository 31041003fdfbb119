#pragma once
// The few error types the services raise, each carrying a finished user message.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace zelvan {

// A failure with a user message; shown as "Exception: " followed by the message.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// A failure whose English text (what()) is fixed because others read it, with the text a user
// sees, in the interface language of the moment it was raised, beside it.
class LocalizedError : public std::runtime_error {
public:
    LocalizedError(const std::string& english, std::string shown)
        : std::runtime_error(english), shown_(std::move(shown)) {}
    const std::string& shown() const { return shown_; }

private:
    std::string shown_;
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

// A failure as a page shows it: the program's own sentence in the interface language, and the
// system's own words (often English, with a path) as a secondary detail when they add something.
struct FailureText {
    std::string message;
    std::string detail;
};

FailureText failureText(std::exception_ptr error);

}  // namespace zelvan
