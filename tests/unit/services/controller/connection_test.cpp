/*
 * Drives Connection against a fake engine that the constructor's factory makes on demand, and
 * checks the state, the returned Outcome and the calls that reached the engine. The constructor's
 * lambdas read the fixture's target, and in the lockdown tests its settings, at the time of each
 * request, so a test can change them on a live connection. Requests are either run to their end
 * with runTask or started, held at a Latch and finished later, which lets a second request arrive
 * in the middle of the first. The lockdown fixture adds a fake firewall whose notes show the order
 * of blocking and core starts.
 */
#include "services/controller/connection.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "async/latch.h"
#include "core/errors.h"
#include "core/lang.h"
#include "support/fake_engine.h"
#include "support/run_task.h"

namespace zelvan {
namespace {

using testing::FakeEngine;
using testing::runTask;

// Runs `task` on and notes its end.
template <typename T>
QCoro::Task<> markDone(QCoro::Task<T> task, bool* done) {
    // The task is a by-value parameter, so this coroutine's frame owns it until it ends. Its
    // result is dropped, and if it throws, the flag stays false. The flag itself must outlive the
    // coroutine.
    co_await std::move(task);
    *done = true;
}

// The connection owns the fake engine; `engine` only borrows it. The connection is declared last
// and so destroyed first, while the members its lambdas read through `this` still exist.
class ConnectionTest : public ::testing::Test {
protected:
    // The tests compare messages with English literals, so the language is pinned here and set
    // back to "system" after each test.
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }

    // A second call destroys the previous connection once the new one is built. References to the
    // old one dangle from then on, and `engine` is stale until the new factory runs.
    Connection& make() {
        connection = std::make_unique<Connection>(
            [this](VpnEngine::StatusCallback report, VpnEngine::SettingsSource settings) {
                // The raw pointer has to be noted before the return hands the ownership over.
                auto made = std::make_unique<FakeEngine>(std::move(report), std::move(settings));
                engine = made.get();
                return made;
            },
            [] { return AppSettings(); }, [this] { return target; });
        return *connection;
    }
    // The engine, made before the test changes its behaviour.
    FakeEngine& fake() {
        // Asking for the engine makes the factory run, and that sets `engine`. Without it the
        // pointer would still be null in a new fixture, or belong to a connection that make() has
        // replaced.
        connection->engine();
        return *engine;
    }

    // Read through the lambda at each request, so a test may change it after make(). Empty means
    // there is no server to connect to.
    std::optional<Connection::Target> target =
        Connection::Target{ServerItem("Berlin", "vless://u@h:1"), "Berlin", false};
    FakeEngine* engine = nullptr;
    std::unique_ptr<Connection> connection;
};

TEST_F(ConnectionTest, ConnectsTheTargetAndSaysSo) {
    Connection& c = make();
    // Attached before the connect, since a spy counts only the signals sent after it was made.
    QSignalSpy changes(&c, &Connection::stateChanged);
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::done());
    const auto* connected = std::get_if<tunnel::Connected>(&c.state());
    ASSERT_NE(connected, nullptr) << tunnelStateName(c.state());
    EXPECT_EQ(connected->server, "Berlin");
    EXPECT_EQ(engine->connected, std::vector<std::string>{"Berlin"});
    EXPECT_EQ(changes.count(), 2);  // connecting, connected

    // The connection is not told of this change; it sees the flag when it asks for the target at
    // the next connect.
    target->expired = true;
    runTask(c.disconnectTunnel());
    // A warning only: the seller may still let the connection through.
    const Outcome expired = runTask(c.connectTunnel());
    // The outcome tells three cases apart: done, done with a warning, and failed. The warning
    // makes good() false although the tunnel is up, so good() must not be read as "connected".
    EXPECT_EQ(expired, Outcome::doneWithWarning("Your subscription has expired — please renew it"));
    EXPECT_FALSE(expired.good());
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(c.state()));
}

TEST_F(ConnectionTest, WithoutATargetNothingIsAskedOfTheEngine) {
    target.reset();
    Connection& c = make();
    // The missing target is reported in the outcome alone. The state stays Disconnected and does
    // not become an Error, unlike a start that was tried and failed.
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::failed("Add a subscription first"));
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()));
    // Null shows that the factory was not even called, which says more than an engine without
    // connects would.
    EXPECT_EQ(engine, nullptr);
}

