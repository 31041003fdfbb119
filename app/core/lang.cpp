/*
 * Keeps the language setting and the system's locale name for the whole process, and picks which
 * of two given texts tr() returns. The effective language comes from the thread's own override if
 * there is one, then from an explicit setting, then from the locale.
 */
#include "core/lang.h"

#include <algorithm>
#include <array>

#include "text/text.h"

namespace zelvan {
namespace {

// Touched only on the application's one event loop.
std::string& setting() {
    static std::string value = "system";
    return value;
}

std::string& systemLocale() {
    static std::string value;
    return value;
}

// The language of work handed to this thread, while it runs.
thread_local const std::string* threadCode = nullptr;

}  // namespace

// threadCode points into this object, so the object must outlive the texts built under it. Saving
// the earlier pointer lets guards nest, provided they end in reverse order.
Lang::OnThisThread::OnThisThread(std::string code) : code_(std::move(code)), before_(threadCode) {
    threadCode = &code_;
}

Lang::OnThisThread::~OnThisThread() {
    threadCode = before_;
}

const std::string& Lang::current() {
    return setting();
}
void Lang::setCurrent(std::string value) {
    setting() = std::move(value);
}
void Lang::setSystemLocale(std::string localeName) {
    systemLocale() = std::move(localeName);
}

std::string Lang::systemCodeFor(std::string_view localeName) {
    static constexpr std::array<std::string_view, 11> kRussianReaders = {
        "ru", "uk", "be", "kk", "tk", "uz", "ky", "az", "tg", "hy", "ka"};
    const std::string lower = text::toLower(localeName);
    // "uk_UA" becomes "uk" and gives "ru"; "de-DE" becomes "de" and gives "en". A name without a
    // separator is kept whole, and an empty one gives "en".
    const std::string language = lower.substr(0, lower.find_first_of("-_"));
    const bool russian = std::find(kRussianReaders.begin(), kRussianReaders.end(), language) !=
                         kRussianReaders.end();
    return russian ? "ru" : "en";
}

std::string Lang::systemCode() {
    return systemCodeFor(systemLocale());
}

std::string Lang::code() {
    // Checked before setting() is touched, because that string has no lock and belongs to the
    // event loop's thread.
    if (threadCode != nullptr) {
        return *threadCode;
    }
    const std::string& value = setting();
    return value == "ru" || value == "en" ? value : systemCode();
}

std::string tr(std::string_view ru, std::string_view en) {
    return std::string(Lang::en() ? en : ru);
}

}  // namespace zelvan
