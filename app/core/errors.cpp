#include "core/errors.h"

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
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace zelvan
