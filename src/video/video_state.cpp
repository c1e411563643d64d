/*
 * Computes the doubling wait before a retry, and the one status line shown for a pipeline state,
 * with a seconds countdown while it is retrying.
 */
#include "video/video_state.h"

#include <algorithm>

namespace {

constexpr int kLongestRetryDelaySeconds = 30;

} // namespace

int RetryDelaySeconds(int failures)
{
    int delay = 1;
    // Doubling stops once the cap is reached, so the wait never passes 32 before the clamp; 0 or 1
    // failures give 1 s, 5 give 16.
    for (int i = 1; i < failures && delay < kLongestRetryDelaySeconds; ++i)
        delay *= 2;
    return std::min(delay, kLongestRetryDelaySeconds);
}

std::string VideoStateText(const TVideoState& state, std::chrono::steady_clock::time_point now)
{
    switch (state.Kind) {
    case TVideoState::TKind::Idle: return "Stopped.";
    case TVideoState::TKind::Connecting: return "Connecting...";
    case TVideoState::TKind::Playing: return "Playing.";
    case TVideoState::TKind::Failed: return state.Reason;
    case TVideoState::TKind::Retrying: break;
    }
    // Rounded up and held at 1 or more, so a retry already due still reads 1 s.
    const auto left = std::chrono::ceil<std::chrono::seconds>(state.RetryAt - now).count();
    const std::string retry = "Video lost, retrying in " + std::to_string(std::max<long long>(left, 1)) + " s.";
    return state.Reason.empty() ? retry : state.Reason + " " + retry;
}
