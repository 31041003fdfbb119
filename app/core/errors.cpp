/*
 * Turns exceptions into user text by their dynamic type. errorText gives one line, while
 * failureText separates the program's own sentence from the system's detail and uses errorText for
 * types that carry a finished message.
 */
#include "core/errors.h"

#include "core/lang.h"

namespace zelvan {

std::string errorText(const std::exception& error) {
    if (dynamic_cast<const MessageError*>(&error) != nullptr) {
        return std::string("Exception: ") + error.what();
    }
    if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) {
        return localized->shown();
    }
    return error.what();
}

std::string errorText(std::exception_ptr error) {
    try {
        // Rethrowing is how the stored exception's type is recovered; error must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return "unknown error";
    }
}

FailureText failureText(std::exception_ptr error) {
    try {
        // Must stand before the std::exception handler, which would otherwise take StoreError as
        // well.
        std::rethrow_exception(error);
    } catch (const StoreError& e) {
        return {tr("Не удалось прочитать или сохранить данные Zelvan на диске.",
                   "Zelvan could not read or save its data on disk."),
                e.what()};
    } catch (const std::exception& e) {
        const bool finished = dynamic_cast<const MessageError*>(&e) != nullptr ||
                              dynamic_cast<const LocalizedError*>(&e) != nullptr ||
                              dynamic_cast<const ApiException*>(&e) != nullptr;
        if (!finished) {
            return {tr("Непредвиденная ошибка.", "An unexpected error."), e.what()};
        }
        if (std::string shown = errorText(e); !shown.empty()) {
            return {std::move(shown), {}};
        }
    } catch (...) {
    }
    // Reached for a thrown value that is not a std::exception, and for a finished message that is
    // empty.
    return {tr("Неизвестная ошибка.", "An unknown error."), {}};
}

}  // namespace zelvan
