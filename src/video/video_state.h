#pragma once

#include <chrono>
#include <string>

// Where a pipeline stands, as the window shows it.
struct TVideoState {
    enum class TKind {
        Idle,       // no source, or stopped
        Connecting, // started, no frame yet
        Playing,    // frames arrive
        Retrying,   // lost; a new attempt follows at RetryAt
        Failed,     // cannot play and would not by trying again
    };
    TKind Kind = TKind::Idle;
    // Why it is not playing, one line; empty while connecting or playing.
    std::string Reason;
    // When a retry starts, and the wait it was given.
    std::chrono::steady_clock::time_point RetryAt{};
    int RetryDelaySeconds = 0;
};

// The wait before the next attempt after `failures` failed ones in a row:
// 1, 2, 4, ... seconds, never more than 30.
[[nodiscard]] int RetryDelaySeconds(int failures);

// The one line the window shows for a state, with `now` for the countdown.
[[nodiscard]] std::string VideoStateText(const TVideoState& state, std::chrono::steady_clock::time_point now);
