#pragma once

#include <cstdint>

#include "common/joystick_speed.h"

// The arithmetic behind the joystick pane, the analyzer's marker and the
// fading panels, kept apart from the widgets so it can be checked by table.

// A colour as 0x00BBGGRR: red in the low byte, as the settings and the
// panels' colours are compared.
using TColorValue = uint32_t;

// Mixes A and B byte by byte: weight 0 gives A, weight = total gives B.
// The weight is clamped to 0..total; a total of 0 or less gives A.
[[nodiscard]] TColorValue BlendColors(TColorValue a, TColorValue b, int weight, int total);

// The knob's home, the left and top edge of the joystick pane's knob and
// of the analyzer's marker at rest.
constexpr int kJoystickHome = 83;

// The analyzer marker's left or top edge for a pan or tilt speed of -63..63.
[[nodiscard]] int MarkerPosition(int speed);