// A failure is a state with its cause, kept until the user acts: a reconnect the program asks
// for (new settings) does not clear it, a retry does.
TEST_F(ConnectionTest, AFailedStartStaysAnErrorUntilTheUserActs) {
    // The behaviour replaces the fake's connect. The failure's cause is expected twice, as the
    // text of the outcome and inside the Error state.
    struct Case {
        std::function<QCoro::Task<bool>(FakeEngine&, ServerItem)> behaviour;
        TunnelFailure failure;
    };
    const Case cases[] = {
        {[](FakeEngine&, ServerItem) -> QCoro::Task<bool> { co_return false; },
         {TunnelFailureKind::PermissionDenied, "Allow the app to create a VPN connection"}},
        {[](FakeEngine& e, ServerItem) -> QCoro::Task<bool> {
             // The engine reports its own end before it throws. The state must still become the
             // Error with the thrown text, so this Disconnected report may not be taken for the
             // final word.
             e.reportState(ConnectionState::Connecting);
             e.reportState(ConnectionState::Disconnected);
             throw MessageError("Core did not start");
             // Unreachable, but a co_return is what makes the lambda a coroutine. Without it the
             // exception would leave the call itself instead of being delivered when the task is
             // awaited.
             co_return true;
         },
         {TunnelFailureKind::StartFailed, "Could not connect: Exception: Core did not start"}},
        {[](FakeEngine&, ServerItem) -> QCoro::Task<bool> {
             // This exception adds its bare text to the cause, while the MessageError above
             // arrives with an "Exception: " prefix; the two cases cover both forms.
             throw std::invalid_argument("url is invalid");
             co_return true;
         },
         {TunnelFailureKind::StartFailed, "Could not connect: url is invalid"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.failure.cause);
        Connection& c = make();
        // fake() has to come before the connect: it makes the engine, so the behaviour is in place
        // when the first start asks for it.
        fake().onConnect = t.behaviour;
        EXPECT_EQ(runTask(c.connectTunnel()), Outcome::failed(t.failure.cause));
        EXPECT_EQ(c.state(), TunnelState(tunnel::Error{t.failure}));

        // A reconnect in the Error state neither starts nor stops a core: the error stays as it
        // was and the engine sees no disconnect.
        runTask(c.reconnect());
        EXPECT_EQ(c.state(), TunnelState(tunnel::Error{t.failure}));
        EXPECT_EQ(engine->disconnects, 0);

        // With no behaviour set the fake connects normally again, so the retry shows that the old
        // error does not stand in the way of a success.
        engine->onConnect = nullptr;
        EXPECT_TRUE(runTask(c.connectTunnel()).ok);
        EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(c.state()));
    }

    // Disconnecting dismisses an error without a core to stop.
    Connection& c = make();
    fake().onConnect = cases[0].behaviour;
    runTask(c.connectTunnel());
    EXPECT_EQ(runTask(c.disconnectTunnel()), Outcome::done());
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()));
    EXPECT_EQ(engine->disconnects, 0);
}

TEST_F(ConnectionTest, ACoreThatEndsByItselfIsAnErrorWithItsReason) {
    Connection& c = make();
    runTask(c.connectTunnel());
    // Equality is checked on the whole status below, so the duration and the speed must both pass
    // through unchanged.
    CoreStatus tick;
    tick.state = ConnectionState::Connected;
    tick.duration = "00:00:05";
    tick.uploadSpeed = 10;
    // The spies are made after the connect, so its two state changes are not in their counts.
    QSignalSpy traffic(&c, &Connection::trafficChanged);
    QSignalSpy state(&c, &Connection::stateChanged);
    engine->report(tick);
    EXPECT_EQ(c.traffic(), tick);
    EXPECT_EQ(traffic.count(), 1);
    EXPECT_EQ(state.count(), 0);  // a tick is traffic only

    // Only the reason is set and the state keeps its default. That is enough for the connection to
    // turn Connected into an Error, with the reason appended to "The VPN core stopped: ".
    CoreStatus ended;
    ended.endReason = "the core exited with code 23";
    engine->report(ended);
    EXPECT_EQ(c.state(),
              TunnelState(tunnel::Error{{TunnelFailureKind::CoreExited,
                                         "The VPN core stopped: the core exited with code 23"}}));
    // The traffic falls back to an empty status together with the state, so no speeds of the gone
    // core stay on show.
    EXPECT_EQ(c.traffic(), CoreStatus());
    // Reports of the gone core change nothing.
    engine->report(tick);
    EXPECT_EQ(c.traffic(), CoreStatus());
}

