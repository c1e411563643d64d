/*
 * Converts successive controller snapshots into lists of TGamepadCommand. Update runs
 * UpdateButtons first, for discrete and held actions with press and release levels on axes, then
 * UpdateStick, for the proportional pan and tilt sent at most once per kPanTiltIntervalMs. The
 * state they share is Pressed from the previous update, the Suppressed flags and StickSuppressed
 * for what was held at Prime, the HeldMovements stack whose last entry runs, and SentPan, SentTilt
 * and StickResend for the stick. Prime is meant for a device just opened and after new bindings;
 * Release clears every field.
 */
#include "gamepad/gamepad_mapper.h"

#include <algorithm>
#include <cstdlib>

#include "common/joystick_speed.h"

namespace {

// The value of one control as a press of 0..32768 in its direction.
int DirectedValue(const TGamepadSnapshot& snapshot, const TGamepadControl& control)
{
    // A non-axis control, or an index beyond the snapshot's axes, reads as 0; multiplying by
    // Direction makes -1 reverse the axis.
    if (control.Kind != TControlKind::Axis || control.Index < 0 ||
        static_cast<size_t>(control.Index) >= snapshot.Axes.size())
        return 0;
    return snapshot.Axes[static_cast<size_t>(control.Index)] * control.Direction;
}

bool ButtonOrHatHeld(const TGamepadSnapshot& snapshot, const TGamepadControl& control)
{
    if (control.Index < 0)
        return false;
    const auto index = static_cast<size_t>(control.Index);
    if (control.Kind == TControlKind::Button)
        return index < snapshot.Buttons.size() && snapshot.Buttons[index] != 0;
    if (control.Kind == TControlKind::Hat)
        return index < snapshot.Hats.size() && (snapshot.Hats[index] & control.Direction) != 0;
    return false;
}

// Only Kind is set; the other fields keep their defaults, which matters because operator==
// compares them all.
TGamepadCommand Command(TGamepadCommand::TKind kind)
{
    TGamepadCommand command;
    command.Kind = kind;
    return command;
}

} // namespace

int StickDisplacement(int value)
{
    // Rounded, so a stick that stops a hair short of its end still reaches
    // the full 81 and the speed of 255.
    const int magnitude = (std::abs(value) * kJoystickReach + kAxisMax / 2) / kAxisMax;
    // Half of kAxisMax is added before the integer divide so the scaling rounds to nearest;
    // std::min caps a magnitude beyond kAxisMax at kJoystickReach, and the sign is put back
    // afterwards so both directions scale alike.
    const int displacement = std::min(magnitude, kJoystickReach);
    return value < 0 ? -displacement : displacement;
}

int StickSpeed(int value)
{
    // The displacement goes through JoystickAxis, so the stick gets whatever speed, dead zone
    // included, that function gives the same knob displacement.
    return JoystickAxis(StickDisplacement(value)).Speed;
}

void TGamepadMapper::Prime(const TGamepadSnapshot& snapshot)
{
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        const TGamepadAction action = ActionAt(i);
        // Proportional actions never count as pressed here; the stick path handles them through
        // StickSuppressed instead.
        Pressed[i] = ActionInfo(action).Role != TActionRole::Proportional && ActionPressed(action, snapshot, false);
        Suppressed[i] = Pressed[i];
    }
    HeldMovements.clear();
    SentPan = 0;
    SentTilt = 0;
    StickSuppressed = ProportionalSpeed(TGamepadAction::Pan, snapshot) != 0 ||
                      ProportionalSpeed(TGamepadAction::Tilt, snapshot) != 0;
    StickResend = false;
    // With no last tick, the first stick command after priming goes at once.
    LastPanTiltTick.reset();
}

