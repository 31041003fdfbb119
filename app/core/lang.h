#pragma once
// The interface language. Every user-visible text is written in Russian and English and chosen
// by tr() at the moment it is built.

#include <string>
#include <string_view>

namespace zelvan {

class Lang {
public:
    // The language setting: "system", "ru" or "en".
    static const std::string& current();
    static void setCurrent(std::string setting);

    // The platform's locale name (e.g. "uk_UA", "de-DE"); the service layer reads it at start.
    static void setSystemLocale(std::string localeName);
    // "ru" for the locales whose users read Russian more readily than English, else "en".
    static std::string systemCode();
    static std::string systemCodeFor(std::string_view localeName);

    // The effective language: the setting when it is "ru" or "en", else systemCode().
    static std::string code();
    static bool en() { return code() == "en"; }

    // For its lifetime, texts built on this thread are in `code` ("ru" or "en"): work handed to
    // another thread takes the effective language along, since the setting is read and written
    // on the event loop's thread only.
    class OnThisThread {
    public:
        explicit OnThisThread(std::string code);
        ~OnThisThread();
        OnThisThread(const OnThisThread&) = delete;
        OnThisThread& operator=(const OnThisThread&) = delete;

    private:
        std::string code_;
        const std::string* before_;
    };
};

std::string tr(std::string_view ru, std::string_view en);

}  // namespace zelvan
