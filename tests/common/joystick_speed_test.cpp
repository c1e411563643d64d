// The speed scale every proportional input shares: the joystick pane's
// knob and the gamepad's sticks.

#include <gtest/gtest.h>

#include <tuple>

#include "common/joystick_speed.h"

namespace {

TEST(JoystickAxis, DeadZoneScaleAndFullReach)
{
    const std::tuple<int, int, int> cases[] = {
        // delta, knob displacement, speed
        {0, 0, 0},     {6, 0, 0},     {-6, 0, 0},     {7, 7, 0},       {8, 8, 1},         {-8, -8, -1},
        {80, 80, 63},  {-80, -80, -63}, {81, 81, 255}, {-81, -81, -255}, {500, 81, 255}, {-500, -81, -255},
        {40, 40, 29},
    };
    for (const auto& [delta, displacement, speed] : cases) {
        const TJoystickAxis axis = JoystickAxis(delta);
        EXPECT_EQ(axis.Displacement, displacement) << delta;
        EXPECT_EQ(axis.Speed, speed) << delta;
    }
}

} // namespace
