// The mapping from snapshots to station actions, with made-up tick counts:
// the stick's dead zone, scale and spacing, held movements and their stops,
// presets with and without a modifier, and what a controller leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamepad/gamepad_mapper.h"

namespace {

using TKind = TGamepadCommand::TKind;

// A controller with every axis and button at zero, sized by the controller layout counts; the
// fixture starts from it, and tests re-prime with it to begin again from rest.
TGamepadSnapshot RestingController()
{
    TGamepadSnapshot snapshot;
    snapshot.Kind = TGamepadKind::Controller;
    snapshot.Axes.assign(kControllerAxisCount, 0);
    snapshot.Buttons.assign(kControllerButtonCount, 0);
    return snapshot;
}

// A joystick at rest with three axes, twelve buttons and one hat, so the default bindings leave
// buttons past the eighth with nothing to do.
TGamepadSnapshot RestingJoystick()
{
    TGamepadSnapshot snapshot;
    snapshot.Kind = TGamepadKind::Joystick;
    snapshot.Axes.assign(3, 0);
    snapshot.Buttons.assign(12, 0);
    snapshot.Hats.assign(1, 0);
    return snapshot;
}

// Commands as short text, so a whole sequence reads in one expectation.
std::string Text(const std::vector<TGamepadCommand>& commands)
{
    // Commands are joined by single spaces in the order Update returns them, so "release
    // pt(0,-20)" means two commands from one poll and an empty string means none.
    std::string text;
    for (const TGamepadCommand& command : commands) {
        if (!text.empty())
            text += " ";
        switch (command.Kind) {
        case TKind::PanTilt: text += "pt(" + std::to_string(command.Pan) + "," + std::to_string(command.Tilt) + ")"; break;
        case TKind::StopPanTilt: text += "ptstop"; break;
        // A held movement shows as its action's key, as in "hold(ZoomTele)".
        case TKind::Hold: text += "hold(" + std::string(ActionInfo(command.Action).Key) + ")"; break;
        case TKind::Release: text += "release"; break;
        case TKind::Stop: text += "stop"; break;
        case TKind::Preset:
            // Choice picks the label: Set gives "set", Clear gives "clear" and anything else
            // "preset", so a Set for number 3 reads "set(3)".
            text += std::string(command.Choice == TPresetChoice::Set     ? "set"
                                : command.Choice == TPresetChoice::Clear ? "clear"
                                                                         : "preset") +
                    "(" + std::to_string(command.Number) + ")";
            break;
        case TKind::CustomCommand: text += "custom(" + std::to_string(command.Number) + ")"; break;
        }
    }
    return text;
}

// An axis value well inside the range that a knob displacement of `pixels`
// stands for.
int16_t AxisFor(int pixels)
{
    // pixels times kAxisMax over 81 is the edge of that displacement's range; the extra 100 away
    // from zero moves the value off that edge into the range, zero stays zero, and the clamp keeps
    // ±81 and beyond within int16_t.
    const int value = pixels * kAxisMax / 81 + (pixels < 0 ? -100 : pixels > 0 ? 100 : 0);
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// Each test gets a mapper with the controller defaults primed on a resting pad, then changes Pad
// and calls Poll, comparing the commands as text.
class Mapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        Map.SetBindings(DefaultBindings(TGamepadKind::Controller));
        // Prime takes Pad as the starting state; controls already held at that moment act only
        // after they are let go and used again.
        Map.Prime(Pad);
    }

    // One poll at tick `Now`, which then moves on by `step` ms.
    std::string Poll(uint32_t step = 10)
    {
        // The poll happens at the current Now and only afterwards the clock moves, so the step is
        // the gap before the next poll, not before this one.
        const std::string text = Text(Map.Update(Pad, Now));
        // Unsigned addition wraps: from 0xFFFFFF00 the count passes zero after 256 ms of steps, so
        // the spacing checks run across the wrap.
        Now += step;
        return text;
    }

