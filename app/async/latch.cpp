/*
 * Marks the latch released, then queues one resumption per waiter, in waiting order.
 */
#include "async/latch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zelvan {

void Latch::release() {
    if (released_) {
        return;
    }
    released_ = true;
    // Emptying the list first leaves no handle to resume twice.
    for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

}  // namespace zelvan
