#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gamepad/gamepad_bindings.h"
#include "gamepad/gamepad_snapshot.h"

// Turns a controller's successive snapshots into the station's actions, as
// the operator's other inputs produce them: a proportional pan/tilt from the
// stick with the joystick pane's dead zone, scale and 100 ms spacing, held
// movements with their stops, presets, stops and custom commands.

enum class TPresetChoice : uint8_t {
    AsButtons, // as a click on the preset button: what the Goto/Set/Clear choice says
    Set,
    Clear
};

struct TGamepadCommand {
    enum class TKind : uint8_t {
        PanTilt,       // Pan and Tilt, -255..255, not both 0
        StopPanTilt,   // the stick is back in its dead zone: the joystick's stop
        Hold,          // Action starts its movement
        Release,       // the stop that ends a held movement
        Stop,          // the stop button's stop
        Preset,        // Number 1..8, Choice
        CustomCommand  // Number 0..16
    };
    TKind Kind = TKind::Stop;
    int Pan = 0;
    int Tilt = 0;
    TGamepadAction Action = TGamepadAction::Count;
    int Number = 0;
    TPresetChoice Choice = TPresetChoice::AsButtons;

    bool operator==(const TGamepadCommand&) const = default;
};

// An axis value (-32768..32767, already turned by the binding's direction)
// as a knob displacement of -81..81 pixels, and as the speed sent for it.
[[nodiscard]] int StickDisplacement(int value);
[[nodiscard]] int StickSpeed(int value);

class TGamepadMapper {
public:
    static constexpr uint32_t kPanTiltIntervalMs = 100;
    // An axis bound to a held action presses it beyond half its travel and
    // lets go below a quarter, so a stick held near the mark does not chatter.
    static constexpr int kAxisPressLevel = 16384;
    static constexpr int kAxisReleaseLevel = 8192;

    void SetBindings(const TGamepadBindings& bindings) { Bindings = bindings; }

    // Takes `snapshot` as the state to start from without acting on it:
    // whatever is held or deflected now acts only once it has been let go.
    // For a controller just opened and after a rebinding.
    void Prime(const TGamepadSnapshot& snapshot);

    // The commands for the change from the previous snapshot to this one;
    // `nowMs` is a tick count that may wrap.
    [[nodiscard]] std::vector<TGamepadCommand> Update(const TGamepadSnapshot& snapshot, uint32_t nowMs);

    // The controller went away or another takes its place: the stop when
    // anything it started still moves, and a clean state.
    [[nodiscard]] std::vector<TGamepadCommand> Release();

    // Whether a movement this controller started is still going.
    [[nodiscard]] bool Moving() const;

private:
    [[nodiscard]] bool ActionPressed(TGamepadAction action, const TGamepadSnapshot& snapshot, bool wasPressed) const;
    [[nodiscard]] int ProportionalSpeed(TGamepadAction action, const TGamepadSnapshot& snapshot) const;
    void UpdateButtons(const TGamepadSnapshot& snapshot, std::vector<TGamepadCommand>& commands);
    void UpdateStick(const TGamepadSnapshot& snapshot, uint32_t nowMs, std::vector<TGamepadCommand>& commands);
    void ResumeHeld(std::vector<TGamepadCommand>& commands) const;

    TGamepadBindings Bindings;
    std::array<bool, kGamepadActionCount> Pressed{};
    // Held at Prime: ignored until let go.
    std::array<bool, kGamepadActionCount> Suppressed{};
    // The held movements in the order they were pressed; the last one is
    // the one the positioner carries out.
    std::vector<TGamepadAction> HeldMovements;
    int SentPan = 0;
    int SentTilt = 0;
    bool StickSuppressed = false;
    // The stick's movement was replaced by a held one that has ended.
    bool StickResend = false;
    std::optional<uint32_t> LastPanTiltTick;
};
