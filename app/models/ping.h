#pragma once
// A server's latency as the user sees it: not measured, being measured, measured in whole
// milliseconds, or failed. Stored as a number, as it always was: absent while not measured, the
// milliseconds, -1 when no answer came in time (or the probe failed its own way) and -2 when the
// probe raised an error; a run under way is stored as not measured.

#include <cstdint>
#include <optional>

namespace zelvan {

class Ping {
public:
    enum class State { NotMeasured, Measuring, Measured, NoAnswer, ProbeError };

    Ping() = default;
    static Ping measuring() { return Ping(State::Measuring, 0); }
    static Ping measured(std::int64_t milliseconds) {
        return milliseconds < 0 ? noAnswer() : Ping(State::Measured, milliseconds);
    }
    static Ping noAnswer() { return Ping(State::NoAnswer, 0); }
    static Ping probeError() { return Ping(State::ProbeError, 0); }
    // The stored number; any other negative value (a damaged store) reads as no answer.
    static Ping fromStored(std::optional<std::int64_t> value) {
        if (!value) {
            return {};
        }
        return *value == kStoredProbeError ? probeError() : measured(*value);
    }

    State state() const { return state_; }
    bool measured() const { return state_ == State::Measured; }
    bool failed() const { return state_ == State::NoAnswer || state_ == State::ProbeError; }
    // Measured or failed: a run has ended for this server.
    bool known() const { return measured() || failed(); }
    // Meaningful only when measured().
    std::int64_t milliseconds() const { return milliseconds_; }

    std::optional<std::int64_t> stored() const {
        switch (state_) {
            case State::Measured:
                return milliseconds_;
            case State::NoAnswer:
                return kStoredNoAnswer;
            case State::ProbeError:
                return kStoredProbeError;
            case State::NotMeasured:
            case State::Measuring:
                break;
        }
        return std::nullopt;
    }

    bool operator==(const Ping&) const = default;

private:
    static constexpr std::int64_t kStoredNoAnswer = -1;
    static constexpr std::int64_t kStoredProbeError = -2;

    Ping(State state, std::int64_t milliseconds) : state_(state), milliseconds_(milliseconds) {}

    State state_ = State::NotMeasured;
    std::int64_t milliseconds_ = 0;
};

}  // namespace zelvan