    TGamepadMapper Map;
    TGamepadSnapshot Pad = RestingController();
    // Near the wrap of the count, so the spacing is checked across it.
    uint32_t Now = 0xFFFFFF00u;
};

// Raw axis values against the knob displacement in pixels and the speed sent: up to 7 pixels gives
// speed 0, 8 gives 1, 40 gives 29, 80 gives 63 and only the full 81 gives 255, signed by
// direction.
TEST(StickScale, FollowsTheJoystickPane)
{
    struct TCase {
        int Value;
        int Displacement;
        int Speed;
    };
    // Value is an int so that 32768, outside int16_t, can be passed; it still counts as 81.
    const TCase cases[] = {
        {0, 0, 0},
        {2630, 7, 0},        // just past the dead zone, still speed 0
        {AxisFor(6), 6, 0},  {AxisFor(7), 7, 0},   {AxisFor(8), 8, 1},     {AxisFor(-8), -8, -1},
        {AxisFor(40), 40, 29}, {AxisFor(80), 80, 63}, {AxisFor(-80), -80, -63},
        {32767, 81, 255},    {-32768, -81, -255},  {32768, 81, 255},
        {32566, 81, 255},    // a stick that stops a hair short still reaches the full speed
        {32360, 80, 63},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(StickDisplacement(test.Value), test.Displacement) << test.Value;
        EXPECT_EQ(StickSpeed(test.Value), test.Speed) << test.Value;
    }
}

TEST_F(Mapper, TheStickPansAndTiltsAndStopsBackInItsDeadZone)
{
    EXPECT_EQ(Poll(), "");
    Pad.Axes[caLeftX] = AxisFor(6);
    EXPECT_EQ(Poll(), "") << "the dead zone";
    // Eight pixels is the first displacement past the dead zone, so the pan starts at 1.
    Pad.Axes[caLeftX] = AxisFor(8);
    EXPECT_EQ(Poll(200), "pt(1,0)");
    // Each frame carries both axes, so the tilt change resends the pan of 1 with the full tilt of
    // -255.
    Pad.Axes[caLeftY] = AxisFor(-81);
    EXPECT_EQ(Poll(200), "pt(1,-255)");
    // Held still: nothing new; the station's repeater keeps it going.
    EXPECT_EQ(Poll(200), "");
    // Both axes back inside the dead zone, even at -5 and 3 rather than 0, give one stop, and the
    // poll after it sends nothing more.
    Pad.Axes[caLeftX] = AxisFor(-5);
    Pad.Axes[caLeftY] = AxisFor(3);
    EXPECT_EQ(Poll(), "ptstop");
    EXPECT_FALSE(Map.Moving());
    EXPECT_EQ(Poll(), "");
}

// Pan-tilt frames go at least 100 ms apart. From the first frame at t, changes at t+30, t+60 and
// t+99 wait, and at t+100 only the newest value, 40 pixels or speed 29, goes; a change at t+150
// then waits until t+200.
TEST_F(Mapper, AChangeWaitsForTheSpacingAndTheLatestGoes)
{
    Pad.Axes[caLeftX] = AxisFor(20);
    EXPECT_EQ(Poll(30), "pt(11,0)");
    Pad.Axes[caLeftX] = AxisFor(30);
    EXPECT_EQ(Poll(30), "") << "30 ms after the last frame";
    Pad.Axes[caLeftX] = AxisFor(40);
    EXPECT_EQ(Poll(39), "") << "60 ms";
    EXPECT_EQ(Poll(1), "") << "99 ms";
    EXPECT_EQ(Poll(50), "pt(29,0)") << "100 ms: the latest deflection, the one between is skipped";
    Pad.Axes[caLeftX] = AxisFor(50);
    EXPECT_EQ(Poll(50), "") << "50 ms";
    EXPECT_EQ(Poll(), "pt(37,0)") << "100 ms, with no further change";
}