std::vector<TGamepadCommand> TGamepadMapper::Update(const TGamepadSnapshot& snapshot, uint32_t nowMs)
{
    std::vector<TGamepadCommand> commands;
    // Buttons first: a Stop press clears StickResend and a held release sets it, and UpdateStick
    // sees either in the same call.
    UpdateButtons(snapshot, commands);
    UpdateStick(snapshot, nowMs, commands);
    return commands;
}

std::vector<TGamepadCommand> TGamepadMapper::Release()
{
    std::vector<TGamepadCommand> commands;
    // At most one stop goes out: Release while any held movement is listed, otherwise StickPanTilt
    // when the stick last sent a nonzero speed, and nothing when idle.
    if (!HeldMovements.empty())
        commands.push_back(Command(TGamepadCommand::TKind::Release));
    else if (SentPan != 0 || SentTilt != 0)
        commands.push_back(Command(TGamepadCommand::TKind::StopPanTilt));
    Pressed.fill(false);
    Suppressed.fill(false);
    HeldMovements.clear();
    SentPan = 0;
    SentTilt = 0;
    StickSuppressed = false;
    StickResend = false;
    LastPanTiltTick.reset();
    return commands;
}

bool TGamepadMapper::Moving() const
{
    return !HeldMovements.empty() || SentPan != 0 || SentTilt != 0;
}

bool TGamepadMapper::ActionPressed(TGamepadAction action, const TGamepadSnapshot& snapshot, bool wasPressed) const
{
    // An axis already pressed stays pressed down to the lower level: pressed at 20000, still held
    // at 10000, let go at 8000. Buttons and hats ignore the level.
    const int level = wasPressed ? kAxisReleaseLevel : kAxisPressLevel;
    const std::vector<TGamepadControl>& controls = Bindings[IndexOf(action)];
    return std::any_of(controls.begin(), controls.end(), [&](const TGamepadControl& control) {
        return control.Kind == TControlKind::Axis ? DirectedValue(snapshot, control) >= level
                                                  : ButtonOrHatHeld(snapshot, control);
    });
}

int TGamepadMapper::ProportionalSpeed(TGamepadAction action, const TGamepadSnapshot& snapshot) const
{
    // Of several axes bound to one action, the one deflected furthest leads.
    int value = 0;
    for (const TGamepadControl& control : Bindings[IndexOf(action)]) {
        const int directed = DirectedValue(snapshot, control);
        // Strictly greater, so on a tie the earlier binding leads; the leader keeps its sign, so
        // -20000 beats 15000.
        if (std::abs(directed) > std::abs(value))
            value = directed;
    }
    return StickSpeed(value);
}

