// Rebinding by example: which control the operator pressed or moved.

#include <gtest/gtest.h>

#include "gamepad/gamepad_capture.h"

namespace {

TGamepadSnapshot Joystick(std::vector<int16_t> axes, std::vector<uint8_t> buttons, std::vector<uint8_t> hats)
{
    TGamepadSnapshot snapshot;
    snapshot.Kind = TGamepadKind::Joystick;
    snapshot.Axes = std::move(axes);
    snapshot.Buttons = std::move(buttons);
    snapshot.Hats = std::move(hats);
    return snapshot;
}

std::string Found(const std::optional<TGamepadControl>& control)
{
    return control ? ControlText(TGamepadKind::Joystick, *control) : "nothing";
}

TEST(DetectControl, TheControlPressedOrMovedSinceTheRest)
{
    const TGamepadSnapshot rest = Joystick({0, 0, -32768}, {0, 1, 0}, {0});
    struct TCase {
        TGamepadSnapshot Now;
        bool AxesOnly;
        const char* Expected;
    };
    const TCase cases[] = {
        {rest, false, "nothing"},
        {Joystick({0, 0, -32768}, {0, 1, 1}, {0}), false, "Button3"},
        // Held already when the rest was taken: not the one meant.
        {Joystick({0, 0, -32768}, {0, 1, 0}, {0}), false, "nothing"},
        {Joystick({0, 0, -32768}, {0, 1, 0}, {hatLeft}), false, "Hat0Left"},
        {Joystick({-16384, 0, -32768}, {0, 1, 0}, {0}), false, "Axis0-"},
        {Joystick({-16383, 0, -32768}, {0, 1, 0}, {0}), false, "nothing"},
        {Joystick({0, 20000, -32768}, {0, 1, 0}, {0}), false, "Axis1+"},
        // The furthest moved of two axes.
        {Joystick({-20000, 30000, -32768}, {0, 1, 0}, {0}), false, "Axis1+"},
        // A throttle resting at one end counts only once past the middle.
        {Joystick({0, 0, 0}, {0, 1, 0}, {0}), false, "nothing"},
        {Joystick({0, 0, 16384}, {0, 1, 0}, {0}), false, "Axis2+"},
        // A button wins over an axis, unless only axes will do.
        {Joystick({30000, 0, -32768}, {1, 1, 0}, {0}), false, "Button1"},
        {Joystick({30000, 0, -32768}, {1, 1, 0}, {hatUp}), true, "Axis0+"},
        {Joystick({0, 0, -32768}, {1, 1, 0}, {hatUp}), true, "nothing"},
        // A device with more controls than the rest knew of.
        {Joystick({0, 0, -32768, 32767}, {0, 1, 0}, {0}), false, "Axis3+"},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(Found(DetectControl(rest, test.Now, test.AxesOnly)), test.Expected) << test.Expected;
}

TEST(DetectControl, AControllersTriggerAndStick)
{
    TGamepadSnapshot rest;
    rest.Axes.assign(kControllerAxisCount, 0);
    rest.Buttons.assign(kControllerButtonCount, 0);
    TGamepadSnapshot now = rest;
    now.Axes[caLeftTrigger] = 32767;
    const std::optional<TGamepadControl> trigger = DetectControl(rest, now, false);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(ControlText(TGamepadKind::Controller, *trigger), "LeftTrigger+");
    now = rest;
    now.Axes[caRightY] = -32768;
    const std::optional<TGamepadControl> up = DetectControl(rest, now, true);
    ASSERT_TRUE(up);
    EXPECT_EQ(ControlText(TGamepadKind::Controller, *up), "RightY-");
}

} // namespace
