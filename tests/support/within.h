#pragma once
// Waiting in tests without sleeping longer than needed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace zelvan::testing {

// Spins the event loop until `condition` holds or `ms` pass; false on time-out.
template <typename Condition>
bool within(int ms, Condition condition) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace zelvan::testing
