/*
 * Checks how failureText turns an exception_ptr into the message and the detail shown to the user.
 * The errors are built first through raised, then each case sets the interface language and
 * compares both parts. One test covers errors that get a general sentence, the other those that
 * bring their own.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/lang.h"

namespace zelvan {
namespace {

class FailureTextTest : public ::testing::Test {
protected:
    // The language is set through a static call and outlives the test, so it has to be handed
    // back.
    void TearDown() override { Lang::setCurrent("system"); }
};

template <typename Error>
std::exception_ptr raised(const Error& error) {
    // The pointer stores a copy of the static type Error. A parameter of a base type instead of
    // the template would slice the error and lose the type that failureText tells cases apart by.
    return std::make_exception_ptr(error);
}

// The program's own sentence follows the interface language; the system's words (English, with a
// path) stay as they were, as a secondary detail.
TEST_F(FailureTextTest, SystemWordsBecomeTheDetailUnderTheProgramsOwnSentence) {
    const std::string storeDetail = "cannot read /data/zelvan/subscriptions: Is a directory";
    const std::filesystem::filesystem_error fsError(
        "cannot create directory", std::filesystem::path("/data"),
        std::make_error_code(std::errc::permission_denied));
    struct Case {
        const char* language;
        std::exception_ptr error;
        std::string message;
        std::string detail;
    };
    // The value 42 is no std::exception and has no what(), so its detail is empty and its message
    // differs from the one for runtime_error.
    const Case cases[] = {
        {"ru", raised(StoreError(storeDetail)),
         "Не удалось прочитать или сохранить данные Zelvan на диске.", storeDetail},
        {"en", raised(StoreError(storeDetail)), "Zelvan could not read or save its data on disk.",
         storeDetail},
        {"ru", raised(fsError), "Непредвиденная ошибка.", fsError.what()},
        {"en", raised(std::runtime_error("boom")), "An unexpected error.", "boom"},
        {"ru", std::make_exception_ptr(42), "Неизвестная ошибка.", ""},
        {"en", std::make_exception_ptr(42), "An unknown error.", ""},
    };
    for (const Case& c : cases) {
        // Comes after the errors were built: the sentence follows the language at the time of the
        // failureText call.
        Lang::setCurrent(c.language);
        const FailureText text = failureText(c.error);
        EXPECT_EQ(text.message, c.message) << c.language << " " << c.detail;
        EXPECT_EQ(text.detail, c.detail) << c.language;
    }
}

// A failure that already carries a finished user message is shown as it is, with no detail.
TEST_F(FailureTextTest, FinishedMessagesStandAlone) {
    Lang::setCurrent("ru");
    // MessageError keeps its "Exception: " prefix, and an empty localized text gives way to the
    // sentence for unknown errors.
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {raised(LocalizedError("core not found", "Ядро не найдено")), "Ядро не найдено"},
        {raised(MessageError("Ядро не запустилось")), "Exception: Ядро не запустилось"},
        {raised(ApiException("Сервер недоступен")), "Сервер недоступен"},
        {raised(LocalizedError("empty", "")), "Неизвестная ошибка."},
    };
    for (const auto& [error, message] : cases) {
        const FailureText text = failureText(error);
        EXPECT_EQ(text.message, message);
        EXPECT_EQ(text.detail, "");
    }
}

}  // namespace
}  // namespace zelvan