// The stop goes 5 ms after the last frame, yet the deflection made at t+10 waits until t+105, 100
// ms after the stop, so the stop counts as a frame for the spacing.
TEST_F(Mapper, TheStopIsNotHeldBackByTheSpacing)
{
    Pad.Axes[caLeftY] = AxisFor(60);
    EXPECT_EQ(Poll(5), "pt(0,46)");
    Pad.Axes[caLeftY] = 0;
    EXPECT_EQ(Poll(5), "ptstop");
    // The next movement keeps its distance from the stop.
    Pad.Axes[caLeftY] = AxisFor(60);
    EXPECT_EQ(Poll(95), "");
    EXPECT_EQ(Poll(), "pt(0,46)");
}

// Each case presses a control, expects one hold, nothing while held for 300 ms with Moving true,
// then one release with Moving false; the right stick pushed up, a negative Y, zooms tele and
// pushed down zooms wide.
TEST_F(Mapper, HeldMovementsStartOnPressAndStopOnRelease)
{
    struct TCase {
        int Axis;   // -1 for a button
        int Button;
        int Value;
        const char* Expected;
    };
    const TCase cases[] = {
        {caRightY, 0, -32768, "hold(ZoomTele)"},     {caRightY, 0, 32767, "hold(ZoomWide)"},
        {caRightTrigger, 0, 32767, "hold(ZoomTele)"}, {caLeftTrigger, 0, 32767, "hold(ZoomWide)"},
        {-1, cbLeftShoulder, 1, "hold(FocusNear)"},  {-1, cbRightShoulder, 1, "hold(FocusFar)"},
        {-1, cbDPadLeft, 1, "hold(IrisClose)"},      {-1, cbDPadRight, 1, "hold(IrisOpen)"},
    };
    for (const TCase& test : cases) {
        // Axis cases set the given value and button cases set 1; both go back to 0 afterwards, so
        // the next case starts from rest.
        if (test.Axis >= 0)
            Pad.Axes[static_cast<size_t>(test.Axis)] = static_cast<int16_t>(test.Value);
        else
            Pad.Buttons[static_cast<size_t>(test.Button)] = 1;
        EXPECT_EQ(Poll(), test.Expected);
        EXPECT_EQ(Poll(300), "") << "held: nothing more";
        EXPECT_TRUE(Map.Moving());
        if (test.Axis >= 0)
            Pad.Axes[static_cast<size_t>(test.Axis)] = 0;
        else
            Pad.Buttons[static_cast<size_t>(test.Button)] = 0;
        EXPECT_EQ(Poll(), "release") << test.Expected;
        EXPECT_FALSE(Map.Moving());
    }
    // The d-pad's up and down and the other buttons do nothing by default.
    for (const int button : {cbDPadUp, cbDPadDown, cbGuide, cbLeftStick, cbRightStick, cbMisc1, cbTouchpad}) {
        // Pressing and letting go are polled once each, and neither sends anything.
        Pad.Buttons[static_cast<size_t>(button)] = 1;
        EXPECT_EQ(Poll(), "") << button;
        Pad.Buttons[static_cast<size_t>(button)] = 0;
        EXPECT_EQ(Poll(), "") << button;
    }
}

// An axis used as a held movement has two thresholds: it starts at 16384, half of 32768, and once
// started it holds down to 8192, a quarter, ending only at 8191; 16383 never starts it.
TEST_F(Mapper, AnAxisPressesBeyondHalfAndLetsGoBelowAQuarter)
{
    Pad.Axes[caRightTrigger] = 16383;
    EXPECT_EQ(Poll(), "");
    Pad.Axes[caRightTrigger] = 16384;
    EXPECT_EQ(Poll(), "hold(ZoomTele)");
    Pad.Axes[caRightTrigger] = 8192;
    EXPECT_EQ(Poll(), "") << "still held";
    Pad.Axes[caRightTrigger] = 16384;
    EXPECT_EQ(Poll(), "");
    Pad.Axes[caRightTrigger] = 8191;
    EXPECT_EQ(Poll(), "release");
}