TEST_F(ConnectionTest, LateReportsAfterADisconnectAreDropped) {
    Connection& c = make();
    runTask(c.connectTunnel());
    runTask(c.disconnectTunnel());
    // The report claims a running connection. Taken at its word after the disconnect, it would
    // bring back a tunnel the user has ended.
    CoreStatus late;
    late.state = ConnectionState::Connected;
    late.duration = "00:00:05";
    engine->report(late);
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()));
    EXPECT_EQ(c.traffic(), CoreStatus());

    runTask(c.connectTunnel());  // a new connection accepts reports again
    engine->report(late);
    EXPECT_EQ(c.traffic().duration, "00:00:05");
}

TEST_F(ConnectionTest, ADisconnectThatFailsStillEndsDisconnected) {
    Connection& c = make();
    runTask(c.connectTunnel());
    engine->disconnectError = "kill failed";
    engine->running = false;  // the engine fails before it reports anything
    // The failure goes to the caller in the outcome, while the state ends Disconnected all the
    // same. Otherwise the connection would be stuck in Disconnecting with no report to move it on.
    EXPECT_EQ(runTask(c.disconnectTunnel()), Outcome::failed("Could not disconnect: kill failed"));
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()));
}

// Work that waits for the old core to stop must not undo what the user asked for meanwhile.
TEST_F(ConnectionTest, TheUsersLastRequestWinsOverAReconnectUnderWay) {
    // connectsAfterwards counts the starts made after the first connection was up, because the
    // fake's list is cleared before the reconnect begins.
    struct Case {
        const char* what;
        bool userDisconnects;  // else the user connects
        std::size_t connectsAfterwards;
        bool connected;
    };
    const Case cases[] = {
        {"disconnect", true, 0, false},
        // The reconnect's own connect serves the user's connect too: one start, not two.
        {"connect", false, 1, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Connection& c = make();
        runTask(c.connectTunnel());
        engine->connected.clear();
        // The gate holds the engine's disconnect open, so the reconnect is still waiting for the
        // old core when the user's request comes in.
        engine->disconnectGate = std::make_shared<Latch>();

        bool reconnectDone = false;
        // A QCoro task starts running at the call, so by the next line the reconnect has reached
        // the gate. AfterStop::Reconnect records what is to follow the stop.
        QCoro::Task<> reconnecting = markDone(c.reconnect(), &reconnectDone);
        ASSERT_FALSE(reconnectDone) << "the old core has not ended yet";
        EXPECT_EQ(c.state(), TunnelState(tunnel::Disconnecting{AfterStop::Reconnect}));
        bool userDone = false;
        // The second request is made while the stop is under way. It changes what follows the
        // stop: a disconnect cancels the planned start, and a connect shares it.
        QCoro::Task<> user =
            markDone(t.userDisconnects ? c.disconnectTunnel() : c.connectTunnel(), &userDone);
        engine->disconnectGate->release();
        // Dropped after the release, so no gate is left in the way of a later disconnect.
        engine->disconnectGate.reset();
        // Both tasks must end inside the loop body, because they write to flags that live there.
        runTask(std::move(reconnecting));
        runTask(std::move(user));
        EXPECT_TRUE(reconnectDone && userDone);
        EXPECT_EQ(engine->connected.size(), t.connectsAfterwards);
        EXPECT_EQ(std::holds_alternative<tunnel::Connected>(c.state()), t.connected)
            << tunnelStateName(c.state());
        // One stop serves both requests. The user's disconnect joins the one the reconnect began
        // and does not ask the engine again.
        EXPECT_EQ(engine->disconnects, 1);
    }
}

TEST_F(ConnectionTest, QuitWhileConnectingStopsForGood) {
    Connection& c = make();
    auto gate = std::make_shared<Latch>();
    // Captures live in the closure and not in the coroutine's frame, so the stored closure must
    // stay in place while the connect waits at the gate.
    fake().onConnect = [gate](FakeEngine& e, ServerItem) -> QCoro::Task<bool> {
        e.reportState(ConnectionState::Connecting);
        co_await *gate;
        e.running = true;
        co_return true;  // as an engine whose core a disconnect took over says
    };
    bool connectDone = false;
    QCoro::Task<> connecting = markDone(c.connectTunnel(), &connectDone);
    ASSERT_TRUE(std::holds_alternative<tunnel::Connecting>(c.state()));

    // The core is slow to stop.
    engine->disconnectGate = std::make_shared<Latch>();
    bool quitDone = false;
    // Quitting does not wait for the start to finish: the state moves from Connecting to
    // Disconnecting at once, with Quit as what follows.
    QCoro::Task<> quitting = markDone(c.quit(), &quitDone);
    EXPECT_EQ(c.state(), TunnelState(tunnel::Disconnecting{AfterStop::Quit}));
    // A connect asked for while quitting starts nothing.
    bool lateDone = false;
    QCoro::Task<> late = markDone(c.connectTunnel(), &lateDone);
    // The start is let go before the stop, so the engine's connect says true while the program is
    // quitting. That late success must not show up as Connected.
    gate->release();
    engine->disconnectGate->release();
    runTask(std::move(quitting));
    runTask(std::move(connecting));
    runTask(std::move(late));
    EXPECT_TRUE(quitDone && connectDone && lateDone);
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()))
        << tunnelStateName(c.state());
    // The one entry is the start that was interrupted; the connect asked for during the quit added
    // none.
    EXPECT_EQ(engine->connected.size(), 1u);
    EXPECT_EQ(engine->disconnects, 1);
}

