/*
 * Checks a state machine that stands between the user's requests and the core's reports: a request
 * decides whether later reports are believed, and a report that is taken becomes the current
 * state. The first test feeds scripted sequences through replay() and compares both the answers to
 * the reports and the state left at the end. The others check that a new request outdates the
 * ticket of the one before it, and the fixed text of the states.
 */
#include "core/connection/connection_state_machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvan {
namespace {

enum class Step { Connect, Disconnect, Reconnect, ReportConnecting, ReportConnected, ReportDown };

// Replays requests and reports; returns which reports were taken.
std::vector<bool> replay(ConnectionStateMachine& machine, const std::vector<Step>& steps) {
    std::vector<bool> taken;
    for (Step step : steps) {
        switch (step) {
            case Step::Connect:
                machine.requestConnect();
                break;
            case Step::Disconnect:
                machine.requestDisconnect();
                break;
            case Step::Reconnect:
                machine.requestReconnect();
                break;
            case Step::ReportConnecting:
                // Only report steps add an entry, so the result has one bool for each report and
                // not for each step: Connect, ReportConnected, Disconnect, ReportConnected gives
                // two entries, {true, false}.
                taken.push_back(machine.accept(ConnectionState::Connecting));
                break;
            case Step::ReportConnected:
                taken.push_back(machine.accept(ConnectionState::Connected));
                break;
            case Step::ReportDown:
                taken.push_back(machine.accept(ConnectionState::Disconnected));
                break;
        }
    }
    return taken;
}

TEST(ConnectionStateMachine, BelievesOnlyDisconnectedAfterTheUserStopped) {
    using S = Step;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> taken;
        ConnectionState state;
    };
    // A refused report leaves the state alone, and so does the disconnect request: in the late
    // tick row the state is still Connected at the end. A reconnect does not count as a stop, so
    // both the old core's end and the new core's Connecting are taken after it.
    const Case cases[] = {
        {"connects",
         {S::Connect, S::ReportConnecting, S::ReportConnected},
         {true, true},
         ConnectionState::Connected},
        {"late tick after a disconnect",
         {S::Connect, S::ReportConnected, S::Disconnect, S::ReportConnected},
         {true, false},
         ConnectionState::Connected},  // the owner settles the state once the core stopped
        {"the core's own end is always believed",
         {S::Connect, S::ReportConnected, S::Disconnect, S::ReportDown},
         {true, true},
         ConnectionState::Disconnected},
        {"a new connect listens again",
         {S::Disconnect, S::ReportConnecting, S::Connect, S::ReportConnecting},
         {false, true},
         ConnectionState::Connecting},
        {"a reconnect keeps listening",
         {S::Connect, S::Reconnect, S::ReportDown, S::ReportConnecting},
         {true, true},
         ConnectionState::Connecting},
        {"reports before any request", {S::ReportConnected}, {true}, ConnectionState::Connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionStateMachine machine;
        EXPECT_EQ(replay(machine, c.steps), c.taken);
        EXPECT_EQ(machine.state(), c.state);
    }
}

TEST(ConnectionStateMachine, EveryRequestMakesEarlierTicketsStale) {
    ConnectionStateMachine machine;
    const auto reconnect = machine.requestReconnect();
    EXPECT_TRUE(machine.isCurrent(reconnect));
    // The ticket from the reconnect is kept so that it can be tested again after this request,
    // when it must no longer be current.
    const auto stop = machine.requestDisconnect();
    EXPECT_FALSE(machine.isCurrent(reconnect));
    EXPECT_TRUE(machine.isCurrent(stop));
    EXPECT_TRUE(machine.stopRequested());
    // This request's own ticket is not needed: its effect shows in the stop ticket going stale and
    // in the stop flag being cleared.
    machine.requestConnect();
    EXPECT_FALSE(machine.isCurrent(stop));
    EXPECT_FALSE(machine.stopRequested());
}

TEST(ConnectionStateMachine, PrintsTheStatesAsTheToolAlwaysHas) {
    // The text is a C string, so STREQ compares the characters; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(connectionStateText(ConnectionState::Disconnected), "DISCONNECTED");
    EXPECT_STREQ(connectionStateText(ConnectionState::Connecting), "CONNECTING");
    EXPECT_STREQ(connectionStateText(ConnectionState::Connected), "CONNECTED");
}

}  // namespace
}  // namespace zelvan
