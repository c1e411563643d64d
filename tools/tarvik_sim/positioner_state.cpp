/*
 * Models the positioner head by integrating its present speeds over time, applying decoded
 * movement, preset, position and pattern commands, and converting positions to and from the 16-bit
 * line encoding. Each command entry point first calls Advance, which plays due pattern steps one
 * by one at their own ticks before moving on to the present. Movement frames stop a running
 * pattern and feed an open recording. Presets, set positions and flips take over the head,
 * stopping both motion and playback. State() copies the present values and lists the presets,
 * auxiliaries and patterns for callers.
 */
#include "positioner_state.h"

#include "protocol/extended_command.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFullTurn = 360.0;
constexpr double kLensMin = 0.0;
constexpr double kLensMax = 100.0;
// Half the 32-bit range: a larger gap can only mean a tick that went backwards.
constexpr uint32_t kMaxElapsedMs = 0x7FFFFFFF;
constexpr double kHundredths = 100.0;
constexpr long kLineFullTurn = 36000;

int Motion(bool increase, bool decrease)
{
    // Both bits at once cancel out: a head cannot drive a motor both ways.
    return (increase ? 1 : 0) - (decrease ? 1 : 0);
}

double MoveLens(double position, int motion, double seconds)
{
    // The lens stops at either end of its travel rather than wrapping, e.g. zoom 95 moving in for
    // 0.5 s at 20 percent a second ends at 100, not 105.
    return std::clamp(position + motion * TPositioner::kLensPercentPerSecond * seconds, kLensMin, kLensMax);
}

// Any angle into 0 up to (not including) 360.
double WrapPan(double pan)
{
    pan = std::fmod(pan, kFullTurn);
    if (pan < 0.0)
        pan += kFullTurn;
    // fmod of a tiny negative value plus a full turn may round up to 360 itself.
    return pan >= kFullTurn ? 0.0 : pan;
}

uint16_t HundredthsOfTurn(double degrees)
{
    // This rounds to hundredths, then folds the result into 0..35999, since % keeps the sign: -10
    // degrees gives -1000, plus 36000 is 35000; 359.996 rounds to 36000 and becomes 0.
    long value = std::lround(degrees * kHundredths) % kLineFullTurn;
    if (value < 0)
        value += kLineFullTurn;
    return static_cast<uint16_t>(value);
}

} // namespace

uint16_t PanToLine(double pan) { return HundredthsOfTurn(pan); }

// Tilt is negated, so tilt +10 becomes 35000 and tilt -90 becomes 9000.
uint16_t TiltToLine(double tilt) { return HundredthsOfTurn(-tilt); }

uint16_t ZoomToLine(double zoom)
{
    // This maps 0..100 percent linearly onto 0..kFullZoomPosition, rounded, so 50 gives half the
    // full position.
    return static_cast<uint16_t>(std::lround(std::clamp(zoom, kLensMin, kLensMax) / kLensMax * kFullZoomPosition));
}

double TiltFromLine(uint16_t value)
{
    const double angle = value / kHundredths;
    // Angles up to 180 read as below the horizon and larger ones as above it: 35000 gives 350, so
    // -10, so tilt +10; 9000 gives tilt -90. Anything beyond 90 either way is clamped.
    const double below = angle <= kFullTurn / 2 ? angle : angle - kFullTurn;
    return std::clamp(-below, -TPositioner::kTiltLimit, TPositioner::kTiltLimit);
}

void TPositioner::Advance(uint32_t nowMs)
{
    const uint32_t elapsedMs = nowMs - LastTick;
    // A tick older than the last one (a caller's stale reading) must not
    // read as seven weeks of motion.
    if (elapsedMs == 0 || elapsedMs > kMaxElapsedMs)
        return;
    // Each step of a running pattern is applied at its own time, so the path
    // does not depend on how often anyone looks.
    while (const auto due = Patterns.NextDue(LastTick, nowMs)) {
        // The head moves up to the step's own tick first, so the previous motion lasts exactly its
        // span and the step takes effect at its recorded offset.
        Move(due->Tick);
        if (due->Step)
            ApplyMotion(*due->Step);
        else
            StopAll(); // the loop starts over from where it ended
        // Take must follow, or NextDue would return the same step again and the loop would never
        // end.
        Patterns.Take();
    }
    // The time left after the last due step runs at the motion that step set.
    Move(nowMs);
}

