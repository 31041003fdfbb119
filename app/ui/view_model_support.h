#pragma once
// Small helpers the view-models share.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "async/detach.h"
#include "core/outcome.h"

namespace zelvan {
class AppController;
}

namespace zelvan::ui {

// Assigns and reports whether anything changed, so each signal fires only on a real change.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// "" stands for "every subscription" in QML.
inline std::optional<std::string> optionalId(const QString& subId) {
    return subId.isEmpty() ? std::nullopt : std::optional<std::string>(subId.toStdString());
}

// Runs a request a screen made and hands its outcome, when it has something to say, to the
// view-model's message(text, ok) signal, unless the view-model went away meanwhile.
template <typename Model>
void reportOutcome(Model* model, QCoro::Task<Outcome> request, std::string prefix) {
    auto deliver = [](QPointer<Model> to, QCoro::Task<Outcome> work) -> QCoro::Task<> {
        const Outcome outcome = co_await std::move(work);
        if (to && !outcome.text.empty()) {
            emit to->message(QString::fromStdString(outcome.text), outcome.good());
        }
    };
    detach(deliver(QPointer<Model>(model), std::move(request)), std::move(prefix));
}

// The controller behind the App singleton, for the singletons QML makes on first use.
AppController& singletonController();

}  // namespace zelvan::ui
