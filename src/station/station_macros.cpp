// Macros: every write of the send path recorded with the time before it,
// and the steps replayed once or in a loop.

#include <algorithm>
#include <climits>

#include "common/macro_step.h"
#include "common/tick.h"
#include "station/station.h"

namespace {

// Qt timers count in int; a hand-edited delay of weeks is cut to the longest they take.
int ClampToInt(uint64_t value)
{
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

} // namespace

void TStation::SetMacroList(std::vector<std::string> steps)
{
    // Emptying an empty list is no change.
    if (steps.empty() && MacroSteps.empty())
        return;
    MacroSteps = std::move(steps);
    emit MacroListChanged();
}

void TStation::SetRecording(bool recording)
{
    if (recording == Recording)
        return;
    Recording = recording;
    if (recording) {
        SetMacroList({});
        MacroStartTick = GetTickCount();
        MacroLastStepTick = MacroStartTick;
    }
    emit RecordingChanged(recording);
}

uint32_t TStation::MacroStepDelay(uint32_t index) const
{
    if (index >= MacroSteps.size())
        return 1;
    return ::MacroStepDelay(MacroSteps[index]);
}

uint64_t TStation::MacroDuration() const
{
    uint64_t duration = 0;
    for (const std::string& step : MacroSteps)
        duration += ::MacroStepDelay(step);
    return duration;
}

uint32_t TStation::PlayedFor() const
{
    return GetTickCount() - MacroStartTick;
}

void TStation::SetPlaying(bool playing)
{
    if (playing == Playing)
        return;
    Playing = playing;
    if (playing) {
        MacroStepIndex = 0;
        MacroStartTick = GetTickCount();
        TimerMacroPlaying->start(ClampToInt(MacroStepDelay(0)));
    } else {
        TimerMacroPlaying->stop();
    }
    emit PlayingChanged(playing);
}

void TStation::TimerMacroPlayingTimer()
{
    const uint32_t index = MacroStepIndex;
    if (index >= MacroSteps.size()) {
        SetPlaying(false);
        return;
    }
    MacroStepIndex = index + 1;
    const bool lastStep = MacroStepIndex >= MacroSteps.size();
    const bool loop = OptionsValue.MacroLoop;
    // The countdown to the next step starts before this step is written, so
    // the time a write takes does not add to the recorded spacing.
    if (lastStep && loop) {
        MacroStepIndex = 0;
        MacroStartTick = GetTickCount();
    }
    if (!lastStep || loop)
        TimerMacroPlaying->start(ClampToInt(MacroStepDelay(MacroStepIndex)));
    else
        TimerMacroPlaying->stop();

    PlayMacroStep(index);
    if (lastStep && !loop)
        SetPlaying(false);
}

void TStation::PlayMacroStep(uint32_t index)
{
    if (index >= MacroSteps.size())
        return;
    const std::vector<uint8_t> bytes = MacroStepBytes(MacroSteps[index]);
    if (bytes.empty())
        return;
    if (!WriteToPort(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        SetPlaying(false);
        return;
    }
    emit MacroStepPlayed(std::span<const uint8_t>(bytes));
}
