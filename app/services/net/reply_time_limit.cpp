/*
 * Runs a single-shot timer that aborts the reply, and records that it did so in a flag shared with
 * the timer's handler.
 */
#include "services/net/reply_time_limit.h"

#include <QNetworkReply>
#include <algorithm>

namespace zelvan {

ReplyTimeLimit::ReplyTimeLimit(QNetworkReply& reply, std::chrono::milliseconds limit)
    : timer_(new QTimer(&reply)) {
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, &reply, [reached = reached_, raw = &reply] {
        *reached = true;
        raw->abort();
    });
    timer_->start(std::max(limit, std::chrono::milliseconds(0)));
}

ReplyTimeLimit::~ReplyTimeLimit() {
    if (timer_) {
        timer_->stop();
    }
}

}  // namespace zelvan