// A, B, X and Y go to presets 1 to 4; with Back held the same buttons set them. Back alone sends
// nothing, each preset goes once per press, and letting go sends no stop.
TEST_F(Mapper, PresetsGoToAndSetWithBackHeld)
{
    const std::pair<int, int> presets[] = {{cbA, 1}, {cbB, 2}, {cbX, 3}, {cbY, 4}};
    for (const bool back : {false, true}) {
        Pad.Buttons[cbBack] = back ? 1 : 0;
        EXPECT_EQ(Poll(), "");
        for (const auto& [button, number] : presets) {
            Pad.Buttons[static_cast<size_t>(button)] = 1;
            EXPECT_EQ(Poll(), std::string(back ? "set(" : "preset(") + std::to_string(number) + ")");
            EXPECT_EQ(Poll(), "") << "held: sent once";
            Pad.Buttons[static_cast<size_t>(button)] = 0;
            EXPECT_EQ(Poll(), "") << "no stop after a preset";
        }
    }
    Pad.Buttons[cbBack] = 0;
    EXPECT_EQ(Poll(), "");
    EXPECT_FALSE(Map.Moving());
}

// Start sends a single stop while both the pan and the focus run; afterwards neither letting go of
// the focus nor the still-deflected stick sends anything, and a new deflection resumes the pan.
TEST_F(Mapper, StartStopsEverythingAndTheStickGoesOnWhenMoved)
{
    Pad.Axes[caLeftX] = AxisFor(30);
    EXPECT_EQ(Poll(200), "pt(20,0)");
    Pad.Buttons[cbLeftShoulder] = 1;
    EXPECT_EQ(Poll(200), "hold(FocusNear)");
    Pad.Buttons[cbStart] = 1;
    EXPECT_EQ(Poll(200), "stop");
    Pad.Buttons[cbStart] = 0;
    Pad.Buttons[cbLeftShoulder] = 0;
    EXPECT_EQ(Poll(200), "") << "the focus had stopped already";
    Pad.Axes[caLeftX] = AxisFor(40);
    EXPECT_EQ(Poll(200), "pt(29,0)");
}

// A held movement takes over from the stick, and when it ends the stick's frame goes in the same
// poll. In the second half the last frame went at +400 ms, so at +490 the stick still waits and at
// +510 it goes.
TEST_F(Mapper, TheStickTakesOverAgainWhenAHeldMovementEnds)
{
    Pad.Axes[caLeftY] = AxisFor(-30);
    EXPECT_EQ(Poll(200), "pt(0,-20)");
    Pad.Buttons[cbRightShoulder] = 1;
    EXPECT_EQ(Poll(200), "hold(FocusFar)");
    Pad.Buttons[cbRightShoulder] = 0;
    EXPECT_EQ(Poll(50), "release pt(0,-20)");
    // A held movement that ends inside the spacing: the stick waits for it.
    Pad.Buttons[cbRightShoulder] = 1;
    EXPECT_EQ(Poll(20), "hold(FocusFar)");
    Pad.Buttons[cbRightShoulder] = 0;
    EXPECT_EQ(Poll(20), "release");
    EXPECT_EQ(Poll(20), "");
    EXPECT_EQ(Poll(), "pt(0,-20)");
}

// Of two held movements the later runs; letting go of it releases and restarts the earlier one if
// still held, while letting go of the replaced one sends nothing. A release and a new press in one
// poll give the release, then the new hold.
TEST_F(Mapper, TwoHeldMovementsTheLaterRunsAndTheEarlierResumes)
{
    Pad.Buttons[cbLeftShoulder] = 1;
    EXPECT_EQ(Poll(), "hold(FocusNear)");
    Pad.Buttons[cbDPadRight] = 1;
    EXPECT_EQ(Poll(), "hold(IrisOpen)");
    Pad.Buttons[cbDPadRight] = 0;
    EXPECT_EQ(Poll(), "release hold(FocusNear)");
    // Let go of the one that was replaced: it had stopped already.
    Pad.Buttons[cbDPadRight] = 1;
    EXPECT_EQ(Poll(), "hold(IrisOpen)");
    Pad.Buttons[cbLeftShoulder] = 0;
    EXPECT_EQ(Poll(), "");
    Pad.Buttons[cbDPadRight] = 0;
    EXPECT_EQ(Poll(), "release");
    // One let go and another taken up at once: the new one runs.
    Pad.Buttons[cbLeftShoulder] = 1;
    EXPECT_EQ(Poll(), "hold(FocusNear)");
    Pad.Buttons[cbLeftShoulder] = 0;
    Pad.Buttons[cbRightShoulder] = 1;
    EXPECT_EQ(Poll(), "release hold(FocusFar)");
}

