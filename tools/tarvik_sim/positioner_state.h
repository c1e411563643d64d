#pragma once

#include "pattern_store.h"
#include "protocol/frame_decoder.h"
#include "protocol/frame_description.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Where the simulated positioner points and what it is doing. Pan runs from 0
// up to (not including) 360 degrees, right is positive; tilt from -90 to +90,
// up is positive. Zoom (0 wide, 100 tele), focus (0 near, 100 far) and iris
// (0 closed, 100 open) are percentages of their travel.
struct TPositionerState {
    double Pan = 0.0;
    double Tilt = 0.0;
    double Zoom = 0.0;
    double Focus = 50.0;
    double Iris = 50.0;
    int PanSpeed = 0;   // degrees per second, positive right
    int TiltSpeed = 0;  // degrees per second, positive up
    int ZoomMotion = 0; // -1, 0 or +1 along the travel
    int FocusMotion = 0;
    int IrisMotion = 0;
    std::vector<uint8_t> Presets; // stored preset numbers, ascending
    std::vector<uint8_t> Auxiliaries; // auxiliaries set, ascending
    std::vector<uint8_t> Patterns;    // stored pattern numbers, ascending
    std::optional<uint8_t> RecordingPattern;
    std::optional<uint8_t> RunningPattern;

    [[nodiscard]] bool Moving() const
    {
        return PanSpeed != 0 || TiltSpeed != 0 || ZoomMotion != 0 || FocusMotion != 0 || IrisMotion != 0;
    }
};

// What a preset command did. Go to 33 and 34 are flip and zero pan, whether
// or not such a preset is stored, as on most domes.
enum class TPresetOutcome : uint8_t { None, Stored, Replaced, Cleared, Recalled, NotStored, Flipped, ZeroPan };

// What an extended command (other than the presets) did.
enum class TExtendedOutcome : uint8_t {
    None,
    Done,
    NotSimulated,      // a command the simulated head has nothing for
    OutOfRange,        // a position beyond 359.99 degrees: ignored
    Recording,         // pattern start
    PatternStored,     // pattern stop
    NotRecording,      // pattern stop without a start
    Running,           // run pattern
    NotStored,         // run pattern of a pattern never recorded
    Empty,             // run pattern of a pattern without movement
    NotWhileRecording, // run pattern during a recording
};

// Positions on the line: 16 bits, pan in hundredths of a degree (0 to
// 35999), tilt in hundredths of a degree below the horizon modulo 360 (0
// level, 9000 straight down, 35000 ten degrees up), zoom as a fraction of
// 65535 of the travel.
[[nodiscard]] uint16_t PanToLine(double pan);
[[nodiscard]] uint16_t TiltToLine(double tilt);
[[nodiscard]] uint16_t ZoomToLine(double zoom);
[[nodiscard]] double TiltFromLine(uint16_t value);

// The motion model. Speeds: one degree per second per speed step, so the
// Pelco speed bytes 0x00..0x3F give 0..63 degrees per second, and 0x40
// (turbo) and above count as 63, as the decoder clamps them. The lens runs
// at kLensPercentPerSecond while its command lasts. Each movement frame
// replaces the whole motion, as a real head treats it: a zoom-only frame stops
// pan and tilt. Go to preset moves to the stored position at once and stops
// everything; travel time is not modelled, for set positions neither. Set
// zero position makes the present pan 0 and keeps the presets where they
// point. A running pattern ends when the station moves the head itself.
class TPositioner {
public:
    static constexpr double kLensPercentPerSecond = 20.0;
    static constexpr double kTiltLimit = 90.0;

    explicit TPositioner(uint32_t nowMs) : LastTick(nowMs) {}

    // Moves everything to where it is at `nowMs` (milliseconds of a wrapping
    // 32-bit tick count), then applies a valid frame's command.
    TPresetOutcome Apply(const TFrameAnalysis& analysis, uint32_t nowMs);
    // The same for an extended command other than the presets, which Apply
    // takes. Queries change nothing: the caller answers them from State().
    TExtendedOutcome ApplyExtended(const TFrameDescription& description, uint32_t nowMs);
    // Moves everything, a running pattern's steps included, to `nowMs`.
    void Advance(uint32_t nowMs);

    [[nodiscard]] TPositionerState State() const;

private:
    struct TPosition {
        double Pan = 0.0;
        double Tilt = 0.0;
        double Zoom = 0.0;
        double Focus = 0.0;
        double Iris = 0.0;
    };

    void Move(uint32_t tick);
    void ApplyMotion(const TFrameAnalysis& analysis);
    void StopAll();
    // The head is sent somewhere by the station: manual motion and a running
    // pattern end.
    void TakeOver();
    TPresetOutcome ApplyPreset(const TFrameAnalysis& analysis);
    TExtendedOutcome ApplyPosition(TCommandKind kind, uint16_t value);
    TExtendedOutcome ApplyPattern(TCommandKind kind, uint8_t number);
    void SetZeroPan();

    TPositionerState Current;
    std::map<uint8_t, TPosition> StoredPresets;
    std::set<uint8_t> Auxiliaries;
    TPatternStore Patterns;
    uint32_t LastTick;
};
