/*
 * Checks the tunnel's transition table: apply() takes one event, moves the machine to its next
 * state and returns the effect that the caller has to carry out, such as starting or stopping the
 * core. Each row of the table brings a new machine into a starting state by events alone, applies
 * one more event and compares the returned effect and the new state. Late reports are told apart
 * by the attempt number that Connecting carries, and what follows a stop is held in Disconnecting
 * until StopFinished arrives. A second test covers the helpers that read a state's name, server
 * and activity.
 */
#include "core/connection/tunnel_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvan {
namespace {

using namespace tunnel_event;
using Clock = std::chrono::system_clock;

// A fixed time instead of the clock's, so that a Connected state can be compared for equality, its
// start time included.
const Clock::time_point kAt = Clock::time_point(std::chrono::seconds(1'700'000'000));
// The three failures differ in kind and text, so a row that expects Error also proves that the
// failure from the event was the one stored.
const TunnelFailure kRefused{TunnelFailureKind::PermissionDenied, "refused"};
const TunnelFailure kNoStart{TunnelFailureKind::StartFailed, "no start line"};
const TunnelFailure kExited{TunnelFailureKind::CoreExited, "exit code 23"};

// One row of the table: the events in before only set the scene and their effects are not checked,
// while event is the step under test, with the state and effect expected from it.
struct Case {
    const char* what;
    std::vector<TunnelEvent> before;
    TunnelEvent event;
    TunnelState state;
    TunnelEffect effect;
};

TEST(TunnelMachine, EveryTransition) {
    using namespace tunnel;
    // Attempt numbers count up with each start: Connect, Disconnect, StopFinished, Connect gives
    // attempt 2, so a Started or StartFailed that carries 1 is dropped. A second Connect while
    // starting keeps server A and attempt 1. During a stop the newest wish replaces the earlier
    // one, with two exceptions: a Reconnect does not override a user's Disconnect, and nothing
    // overrides Quit. The stop effect is returned once, when the stop begins; later events only
    // change what follows it. After a reconnect's stop the machine rests at Disconnected and
    // leaves the new start to the caller through ConnectAgain.
    const Case cases[] = {
        // From rest.
        {"connect starts a core", {}, Connect{"A"}, Connecting{"A", 1}, TunnelEffect::StartCore},
        {"disconnect at rest does nothing", {}, Disconnect{}, Disconnected{}, TunnelEffect::None},
        {"reconnect at rest does nothing", {}, Reconnect{}, Disconnected{}, TunnelEffect::None},
        {"a late start report at rest is dropped",
         {},
         Started{1, kAt},
         Disconnected{},
         TunnelEffect::None},
        {"a late exit report at rest is dropped",
         {},
         CoreEnded{kExited},
         Disconnected{},
         TunnelEffect::None},

        // Starting.
        {"the start line connects",
         {Connect{"A"}},
         Started{1, kAt},
         Connected{"A", kAt},
         TunnelEffect::None},
        {"a start that fails is an error",
         {Connect{"A"}},
         StartFailed{1, kNoStart},
         Error{kNoStart},
         TunnelEffect::None},
        {"the system's refusal is an error",
         {Connect{"A"}},
         StartFailed{1, kRefused},
         Error{kRefused},
         TunnelEffect::None},
        {"a second connect while starting waits for the first",
         {Connect{"A"}},
         Connect{"B"},
         Connecting{"A", 1},
         TunnelEffect::None},
        {"disconnect while starting stops the core",
         {Connect{"A"}},
         Disconnect{},
         Disconnecting{AfterStop::Nothing},
         TunnelEffect::StopCore},
        {"quit while starting stops the core for good",
         {Connect{"A"}},
         Quit{},
         Disconnecting{AfterStop::Quit},
         TunnelEffect::StopCore},
        {"an exit report while starting leaves it to the start's outcome",
         {Connect{"A"}},
         CoreEnded{kExited},
         Connecting{"A", 1},
         TunnelEffect::None},
        {"a cancelled attempt's success is dropped",
         {Connect{"A"}, Disconnect{}, StopFinished{}, Connect{"B"}},
         Started{1, kAt},
         Connecting{"B", 2},
         TunnelEffect::None},
        {"a cancelled attempt's failure is dropped",
         {Connect{"A"}, Disconnect{}, StopFinished{}, Connect{"B"}},
         StartFailed{1, kNoStart},
         Connecting{"B", 2},
         TunnelEffect::None},

        // Connected.
        {"disconnect stops the core",
         {Connect{"A"}, Started{1, kAt}},
         Disconnect{},
         Disconnecting{AfterStop::Nothing},
         TunnelEffect::StopCore},
        {"reconnect stops the core first",
         {Connect{"A"}, Started{1, kAt}},
         Reconnect{},
         Disconnecting{AfterStop::Reconnect},
         TunnelEffect::StopCore},
        {"a core that exits on its own is an error",
         {Connect{"A"}, Started{1, kAt}},
         CoreEnded{kExited},
         Error{kExited},
         TunnelEffect::None},
        {"a repeated start report changes nothing",
         {Connect{"A"}, Started{1, kAt}},
         Started{1, kAt + std::chrono::seconds(5)},
         Connected{"A", kAt},
         TunnelEffect::None},

        // Stopping.
        {"the stop's end rests",
         {Connect{"A"}, Started{1, kAt}, Disconnect{}},
         StopFinished{},
         Disconnected{},
         TunnelEffect::None},
        {"a reconnect's stop connects again",
         {Connect{"A"}, Started{1, kAt}, Reconnect{}},
         StopFinished{},
         Disconnected{},
         TunnelEffect::ConnectAgain},
        {"disconnect during a reconnect wins",
         {Connect{"A"}, Started{1, kAt}, Reconnect{}},
         Disconnect{},
         Disconnecting{AfterStop::Nothing},
         TunnelEffect::None},
        {"after a disconnect during a reconnect nothing starts",
         {Connect{"A"}, Started{1, kAt}, Reconnect{}, Disconnect{}},
         StopFinished{},
         Disconnected{},
         TunnelEffect::None},
        {"a program's reconnect never undoes a user's disconnect",
         {Connect{"A"}, Started{1, kAt}, Disconnect{}},
         Reconnect{},
         Disconnecting{AfterStop::Nothing},
         TunnelEffect::None},
        {"connect while stopping connects once the stop is done",
         {Connect{"A"}, Started{1, kAt}, Disconnect{}},
         Connect{"B"},
         Disconnecting{AfterStop::Reconnect},
         TunnelEffect::None},
        {"quit during a reconnect is final",
         {Connect{"A"}, Started{1, kAt}, Reconnect{}},
         Quit{},
         Disconnecting{AfterStop::Quit},
         TunnelEffect::None},
        {"nothing starts while quitting",
         {Connect{"A"}, Quit{}},
         Connect{"B"},
         Disconnecting{AfterStop::Quit},
         TunnelEffect::None},
        {"a disconnect does not cancel a quit",
         {Connect{"A"}, Quit{}},
         Disconnect{},
         Disconnecting{AfterStop::Quit},
         TunnelEffect::None},
        {"a quit's stop ends at rest",
         {Connect{"A"}, Quit{}},
         StopFinished{},
         Disconnected{},
         TunnelEffect::None},
        {"the stopped core's exit report is dropped",
         {Connect{"A"}, Started{1, kAt}, Disconnect{}},
         CoreEnded{kExited},
         Disconnecting{AfterStop::Nothing},
         TunnelEffect::None},

        // The error stays until the user acts.
        {"an error stays through a reconnect",
         {Connect{"A"}, StartFailed{1, kNoStart}},
         Reconnect{},
         Error{kNoStart},
         TunnelEffect::None},
        {"an error stays through late reports",
         {Connect{"A"}, StartFailed{1, kNoStart}},
         Started{1, kAt},
         Error{kNoStart},
         TunnelEffect::None},
        {"retry after an error starts a new attempt",
         {Connect{"A"}, StartFailed{1, kNoStart}},
         Connect{"A"},
         Connecting{"A", 2},
         TunnelEffect::StartCore},
        {"disconnect dismisses an error",
         {Connect{"A"}, StartFailed{1, kNoStart}},
         Disconnect{},
         Disconnected{},
         TunnelEffect::None},
        {"quit after an error has nothing to stop",
         {Connect{"A"}, StartFailed{1, kNoStart}},
         Quit{},
         Disconnected{},
         TunnelEffect::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own machine: the attempt numbers in the expected states count from 1,
        // and a shared machine would carry them over from row to row.
        TunnelMachine machine;
        for (const TunnelEvent& event : c.before) {
            // The setup goes through the same public call as the tested event, so a row can only
            // start from a state that the machine can really reach.
            machine.apply(event);
        }
        // This call comes before the state check because it is what makes the transition; the
        // effect is its return value and is not kept in the state.
        EXPECT_EQ(machine.apply(c.event), c.effect);
        // The state's name is added to the failure message so that a wrong transition can be read
        // from the test log.
        EXPECT_EQ(machine.state(), c.state) << tunnelStateName(machine.state());
    }
}

TEST(TunnelState, NamesAndServer) {
    using namespace tunnel;
    EXPECT_STREQ(tunnelStateName(Disconnected{}), "DISCONNECTED");
    EXPECT_STREQ(tunnelStateName(Connecting{"A", 1}), "CONNECTING");
    EXPECT_STREQ(tunnelStateName(Connected{"A", kAt}), "CONNECTED");
    // A default Disconnecting is enough here, because what is to follow the stop does not change
    // the name.
    EXPECT_STREQ(tunnelStateName(Disconnecting{}), "DISCONNECTING");
    EXPECT_STREQ(tunnelStateName(Error{kExited}), "ERROR");
    EXPECT_EQ(tunnelServer(Connecting{"A", 1}), "A");
    EXPECT_EQ(tunnelServer(Connected{"B", kAt}), "B");
    // A state that holds no server gives an empty string, so a caller can ask in an error state
    // without checking first.
    EXPECT_EQ(tunnelServer(Error{kExited}), "");
    EXPECT_TRUE(tunnelActive(Connecting{"A", 1}));
    // Active does not mean that a core is running: a tunnel being stopped may still have one, yet
    // it already counts as inactive, while one that is still starting counts as active.
    EXPECT_FALSE(tunnelActive(Disconnecting{}));
    EXPECT_FALSE(tunnelActive(Error{kExited}));
}

}  // namespace
}  // namespace zelvan