void TGamepadMapper::UpdateButtons(const TGamepadSnapshot& snapshot, std::vector<TGamepadCommand>& commands)
{
    std::array<bool, kGamepadActionCount> now{};
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        const TGamepadAction action = ActionAt(i);
        now[i] = ActionInfo(action).Role != TActionRole::Proportional && ActionPressed(action, snapshot, Pressed[i]);
    }
    // Copied before Pressed is overwritten, since both loops compare the previous state with the
    // new one.
    const std::array<bool, kGamepadActionCount> before = Pressed;
    Pressed = now;

    // A modifier counts while it is held, even one held since the start.
    TPresetChoice choice = TPresetChoice::AsButtons;
    // When both modifiers are held, Set wins.
    if (now[IndexOf(TGamepadAction::SetPreset)])
        choice = TPresetChoice::Set;
    else if (now[IndexOf(TGamepadAction::ClearPreset)])
        choice = TPresetChoice::Clear;

    // Releases before presses, so a movement let go and another taken up
    // in the same moment end with the new one running.
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        if (Suppressed[i]) {
            // A suppressed action is skipped in both loops until an update finds it let go; its
            // next press then acts.
            Suppressed[i] = now[i];
            continue;
        }
        if (!before[i] || now[i] || ActionInfo(ActionAt(i)).Role != TActionRole::Held)
            continue;
        const auto held = std::find(HeldMovements.begin(), HeldMovements.end(), ActionAt(i));
        if (held == HeldMovements.end())
            continue;
        // A movement that another one replaced has already stopped.
        const bool running = held + 1 == HeldMovements.end();
        HeldMovements.erase(held);
        if (!running)
            continue;
        commands.push_back(Command(TGamepadCommand::TKind::Release));
        if (!HeldMovements.empty())
            ResumeHeld(commands);
        else if (SentPan != 0 || SentTilt != 0)
            StickResend = true;
    }

    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        if (Suppressed[i] || before[i] || !now[i])
            continue;
        const TGamepadAction action = ActionAt(i);
        const TGamepadActionInfo& info = ActionInfo(action);
        TGamepadCommand command;
        switch (info.Role) {
        case TActionRole::Held:
            HeldMovements.push_back(action);
            command.Kind = TGamepadCommand::TKind::Hold;
            command.Action = action;
            break;
        case TActionRole::Stop:
            // Everything stops; the stick starts again when it is moved.
            HeldMovements.clear();
            // SentPan and SentTilt are kept, so a stick still at the same speed sends nothing
            // until its speed changes, and centring it still sends StopPanTilt.
            StickResend = false;
            command.Kind = TGamepadCommand::TKind::Stop;
            break;
        case TActionRole::Preset:
            command.Kind = TGamepadCommand::TKind::Preset;
            command.Number = info.Number;
            // The same choice applies to every preset pressed in this update.
            command.Choice = choice;
            break;
        case TActionRole::CustomCommand:
            command.Kind = TGamepadCommand::TKind::CustomCommand;
            command.Number = info.Number;
            break;
        case TActionRole::Proportional:
        // A modifier acts only through `choice`, and the stick is handled in UpdateStick; neither
        // pushes a command here.
        case TActionRole::Modifier: continue;
        }
        commands.push_back(command);
    }
}

void TGamepadMapper::UpdateStick(const TGamepadSnapshot& snapshot, uint32_t nowMs,
                                 std::vector<TGamepadCommand>& commands)
{
    const int pan = ProportionalSpeed(TGamepadAction::Pan, snapshot);
    const int tilt = ProportionalSpeed(TGamepadAction::Tilt, snapshot);
    const bool centred = pan == 0 && tilt == 0;
    if (StickSuppressed) {
        // StickSuppressed clears on the first centred reading, so a stick deflected at Prime
        // starts acting from the update after it returns.
        StickSuppressed = !centred;
        return;
    }

    if (centred) {
        // The stop goes at once, whatever the spacing.
        if (SentPan == 0 && SentTilt == 0)
            return;
        commands.push_back(Command(TGamepadCommand::TKind::StopPanTilt));
        SentPan = 0;
        SentTilt = 0;
        StickResend = false;
        // Recording the stop's tick makes the next pan or tilt wait the full spacing after it.
        LastPanTiltTick = nowMs;
        // The stop ended a held movement too; it goes on while held.
        ResumeHeld(commands);
        return;
    }

    if (pan == SentPan && tilt == SentTilt && !StickResend)
        return;
    // A change within the spacing waits, and the latest deflection goes
    // once the spacing has passed.
    if (LastPanTiltTick && nowMs - *LastPanTiltTick < kPanTiltIntervalMs)
        return;
    TGamepadCommand command = Command(TGamepadCommand::TKind::PanTilt);
    command.Pan = pan;
    command.Tilt = tilt;
    commands.push_back(command);
    SentPan = pan;
    SentTilt = tilt;
    StickResend = false;
    LastPanTiltTick = nowMs;
}

void TGamepadMapper::ResumeHeld(std::vector<TGamepadCommand>& commands) const
{
    // Sends Hold again for the running movement, the last on the list; nothing when the list is
    // empty.
    if (HeldMovements.empty())
        return;
    TGamepadCommand command = Command(TGamepadCommand::TKind::Hold);
    command.Action = HeldMovements.back();
    commands.push_back(command);
}