void TPositioner::Move(uint32_t tick)
{
    const uint32_t elapsedMs = tick - LastTick;
    // LastTick moves here rather than in Advance, so each partial move in the pattern loop starts
    // where the previous one stopped.
    LastTick = tick;
    const double seconds = elapsedMs / 1000.0;
    // Pan wraps while tilt stops at its limits: pan 350 at 20 degrees a second for 1 s gives 10.
    Current.Pan = WrapPan(Current.Pan + Current.PanSpeed * seconds);
    Current.Tilt = std::clamp(Current.Tilt + Current.TiltSpeed * seconds, -kTiltLimit, kTiltLimit);
    Current.Zoom = MoveLens(Current.Zoom, Current.ZoomMotion, seconds);
    Current.Focus = MoveLens(Current.Focus, Current.FocusMotion, seconds);
    Current.Iris = MoveLens(Current.Iris, Current.IrisMotion, seconds);
}

TPresetOutcome TPositioner::Apply(const TFrameAnalysis& analysis, uint32_t nowMs)
{
    // Advance runs before the validity check, so even a rejected frame brings the motion up to
    // date.
    Advance(nowMs);
    if (!analysis.Valid || !analysis.Recognised)
        return TPresetOutcome::None;
    if (analysis.PresetAction != TPresetAction::None)
        return ApplyPreset(analysis);
    // A movement frame ends playback and is kept by an open recording at LastTick, which Advance
    // has just brought to nowMs unless the tick was stale. Only then does it become the new
    // motion.
    Patterns.StopRunning();
    Patterns.Record(analysis, LastTick);
    ApplyMotion(analysis);
    return TPresetOutcome::None;
}

void TPositioner::ApplyMotion(const TFrameAnalysis& analysis)
{
    if (analysis.Stop) {
        StopAll();
        return;
    }
    // The decoder's vector is negative for left and for up.
    Current.PanSpeed = analysis.Pan;
    Current.TiltSpeed = -analysis.Tilt;
    Current.ZoomMotion = Motion(analysis.ZoomIn, analysis.ZoomOut);
    Current.FocusMotion = Motion(analysis.FocusFar, analysis.FocusNear);
    Current.IrisMotion = Motion(analysis.IrisOpen, analysis.IrisClose);
}

TExtendedOutcome TPositioner::ApplyExtended(const TFrameDescription& d, uint32_t nowMs)
{
    Advance(nowMs);
    if (!d.Valid())
        return TExtendedOutcome::None;
    // Data1 is the high byte and Data2 the low one, e.g. 0x8C and 0xA0 give 36000.
    const uint16_t word = static_cast<uint16_t>(d.Data1 * 256 + d.Data2);
    switch (d.Kind) {
    case TCommandKind::AuxiliarySet:
        // The auxiliary number is Data2 alone. The set holds each number once, so a repeated set
        // or clear changes nothing more.
        Auxiliaries.insert(d.Data2);
        return TExtendedOutcome::Done;
    case TCommandKind::AuxiliaryClear:
        Auxiliaries.erase(d.Data2);
        return TExtendedOutcome::Done;
    case TCommandKind::SetZeroPosition:
        SetZeroPan();
        return TExtendedOutcome::Done;
    case TCommandKind::SetPanPosition:
    case TCommandKind::SetTiltPosition:
    case TCommandKind::SetZoomPosition: return ApplyPosition(d.Kind, word);
    case TCommandKind::PatternStart:
    case TCommandKind::PatternStop:
    case TCommandKind::PatternRun: return ApplyPattern(d.Kind, d.Data2);
    case TCommandKind::QueryPanPosition:
    case TCommandKind::QueryTiltPosition:
    case TCommandKind::QueryZoomPosition: return TExtendedOutcome::Done;
    default: return TExtendedOutcome::NotSimulated;
    }
}

TExtendedOutcome TPositioner::ApplyPosition(TCommandKind kind, uint16_t value)
{
    // Pan and tilt share the kMaxPanPosition bound, while zoom takes any 16-bit value.
    if (kind != TCommandKind::SetZoomPosition && value > kMaxPanPosition)
        return TExtendedOutcome::OutOfRange;
    // The jump is instant, so manual motion and a running pattern end first.
    TakeOver();
    if (kind == TCommandKind::SetPanPosition)
        Current.Pan = value / kHundredths;
    else if (kind == TCommandKind::SetTiltPosition)
        Current.Tilt = TiltFromLine(value);
    else
        Current.Zoom = value * kLensMax / kFullZoomPosition;
    return TExtendedOutcome::Done;
}

