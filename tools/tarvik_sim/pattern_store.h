#pragma once

#include "protocol/frame_decoder.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The positioner's patterns: the movement frames received between a pattern
// start and a pattern stop, each with its time from the start, replayed in a
// loop by run pattern until the station moves the head itself. Times are
// milliseconds of a wrapping 32-bit tick count.
class TPatternStore {
public:
    // A frame flood (a held joystick repeats every 250 ms) must not grow a
    // recording without bound; later frames are not recorded.
    static constexpr size_t kMaxSteps = 4096;

    enum class TRunResult : uint8_t { Started, NotStored, Empty, Recording };

    // A step of the running pattern that falls due, or the loop starting over.
    struct TDue {
        uint32_t Tick = 0;
        const TFrameAnalysis* Step = nullptr; // null: the pattern starts over
    };

    // Starts recording pattern `number`, dropping an unfinished recording
    // and ending a running pattern.
    void StartRecording(uint8_t number, uint32_t nowTick);
    // Keeps a movement frame while recording.
    void Record(const TFrameAnalysis& analysis, uint32_t nowTick);
    // Stores the recording under its number; nullopt when none was running.
    std::optional<uint8_t> StopRecording(uint32_t nowTick);

    TRunResult Run(uint8_t number, uint32_t nowTick);
    void StopRunning() { Running.reset(); }

    // The next step of the running pattern due after `lastTick` and no later
    // than `nowTick`; Take() moves past it.
    [[nodiscard]] std::optional<TDue> NextDue(uint32_t lastTick, uint32_t nowTick) const;
    void Take();

    [[nodiscard]] std::vector<uint8_t> StoredNumbers() const;
    // The steps of a stored pattern; 0 for one never stored.
    [[nodiscard]] size_t StepCount(uint8_t number) const;
    [[nodiscard]] std::optional<uint8_t> RecordingNumber() const;
    [[nodiscard]] std::optional<uint8_t> RunningNumber() const;

private:
    struct TStep {
        uint32_t OffsetMs = 0;
        TFrameAnalysis Analysis;
    };
    struct TPattern {
        std::vector<TStep> Steps;
        uint32_t DurationMs = 0;
    };
    struct TRecording {
        uint8_t Number = 0;
        uint32_t StartTick = 0;
        TPattern Pattern;
    };
    struct TPlayback {
        uint8_t Number = 0;
        uint32_t LoopStartTick = 0;
        size_t Next = 0; // Steps.size(): the loop ends next
    };

    std::map<uint8_t, TPattern> Stored;
    std::optional<TRecording> Recording;
    std::optional<TPlayback> Running;
};