TEST_F(ConnectionTest, ToggleFollowsTheState) {
    Connection& c = make();
    runTask(c.toggle());
    EXPECT_TRUE(std::holds_alternative<tunnel::Connected>(c.state()));
    runTask(c.toggle());
    EXPECT_TRUE(std::holds_alternative<tunnel::Disconnected>(c.state()));
    EXPECT_EQ(engine->disconnects, 1);
}

}  // namespace
}  // namespace zelvan

namespace zelvan {
namespace {

// The block of "Block traffic outside the VPN" through its whole life, with a firewall that
// notes each request and how many cores the engine had started by then.
class LockdownTest : public ::testing::Test {
protected:
    void SetUp() override { Lang::setCurrent("en"); }
    void TearDown() override { Lang::setCurrent("system"); }

    // Like the first fixture's make(), but the settings come from a member, and the firewall is a
    // pair of coroutines that record requests and answer from `failure` and `leftOn`.
    Connection& make() {
        LockdownControl control;
        // Writes each request as one line: the action, the servers let through, "lan" if the local
        // network is allowed, and "@" with the cores started so far. "off @3" is thus a removal
        // after three starts.
        control.apply = [this](LockdownRequest request) -> QCoro::Task<std::optional<std::string>> {
            std::string line = request.action == LockdownRequest::Action::On ? "on" : "off";
            for (const IpAddress& server : request.servers) {
                line += " " + server.text();
            }
            if (request.allowLan) {
                line += " lan";
            }
            // The engine is made on demand, so it can still be null at the first request; that
            // counts as no core started. "@0" therefore proves that the block came before the
            // first core.
            const std::size_t started = engine != nullptr ? engine->connected.size() : 0;
            requests.push_back(line + " @" + std::to_string(started));
            // Empty means the firewall took the request; a text is the reason it did not.
            co_return failure;
        };
        control.inPlace = [this]() -> QCoro::Task<std::optional<bool>> { co_return leftOn; };
        connection = std::make_unique<Connection>(
            [this](VpnEngine::StatusCallback report, VpnEngine::SettingsSource source) {
                auto made = std::make_unique<FakeEngine>(std::move(report), std::move(source));
                engine = made.get();
                return made;
            },
            [this] { return settings; }, [this] { return target; }, control);
        return *connection;
    }
    // The requests since the last call.
    std::vector<std::string> taken() { return std::exchange(requests, {}); }

    AppSettings settings = [] {
        AppSettings s;
        s.lockdown = true;
        return s;
    }();
    std::optional<Connection::Target> target =
        Connection::Target{ServerItem("Berlin", "vless://u@192.0.2.7:443"), "Berlin", false};
    std::optional<std::string> failure;
    // What the firewall says about a block in place at the start. Empty means that it cannot be
    // told.
    std::optional<bool> leftOn = false;
    std::vector<std::string> requests;
    FakeEngine* engine = nullptr;
    std::unique_ptr<Connection> connection;
};

TEST_F(LockdownTest, BlocksBeforeTheCoreAndKeepsTheBlockUntilTheUserDisconnects) {
    Connection& c = make();
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::done());
    // Before the first core started.
    EXPECT_EQ(taken(), std::vector<std::string>{"on 192.0.2.7 @0"});

