#pragma once
// The few error types the services raise. Each carries a finished user message.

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

// The text a user sees for a failure, after the caller's own prefix.
std::string errorText(const std::exception& error);
std::string errorText(std::exception_ptr error);

}  // namespace zelvan
