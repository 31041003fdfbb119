#pragma once
// One time limit for a whole HTTP exchange, redirects and body included. Qt's own transfer
// timeout restarts with every byte received, so a slow answer could hold a request forever.

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

class QNetworkReply;

namespace zelvan {

class ReplyTimeLimit {
public:
    // Aborts `reply` once `limit` has passed (at once for a limit of zero or less). The timer is
    // the reply's child: abort() resumes an awaiting coroutine from inside the timer's signal,
    // so the timer must outlive that coroutine's frame.
    ReplyTimeLimit(QNetworkReply& reply, std::chrono::milliseconds limit);
    // Stops the timer: a finished reply is never aborted afterwards.
    ~ReplyTimeLimit();
    ReplyTimeLimit(const ReplyTimeLimit&) = delete;
    ReplyTimeLimit& operator=(const ReplyTimeLimit&) = delete;

    // Whether the limit ended the exchange.
    bool reached() const { return *reached_; }

private:
    QPointer<QTimer> timer_;
    std::shared_ptr<bool> reached_ = std::make_shared<bool>(false);
};

}  // namespace zelvan