    // A core that ends by itself leaves the block in place; so do a retry and a reconnect.
    CoreStatus ended;
    ended.endReason = "the core exited with code 2";
    engine->report(ended);
    ASSERT_TRUE(std::holds_alternative<tunnel::Error>(c.state()));
    EXPECT_TRUE(taken().empty());
    runTask(c.connectTunnel());
    // Both changes are picked up by the reconnect alone, which reads the target and the settings
    // again.
    target = Connection::Target{ServerItem("Oslo", "vless://u@[2001:db8::9]:443"), "Oslo", false};
    settings.allowLan = true;
    runTask(c.reconnect());
    // The retry ran after one start and the reconnect after two. There is no "off" between them:
    // the block is replaced in place, so traffic has no open moment while the server changes. The
    // IPv6 address is written out in full.
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"on 192.0.2.7 @1", "on 2001:db8:0:0:0:0:0:9 lan @2"}));

    EXPECT_EQ(runTask(c.disconnectTunnel()), Outcome::done());
    EXPECT_EQ(taken(), std::vector<std::string>{"off @3"});

    // Quitting ends it too; dismissing an error as well.
    runTask(c.connectTunnel());
    runTask(c.quit());
    EXPECT_EQ(taken(), (std::vector<std::string>{"on 2001:db8:0:0:0:0:0:9 lan @3", "off @4"}));
}

TEST_F(LockdownTest, ABlockThatCannotBeSetStartsNoCore) {
    // The fake firewall answers every request with this text, and the connect passes it on
    // unchanged as its own failure.
    failure = "Could not change the firewall rules: nft failed";
    Connection& c = make();
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::failed(*failure));
    EXPECT_TRUE(engine == nullptr || engine->connected.empty());
    EXPECT_TRUE(std::holds_alternative<tunnel::Error>(c.state()));

    // A server whose address cannot be found cannot be let through either.
    failure.reset();
    // Discards the request of the failed attempt, so that an empty list below means the second
    // attempt did not ask the firewall at all.
    taken();
    // The only outbound is "freedom", which names no server, so there is no address to let through
    // the block.
    target = Connection::Target{
        ServerItem("Nowhere", std::nullopt, R"({"outbounds":[{"protocol":"freedom"}]})"), "Nowhere",
        false};
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::failed("Could not find the server's address"));
    EXPECT_TRUE(taken().empty());
}

TEST_F(LockdownTest, ABlockLeftBehindIsOfferedAndEnded) {
    leftOn = true;
    Connection& c = make();
    QSignalSpy offered(&c, &Tunnel::blockLeftBehindChanged);
    runTask(c.findBlockLeftBehind());
    EXPECT_TRUE(c.blockLeftBehind());
    EXPECT_EQ(runTask(c.unblock()), Outcome::done());
    EXPECT_FALSE(c.blockLeftBehind());
    // One signal for finding the block and one for ending it.
    EXPECT_EQ(offered.count(), 2);
    EXPECT_EQ(taken(), std::vector<std::string>{"off @0"});

    // Reconnecting with the setting since turned off takes the old block away before the core.
    runTask(c.findBlockLeftBehind());
    // leftOn is still true, so the search above found the block a second time. With the setting
    // off, the connect asks for no new block and only removes the old one, again before any core
    // has started.
    settings.lockdown = false;
    EXPECT_EQ(runTask(c.connectTunnel()), Outcome::done());
    EXPECT_FALSE(c.blockLeftBehind());
    EXPECT_EQ(taken(), std::vector<std::string>{"off @0"});
    runTask(c.disconnectTunnel());
    EXPECT_TRUE(taken().empty());  // nothing of ours is left to remove

    // None found, or none that can be told: nothing is offered.
    for (std::optional<bool> found : {std::optional<bool>(false), std::optional<bool>()}) {
        leftOn = found;
        Connection& fresh = make();
        runTask(fresh.findBlockLeftBehind());
        EXPECT_FALSE(fresh.blockLeftBehind());
    }
}

}  // namespace
}  // namespace zelvan
