/*
 * Queues the caller's resumption on the application object, whose thread runs it from its event
 * loop.
 */
#include "async/next_turn.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zelvan {

void NextLoopTurn::await_suspend(std::coroutine_handle<> caller) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [caller] { caller.resume(); }, Qt::QueuedConnection);
}

}  // namespace zelvan
