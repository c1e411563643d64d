#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one controller shows at one moment, free of any input library: the
// reader fills it, the mapping and the live view read it.

// A game controller has the standard layout of SDL's controller database
// (its axes and buttons in the orders below); a plain joystick has numbered
// axes, buttons and hats.
enum class TGamepadKind : uint8_t { Controller, Joystick };

constexpr int kGamepadKindCount = 2;

// A game controller's axes and buttons, in the order of SDL's controller
// layout; the reader checks that the orders agree.
enum TControllerAxis : uint8_t {
    caLeftX,
    caLeftY,
    caRightX,
    caRightY,
    caLeftTrigger,
    caRightTrigger,
    kControllerAxisCount
};

enum TControllerButton : uint8_t {
    cbA,
    cbB,
    cbX,
    cbY,
    cbBack,
    cbGuide,
    cbStart,
    cbLeftStick,
    cbRightStick,
    cbLeftShoulder,
    cbRightShoulder,
    cbDPadUp,
    cbDPadDown,
    cbDPadLeft,
    cbDPadRight,
    cbMisc1,
    cbPaddle1,
    cbPaddle2,
    cbPaddle3,
    cbPaddle4,
    cbTouchpad,
    kControllerButtonCount
};

// A hat's directions as bits, as joysticks report them.
enum THatDirection : uint8_t { hatUp = 1, hatRight = 2, hatDown = 4, hatLeft = 8 };

constexpr int kAxisMax = 32767;

struct TGamepadSnapshot {
    TGamepadKind Kind = TGamepadKind::Controller;
    // -32768..32767; a stick's right and down are positive, a trigger at
    // rest is 0.
    std::vector<int16_t> Axes;
    std::vector<uint8_t> Buttons; // 1 while held
    std::vector<uint8_t> Hats;    // THatDirection bits

    bool operator==(const TGamepadSnapshot&) const = default;
};

// One controller that is plugged in.
struct TGamepadDevice {
    int32_t InstanceId = -1; // stays the same while the device stays plugged in
    std::string Name;
    TGamepadKind Kind = TGamepadKind::Controller;

    bool operator==(const TGamepadDevice&) const = default;
};
