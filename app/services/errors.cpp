/*
 * Turns exceptions into user text and writes debug lines. MessageError("x") gives "Exception: x",
 * while other standard exceptions give their bare what(). The exception_ptr overload rethrows to
 * recover the type, then uses the first overload.
 */
#include "services/errors.h"

#include <QDebug>
#include <QString>

namespace zelvan {

std::string errorText(const std::exception& error) {
    if (dynamic_cast<const MessageError*>(&error) != nullptr) {
        return std::string("Exception: ") + error.what();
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

void debugLine(const std::string& line) {
    qDebug().noquote() << QString::fromStdString(line);
}

}  // namespace zelvan