// The stick pans over a held focus without releasing it; back in the dead zone, the stop goes and
// the focus is held again in the same poll.
TEST_F(Mapper, TheStickBackInItsDeadZoneLetsAHeldMovementGoOn)
{
    Pad.Buttons[cbLeftShoulder] = 1;
    EXPECT_EQ(Poll(200), "hold(FocusNear)");
    Pad.Axes[caLeftX] = AxisFor(-81);
    EXPECT_EQ(Poll(200), "pt(-255,0)");
    Pad.Axes[caLeftX] = 0;
    EXPECT_EQ(Poll(), "ptstop hold(FocusNear)");
}

TEST_F(Mapper, AControllerThatGoesAwayStopsWhatItMoved)
{
    // Release returns the commands that end what the mapper started: nothing when nothing moves, a
    // stop for the pan, a release for a held movement.
    EXPECT_EQ(Text(Map.Release()), "") << "nothing moved";

    Pad.Axes[caLeftX] = AxisFor(50);
    EXPECT_EQ(Poll(), "pt(37,0)");
    EXPECT_EQ(Text(Map.Release()), "ptstop");
    EXPECT_FALSE(Map.Moving());

    // Priming with a resting pad makes the next press count as new rather than as held since the
    // start.
    Map.Prime(RestingController());
    Pad = RestingController();
    Pad.Axes[caRightTrigger] = 32767;
    EXPECT_EQ(Poll(), "hold(ZoomTele)");
    EXPECT_EQ(Text(Map.Release()), "release");

    // Presets and stops leave nothing moving.
    Map.Prime(RestingController());
    Pad = RestingController();
    Pad.Buttons[cbA] = 1;
    EXPECT_EQ(Poll(), "preset(1)");
    EXPECT_EQ(Text(Map.Release()), "");
}

// The stick counts only after it has been back in its dead zone, and letting go of something that
// never started sends nothing.
TEST_F(Mapper, WhatIsHeldAtTheStartActsOnlyOnceLetGo)
{
    Pad.Buttons[cbA] = 1;
    Pad.Buttons[cbLeftShoulder] = 1;
    Pad.Axes[caLeftX] = AxisFor(50);
    Pad.Axes[caRightTrigger] = 32767;
    Map.Prime(Pad);
    EXPECT_EQ(Poll(200), "");
    Pad.Axes[caLeftX] = AxisFor(60);
    EXPECT_EQ(Poll(200), "") << "the stick has not been back in its dead zone";
    Pad.Buttons[cbA] = 0;
    Pad.Buttons[cbLeftShoulder] = 0;
    Pad.Axes[caLeftX] = 0;
    Pad.Axes[caRightTrigger] = 0;
    EXPECT_EQ(Poll(200), "") << "let go: no stop for what never started";
    Pad.Buttons[cbA] = 1;
    Pad.Axes[caLeftX] = AxisFor(60);
    // Pressed again after being let go, both act in one poll, the preset ahead of the pan.
    EXPECT_EQ(Poll(200), "preset(1) pt(46,0)");
}

