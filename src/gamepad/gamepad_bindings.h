#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamepad/gamepad_snapshot.h"

// The station's actions a controller can be bound to, the controls they are
// bound to, and how a binding is written in the settings file and shown.

enum class TGamepadAction : uint8_t {
    Pan,
    Tilt,
    Up,
    Down,
    Left,
    Right,
    ZoomTele,
    ZoomWide,
    FocusNear,
    FocusFar,
    IrisOpen,
    IrisClose,
    Stop,
    Preset1,
    Preset2,
    Preset3,
    Preset4,
    Preset5,
    Preset6,
    Preset7,
    Preset8,
    SetPreset,
    ClearPreset,
    CustomCommand0,
    CustomCommand16 = CustomCommand0 + 16,
    Count
};

constexpr size_t kGamepadActionCount = static_cast<size_t>(TGamepadAction::Count);
constexpr int kGamepadPresetCount = 8;
constexpr int kGamepadCustomCommandCount = 17;

enum class TActionRole : uint8_t {
    Proportional, // a stick axis: pan or tilt at a speed that follows the deflection
    Held,         // a movement at the speed of EditSpeed while held, the stop on release
    Stop,
    Preset,
    Modifier,     // held with a preset: set or clear it instead of going to it
    CustomCommand
};

struct TGamepadActionInfo {
    std::string_view Key;     // after "GamepadBinding" in the settings file
    std::string_view Caption; // in the table of bindings
    TActionRole Role;
    int Number;               // the preset or custom command number; for Pan and Tilt the
                              // sign of the direction the operator is asked to push
};

[[nodiscard]] const TGamepadActionInfo& ActionInfo(TGamepadAction action);
[[nodiscard]] constexpr TGamepadAction ActionAt(size_t index) { return static_cast<TGamepadAction>(index); }
[[nodiscard]] constexpr size_t IndexOf(TGamepadAction action) { return static_cast<size_t>(action); }

enum class TControlKind : uint8_t { Button, Axis, Hat };

// A button, one direction of an axis, or one direction of a hat. For a
// proportional action the axis direction is the one that counts as right
// (pan) or down (tilt); -1 reverses the axis.
struct TGamepadControl {
    TControlKind Kind = TControlKind::Button;
    int Index = 0;     // 0-based, as the reader numbers them
    int Direction = 0; // axis: +1 or -1; hat: one THatDirection bit; button: 0

    bool operator==(const TGamepadControl&) const = default;
};

// Each action's controls, any of which triggers it; an empty list leaves the
// action unbound.
using TGamepadBindings = std::array<std::vector<TGamepadControl>, kGamepadActionCount>;

// Game controllers: left stick pan and tilt, right stick up/down or the
// triggers zoom, shoulders focus, d-pad left/right iris, A B X Y presets 1 to
// 4 (set with Back held), Start stop. Plain joysticks: axes 0 and 1 pan and
// tilt, axis 2 (the twist) zoom, buttons 1 to 8 presets 1 to 8.
[[nodiscard]] TGamepadBindings DefaultBindings(TGamepadKind kind);

// Settings text: controls joined by ","; game controller controls by name
// ("A", "LeftShoulder", "RightY-", "RightTrigger+"), joystick controls by
// number ("Button1" is the first button, "Axis0+", "Hat0Up").
[[nodiscard]] std::string ControlText(TGamepadKind kind, const TGamepadControl& control);
[[nodiscard]] std::optional<TGamepadControl> ParseControl(TGamepadKind kind, std::string_view text);
[[nodiscard]] std::string BindingText(TGamepadKind kind, const std::vector<TGamepadControl>& controls);
// Empty text is an unbound action; text naming no valid control, or a
// control that does not fit the action's role, gives nothing.
[[nodiscard]] std::optional<std::vector<TGamepadControl>> ParseBinding(TGamepadKind kind, TGamepadAction action,
                                                                       std::string_view text);

// Whether a control may drive the action: proportional actions take axes only.
[[nodiscard]] bool ControlFits(TGamepadAction action, const TGamepadControl& control);

// For the operator: "Right trigger", "Left stick up", "Button 3", "Axis 2, reversed".
[[nodiscard]] std::string ControlCaption(TGamepadKind kind, TGamepadAction action, const TGamepadControl& control);
// The action's controls joined by " or ", "-" when unbound.
[[nodiscard]] std::string BindingCaption(TGamepadKind kind, TGamepadAction action,
                                         const std::vector<TGamepadControl>& controls);

// Whether two controls overlap, so one physical movement would drive both:
// the same button, hat direction or axis direction, or any use of an axis
// that a proportional action takes whole.
[[nodiscard]] bool ControlsOverlap(const TGamepadControl& a, bool aWhole, const TGamepadControl& b, bool bWhole);

// Binds `control` alone to `action` and takes it from any other action it
// overlaps; returns the actions it was taken from.
std::vector<TGamepadAction> Rebind(TGamepadBindings& bindings, TGamepadAction action, const TGamepadControl& control);