TExtendedOutcome TPositioner::ApplyPattern(TCommandKind kind, uint8_t number)
{
    if (kind == TCommandKind::PatternStart) {
        // LastTick is current here because ApplyExtended called Advance first.
        Patterns.StartRecording(number, LastTick);
        return TExtendedOutcome::Recording;
    }
    if (kind == TCommandKind::PatternStop)
        return Patterns.StopRecording(LastTick) ? TExtendedOutcome::PatternStored : TExtendedOutcome::NotRecording;
    switch (Patterns.Run(number, LastTick)) {
    case TPatternStore::TRunResult::Started:
        // The pattern replays its own motion from a standing start.
        StopAll();
        return TExtendedOutcome::Running;
    case TPatternStore::TRunResult::NotStored: return TExtendedOutcome::NotStored;
    case TPatternStore::TRunResult::Empty: return TExtendedOutcome::Empty;
    case TPatternStore::TRunResult::Recording: return TExtendedOutcome::NotWhileRecording;
    }
    return TExtendedOutcome::None;
}

void TPositioner::SetZeroPan()
{
    // Presets shift by the old pan so each still points at the same place: zeroing at pan 30 moves
    // a preset at 10 to 340.
    const double offset = Current.Pan;
    Current.Pan = 0.0;
    for (auto& entry : StoredPresets)
        entry.second.Pan = WrapPan(entry.second.Pan - offset);
}

TPresetOutcome TPositioner::ApplyPreset(const TFrameAnalysis& analysis)
{
    const uint8_t number = analysis.PresetNumber;
    switch (analysis.PresetAction) {
    case TPresetAction::Set: {
        const bool existed = StoredPresets.contains(number);
        // This stores the whole present position, lens included.
        StoredPresets[number] = {Current.Pan, Current.Tilt, Current.Zoom, Current.Focus, Current.Iris};
        return existed ? TPresetOutcome::Replaced : TPresetOutcome::Stored;
    }
    case TPresetAction::Clear:
        return StoredPresets.erase(number) > 0 ? TPresetOutcome::Cleared : TPresetOutcome::NotStored;
    case TPresetAction::Goto: {
        // Flip and zero pan are checked before the stored presets, so a preset stored under either
        // number is never recalled.
        if (number == kFlipPreset) {
            TakeOver();
            // Pan 300 flips to 120.
            Current.Pan = WrapPan(Current.Pan + kFullTurn / 2);
            return TPresetOutcome::Flipped;
        }
        if (number == kZeroPanPreset) {
            TakeOver();
            Current.Pan = 0.0;
            return TPresetOutcome::ZeroPan;
        }
        const auto found = StoredPresets.find(number);
        if (found == StoredPresets.end())
            return TPresetOutcome::NotStored;
        TakeOver();
        Current.Pan = found->second.Pan;
        Current.Tilt = found->second.Tilt;
        Current.Zoom = found->second.Zoom;
        Current.Focus = found->second.Focus;
        Current.Iris = found->second.Iris;
        return TPresetOutcome::Recalled;
    }
    case TPresetAction::None:
        break;
    }
    return TPresetOutcome::None;
}

void TPositioner::StopAll()
{
    Current.PanSpeed = 0;
    Current.TiltSpeed = 0;
    Current.ZoomMotion = 0;
    Current.FocusMotion = 0;
    Current.IrisMotion = 0;
}

void TPositioner::TakeOver()
{
    Patterns.StopRunning();
    StopAll();
}

TPositionerState TPositioner::State() const
{
    TPositionerState state = Current;
    state.Presets.clear();
    // The lists are rebuilt from the map and the set, which iterate in ascending order.
    for (const auto& entry : StoredPresets)
        state.Presets.push_back(entry.first);
    state.Auxiliaries.assign(Auxiliaries.begin(), Auxiliaries.end());
    state.Patterns = Patterns.StoredNumbers();
    state.RecordingPattern = Patterns.RecordingNumber();
    state.RunningPattern = Patterns.RunningNumber();
    return state;
}