// Joystick defaults: axes 0 and 1 pan and tilt, the twist axis 2 zooms tele to the right and wide
// to the left, buttons 1 to 8 go to presets 1 to 8 and buttons 9 to 12 do nothing.
TEST(JoystickMapper, TheDefaultsOfAPlainJoystick)
{
    TGamepadMapper map;
    map.SetBindings(DefaultBindings(TGamepadKind::Joystick));
    TGamepadSnapshot stick = RestingJoystick();
    map.Prime(stick);
    uint32_t now = 1000;

    stick.Axes[0] = AxisFor(-8);
    stick.Axes[1] = AxisFor(80);
    // Each poll 200 ms on keeps the spacing out of the way; -8 pixels pans at -1 and 80 pixels
    // tilts at 63.
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "pt(-1,63)");
    stick.Axes[0] = 0;
    stick.Axes[1] = 0;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "ptstop");

    stick.Axes[2] = 30000;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "hold(ZoomTele)") << "twisted right";
    stick.Axes[2] = -30000;
    // Twisted straight across, one poll releases tele and holds wide.
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "release hold(ZoomWide)") << "straight to the left";
    stick.Axes[2] = 0;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "release");

    for (size_t button = 0; button < stick.Buttons.size(); ++button) {
        stick.Buttons[button] = 1;
        // Index 0 is button 1, so button + 1 is both the preset number and the button's name in
        // messages.
        const std::string expected = button < 8 ? "preset(" + std::to_string(button + 1) + ")" : "";
        EXPECT_EQ(Text(map.Update(stick, now += 200)), expected) << "button " << button + 1;
        stick.Buttons[button] = 0;
        EXPECT_EQ(Text(map.Update(stick, now += 200)), "");
    }
}

// Up goes to the hat's up, Tilt to axis 1 with -1, CustomCommand0 to index 9 and ClearPreset to
// index 10; the results of Rebind are discarded.
TEST(JoystickMapper, RebindingToAHatAReversedAxisAndACustomCommand)
{
    TGamepadBindings bindings = DefaultBindings(TGamepadKind::Joystick);
    (void)Rebind(bindings, TGamepadAction::Up, {TControlKind::Hat, 0, hatUp});
    (void)Rebind(bindings, TGamepadAction::Tilt, {TControlKind::Axis, 1, -1});
    (void)Rebind(bindings, TGamepadAction::CustomCommand0, {TControlKind::Button, 9, 0});
    (void)Rebind(bindings, TGamepadAction::ClearPreset, {TControlKind::Button, 10, 0});
    TGamepadMapper map;
    map.SetBindings(bindings);
    TGamepadSnapshot stick = RestingJoystick();
    map.Prime(stick);
    uint32_t now = 5;

    stick.Hats[0] = hatUp | hatLeft;
    // A hat showing up and left together still holds Up.
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "hold(Up)");
    stick.Hats[0] = 0;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "release");
    stick.Axes[1] = AxisFor(80);
    // The -1 reverses the axis: the value that tilted at +63 by default now tilts at -63.
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "pt(0,-63)") << "pulled back: up";
    stick.Axes[1] = 0;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "ptstop");
    stick.Buttons[9] = 1;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "custom(0)");
    stick.Buttons[9] = 0;
    // Letting go of index 9 and pressing index 10 send nothing; held, index 10 turns the next
    // preset press into a clear.
    stick.Buttons[10] = 1;
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "");
    stick.Buttons[4] = 1;
    // Index 4 is button 5, so preset 5 is cleared.
    EXPECT_EQ(Text(map.Update(stick, now += 200)), "clear(5)");
}

// A joystick with one axis and two buttons: bindings to controls it lacks act on nothing, and what
// it has still acts, the preset ahead of the pan.
TEST(JoystickMapper, ControlsTheDeviceLacksDoNothing)
{
    TGamepadMapper map;
    map.SetBindings(DefaultBindings(TGamepadKind::Joystick));
    TGamepadSnapshot small;
    small.Kind = TGamepadKind::Joystick;
    small.Axes.assign(1, 0);
    small.Buttons.assign(2, 0);
    map.Prime(small);
    small.Axes[0] = 32767;
    small.Buttons[1] = 1;
    EXPECT_EQ(Text(map.Update(small, 100)), "preset(2) pt(255,0)");
}

} // namespace
