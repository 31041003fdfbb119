#pragma once
// Small helpers the view-models share.

#include <QString>
#include <optional>
#include <string>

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

// The controller behind the App singleton, for the singletons QML makes on first use.
AppController& singletonController();

}  // namespace zelvan::ui
