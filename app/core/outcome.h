#pragma once
// What an operation the user asked for came to, handed back to whoever asked: the window's
// screen, the tray or zelvan-cli. Only what nobody asked for (a background refresh, a push
// message) travels as a message to every listener.

#include <string>
#include <utility>

namespace zelvan {

struct Outcome {
    bool ok = true;
    // For the user, finished and in the current language; "" when there is nothing to say.
    std::string text;
    // Done, but the text warns (an expired subscription that still connected): shown as a
    // failure is.
    bool warning = false;

    static Outcome done(std::string text = {}) { return {true, std::move(text), false}; }
    static Outcome failed(std::string text) { return {false, std::move(text), false}; }
    static Outcome doneWithWarning(std::string text) { return {true, std::move(text), true}; }
    // Whether the text reads as good news.
    bool good() const { return ok && !warning; }

    bool operator==(const Outcome&) const = default;
};

}  // namespace zelvan
