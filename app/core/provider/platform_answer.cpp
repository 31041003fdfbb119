/*
 * Picks the text for a failed answer: the server's own detail when it gives a non-empty one,
 * otherwise a translated line with the status number.
 */
#include "core/provider/platform_answer.h"

#include "core/lang.h"
#include "text/json_util.h"

namespace zelvan {

std::string platformErrorText(int status, std::string_view body) {
    if (const std::optional<Json> value = json::parseObject(body)) {
        const Json* detail = json::present(*value, "detail");
        if (detail != nullptr) {
            std::string text = json::textForm(*detail);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return tr("Ошибка ", "Error ") + std::to_string(status);
}

}  // namespace zelvan
