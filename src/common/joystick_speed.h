#pragma once

// The joystick pane's speed scale, shared by every proportional input: a
// displacement of up to kJoystickReach on one axis becomes a pan or tilt
// speed of 0 inside the dead zone, 1..63 beyond it and 255 at full reach.

constexpr int kJoystickReach = 81;
constexpr int kJoystickDeadZone = 6;

struct TJoystickAxis {
    int Displacement; // where the knob stands from home, 0 inside the dead zone
    int Speed;        // -255..255: 0 inside the dead zone, 1..63 beyond it, 255 at full reach
};

// The knob's place and the speed sent for a pointer `delta` pixels from the
// press point on one axis.
[[nodiscard]] TJoystickAxis JoystickAxis(int delta);
