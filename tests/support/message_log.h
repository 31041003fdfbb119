#pragma once
// The controller's user messages as a test sees them: the latest one waits to be taken.

#include <QMetaObject>
#include <QObject>
#include <optional>
#include <string>
#include <utility>

#include "services/controller/app_controller.h"

namespace zelvan::testing {

class MessageLog {
public:
    MessageLog() = default;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    ~MessageLog() { QObject::disconnect(connection_); }

    // Listens to `app` from now on (and to no controller before it).
    void watch(AppController& app) {
        QObject::disconnect(connection_);
        connection_ =
            QObject::connect(&app, &AppController::message, [this](const QString& text, bool ok) {
                pending_ = text.toStdString();
                last_ = pending_;
                lastOk_ = ok;
            });
    }

    // The latest message not yet taken.
    std::optional<std::string> take() { return std::exchange(pending_, {}); }
    // The latest message and its kind, taken or not.
    const std::optional<std::string>& last() const { return last_; }
    const std::optional<bool>& lastOk() const { return lastOk_; }

private:
    QMetaObject::Connection connection_;
    std::optional<std::string> pending_;
    std::optional<std::string> last_;
    std::optional<bool> lastOk_;
};

}  // namespace zelvan::testing
