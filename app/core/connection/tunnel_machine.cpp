/*
 * Drives the tunnel through a table of handlers chosen by the pair of present state and event.
 * apply writes the next state itself and returns the one action the owner has to carry out on the
 * engine. The owner sends the outcome back as a further event, with the attempt number taken from
 * the Connecting state where the event has one. The free functions only read a state, for queries
 * and display.
 */
#include "core/connection/tunnel_machine.h"

namespace zelvan {
namespace {

// Joins several lambdas into one callable. The using line puts their call operators into one
// overload set; without it a call would be ambiguous between the bases.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets Overloaded{...} take its base types from the lambdas it is given.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

// Disconnecting does not count, because its stop has already been asked for.
bool tunnelActive(const TunnelState& state) {
    return std::holds_alternative<tunnel::Connecting>(state) ||
           std::holds_alternative<tunnel::Connected>(state);
}

std::string tunnelServer(const TunnelState& state) {
    if (const auto* connecting = std::get_if<tunnel::Connecting>(&state)) {
        return connecting->server;
    }
    if (const auto* connected = std::get_if<tunnel::Connected>(&state)) {
        return connected->server;
    }
    return "";
}

const char* tunnelStateName(const TunnelState& state) {
    // There is no generic handler here, so a state added to the variant without a name does not
    // compile.
    return std::visit(Overloaded{
                          [](const tunnel::Disconnected&) { return "DISCONNECTED"; },
                          [](const tunnel::Connecting&) { return "CONNECTING"; },
                          [](const tunnel::Connected&) { return "CONNECTED"; },
                          [](const tunnel::Disconnecting&) { return "DISCONNECTING"; },
                          [](const tunnel::Error&) { return "ERROR"; },
                      },
                      state);
}

TunnelEffect TunnelMachine::apply(const TunnelEvent& event) {
    using namespace tunnel;
    using namespace tunnel_event;
    // The state changes before the owner acts on StopCore, so a CoreEnded that arrives meanwhile
    // finds Disconnecting and is ignored.
    const auto stopThen = [this](AfterStop then) {
        state_ = Disconnecting{then};
        return TunnelEffect::StopCore;
    };
    // Numbers rise from 1 and are not reused: if attempt 1 is cancelled and attempt 2 starts, a
    // late Started for 1 no longer matches.
    const auto startFor = [this](const std::string& server) {
        state_ = Connecting{server, ++attempts_};
        return TunnelEffect::StartCore;
    };

    // A handler with exact types wins over the generic one at the end. A pair that is left out
    // therefore still compiles and does nothing.
    return std::visit(
        Overloaded{
            // Nothing runs: only a connect does anything.
            [&](const Disconnected&, const Connect& e) { return startFor(e.server); },
            [&](const Error&, const Connect& e) { return startFor(e.server); },
            [&](const Error&, const Disconnect&) {
                state_ = Disconnected{};
                return TunnelEffect::None;
            },
            [&](const Error&, const Quit&) {
                state_ = Disconnected{};
                return TunnelEffect::None;
            },

            // A core runs or is starting: every wish for less or for another tunnel stops it.
            [&](const Connecting&, const Disconnect&) { return stopThen(AfterStop::Nothing); },
            [&](const Connected&, const Disconnect&) { return stopThen(AfterStop::Nothing); },
            [&](const Connecting&, const Reconnect&) { return stopThen(AfterStop::Reconnect); },
            [&](const Connected&, const Reconnect&) { return stopThen(AfterStop::Reconnect); },
            [&](const Connecting&, const Quit&) { return stopThen(AfterStop::Quit); },
            [&](const Connected&, const Quit&) { return stopThen(AfterStop::Quit); },

            [&](const Connecting& now, const Started& e) {
                if (e.attempt != now.attempt) {
                    return TunnelEffect::None;
                }
                // The new value copies the server name before the assignment destroys the
                // Connecting object that now refers to.
                state_ = Connected{now.server, e.at};
                return TunnelEffect::None;
            },
            [&](const Connecting& now, const StartFailed& e) {
                if (e.attempt != now.attempt) {
                    return TunnelEffect::None;
                }
                state_ = Error{e.failure};
                return TunnelEffect::None;
            },
            // While starting, the start's own outcome tells why the core went.
            [&](const Connected&, const CoreEnded& e) {
                state_ = Error{e.failure};
                return TunnelEffect::None;
            },

            // A stop under way: the last wish decides what follows it, but a quit is final,
            // and a reconnect the program asks for never undoes a user's disconnect.
            [&](const Disconnecting& now, const Connect&) {
                if (now.then != AfterStop::Quit) {
                    state_ = Disconnecting{AfterStop::Reconnect};
                }
                return TunnelEffect::None;
            },
            [&](const Disconnecting& now, const Disconnect&) {
                if (now.then != AfterStop::Quit) {
                    state_ = Disconnecting{AfterStop::Nothing};
                }
                return TunnelEffect::None;
            },
            [&](const Disconnecting&, const Quit&) {
                state_ = Disconnecting{AfterStop::Quit};
                return TunnelEffect::None;
            },
            [&](const Disconnecting& now, const StopFinished&) {
                // Read first, because the next assignment ends the object behind now.
                const bool again = now.then == AfterStop::Reconnect;
                state_ = Disconnected{};
                // The stop event names no server, so the machine rests in Disconnected until the
                // owner sends a new Connect.
                return again ? TunnelEffect::ConnectAgain : TunnelEffect::None;
            },

            // Anything else is a repeat of a request already under way, or the late outcome
            // of work that was overtaken.
            [](const auto&, const auto&) { return TunnelEffect::None; },
        },
        state_, event);
}

}  // namespace zelvan
