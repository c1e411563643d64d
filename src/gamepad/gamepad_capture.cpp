/*
 * Finds the one control the operator newly pressed or moved between a snapshot taken at rest and
 * the current one. Buttons and hat directions are searched first unless only axes are wanted;
 * failing those, the axis that travelled furthest past the press level wins.
 */
#include "gamepad/gamepad_capture.h"

#include <cstdlib>

#include "gamepad/gamepad_mapper.h"

namespace {

template <typename T>
T ValueAt(const std::vector<T>& values, size_t index)
{
    return index < values.size() ? values[index] : T{};
}

std::optional<TGamepadControl> NewButtonOrHat(const TGamepadSnapshot& rest, const TGamepadSnapshot& now)
{
    for (size_t i = 0; i < now.Buttons.size(); ++i) {
        if (now.Buttons[i] != 0 && ValueAt(rest.Buttons, i) == 0)
            return TGamepadControl{TControlKind::Button, static_cast<int>(i), 0};
    }
    for (size_t i = 0; i < now.Hats.size(); ++i) {
        // Only bits set now but not at rest count, so a hat leaned at rest is ignored; a new
        // diagonal yields its first direction in the order up, right, down, left.
        const int added = now.Hats[i] & ~ValueAt(rest.Hats, i);
        for (const int direction : {hatUp, hatRight, hatDown, hatLeft}) {
            if ((added & direction) != 0)
                return TGamepadControl{TControlKind::Hat, static_cast<int>(i), direction};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<TGamepadControl> DetectControl(const TGamepadSnapshot& rest, const TGamepadSnapshot& now, bool axesOnly)
{
    if (!axesOnly) {
        if (const std::optional<TGamepadControl> control = NewButtonOrHat(rest, now))
            return control;
    }
    std::optional<TGamepadControl> moved;
    int furthest = 0;
    for (size_t i = 0; i < now.Axes.size(); ++i) {
        const int value = now.Axes[i];
        const int travel = value - ValueAt(rest.Axes, i);
        const int direction = travel > 0 ? 1 : -1;
        // Example: rest 0, now 20000 travels 20000 and counts; rest -32000, now 0 travels 32000
        // but stands at 0, so an axis returning to centre never counts.
        if (std::abs(travel) < TGamepadMapper::kAxisPressLevel || value * direction < TGamepadMapper::kAxisPressLevel)
            continue;
        if (std::abs(travel) > furthest) {
            furthest = std::abs(travel);
            moved = TGamepadControl{TControlKind::Axis, static_cast<int>(i), direction};
        }
    }
    return moved;
}
