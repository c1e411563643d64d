#pragma once

#include <optional>

#include "gamepad/gamepad_bindings.h"
#include "gamepad/gamepad_snapshot.h"

// Rebinding by example: the control the operator pressed or moved since
// `rest` was taken. A button or hat direction newly held wins over an axis;
// an axis counts once it has moved more than half its travel from where it
// rested and stands beyond half its travel, in the direction of the
// movement. Nothing while no control went that far.
[[nodiscard]] std::optional<TGamepadControl> DetectControl(const TGamepadSnapshot& rest, const TGamepadSnapshot& now,
                                                           bool axesOnly);
