#include "async/detach.h"

#include <QDebug>

#include "core/errors.h"

namespace zelvan {
namespace {

QCoro::Task<> runDetached(QCoro::Task<> task, std::string prefix) {
    try {
        co_await std::move(task);
    } catch (...) {
        qWarning().noquote() << QString::fromStdString(prefix +
                                                       errorText(std::current_exception()));
    }
}

}  // namespace

void detach(QCoro::Task<> task, std::string prefix) {
    // The wrapper runs on eagerly; dropping its handle lets it free itself when it ends.
    [[maybe_unused]] QCoro::Task<> running = runDetached(std::move(task), std::move(prefix));
}

}  // namespace zelvan
