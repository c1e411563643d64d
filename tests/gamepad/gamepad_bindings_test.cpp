// The actions, the default bindings, the settings text of a binding and
// what the operator reads in the table.

#include <gtest/gtest.h>

#include <set>

#include "gamepad/gamepad_bindings.h"

namespace {

constexpr TGamepadKind kController = TGamepadKind::Controller;
constexpr TGamepadKind kJoystick = TGamepadKind::Joystick;

// Settings text of the default binding `kind` gives `action`, read by the action's index in the
// bindings.
std::string Written(TGamepadKind kind, TGamepadAction action)
{
    return BindingText(kind, DefaultBindings(kind)[IndexOf(action)]);
}

// Keys name actions in the settings, so each must be unique, start with a capital A to Z and hold
// no blank. Each action also needs a caption for the table.
TEST(GamepadActions, KeysAreCapitalisedWordsAndUnique)
{
    std::set<std::string_view> keys;
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        const TGamepadActionInfo& info = ActionInfo(ActionAt(i));
        // The second member of insert's result is false when the key was already seen, and the
        // message then names the repeated key.
        EXPECT_TRUE(keys.insert(info.Key).second) << info.Key;
        // This is an ASSERT because front() on an empty key would be undefined.
        ASSERT_FALSE(info.Key.empty());
        EXPECT_TRUE(info.Key.front() >= 'A' && info.Key.front() <= 'Z') << info.Key;
        EXPECT_EQ(info.Key.find(' '), std::string_view::npos) << info.Key;
        EXPECT_FALSE(info.Caption.empty());
    }
    EXPECT_EQ(ActionInfo(TGamepadAction::Preset8).Number, 8);
    EXPECT_EQ(ActionInfo(TGamepadAction::CustomCommand16).Key, "CustomCommand16");
    EXPECT_EQ(ActionInfo(TGamepadAction::CustomCommand16).Role, TActionRole::CustomCommand);
}

// An empty string means the action has no default control. Several controls are joined by commas
// in the order they are bound, and a stick or trigger half carries its sign.
TEST(GamepadBindings, TheDefaultsOfAGameControllerAsWritten)
{
    const std::pair<TGamepadAction, const char*> expected[] = {
        {TGamepadAction::Pan, "LeftX+"},
        {TGamepadAction::Tilt, "LeftY+"},
        {TGamepadAction::Up, ""},
        {TGamepadAction::ZoomTele, "RightY-,RightTrigger+"},
        {TGamepadAction::ZoomWide, "RightY+,LeftTrigger+"},
        {TGamepadAction::FocusNear, "LeftShoulder"},
        {TGamepadAction::FocusFar, "RightShoulder"},
        {TGamepadAction::IrisOpen, "DPadRight"},
        {TGamepadAction::IrisClose, "DPadLeft"},
        {TGamepadAction::Stop, "Start"},
        {TGamepadAction::Preset1, "A"},
        {TGamepadAction::Preset2, "B"},
        {TGamepadAction::Preset3, "X"},
        {TGamepadAction::Preset4, "Y"},
        {TGamepadAction::Preset5, ""},
        {TGamepadAction::SetPreset, "Back"},
        {TGamepadAction::ClearPreset, ""},
        {TGamepadAction::CustomCommand0, ""},
    };
    for (const auto& [action, text] : expected)
        EXPECT_EQ(Written(kController, action), text) << ActionInfo(action).Key;
}

// A plain joystick uses numbered axes and buttons, and its buttons count from 1.
TEST(GamepadBindings, TheDefaultsOfAPlainJoystickAsWritten)
{
    const std::pair<TGamepadAction, const char*> expected[] = {
        {TGamepadAction::Pan, "Axis0+"},       {TGamepadAction::Tilt, "Axis1+"},
        {TGamepadAction::ZoomTele, "Axis2+"},  {TGamepadAction::ZoomWide, "Axis2-"},
        {TGamepadAction::Preset1, "Button1"},  {TGamepadAction::Preset8, "Button8"},
        {TGamepadAction::Stop, ""},            {TGamepadAction::SetPreset, ""},
        {TGamepadAction::FocusNear, ""},
    };
    for (const auto& [action, text] : expected)
        EXPECT_EQ(Written(kJoystick, action), text) << ActionInfo(action).Key;
}

// Writing a binding and reading it back must give the same binding for both kinds and every
// action, so BindingText and ParseBinding stay in step.
TEST(GamepadBindings, EveryDefaultReadsBackAsWritten)
{
    for (const TGamepadKind kind : {kController, kJoystick}) {
        const TGamepadBindings defaults = DefaultBindings(kind);
        for (size_t i = 0; i < kGamepadActionCount; ++i) {
            const std::string text = BindingText(kind, defaults[i]);
            const auto parsed = ParseBinding(kind, ActionAt(i), text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(*parsed, defaults[i]) << text;
        }
    }
}

// ParseControl ignores letter case and surrounding blanks and writes back one fixed spelling. Each
// kind takes only its own names: a controller refuses "Button1", and a joystick refuses "A".
TEST(GamepadBindings, SettingsTextOfOneControl)
{
    struct TCase {
        TGamepadKind Kind;
        const char* Text;
        const char* ReadAs; // as written back; nullptr when refused
    };
    // A stick axis needs a sign. A trigger without one reads as its "+" half, and its "-" half is
    // refused. Buttons take no sign. Joystick buttons run from 1 and stop below 256, and a hat
    // needs a direction word it knows.
    const TCase cases[] = {
        {kController, "A", "A"},
        {kController, "a", "A"},
        {kController, " leftshoulder ", "LeftShoulder"},
        {kController, "Touchpad", "Touchpad"},
        {kController, "LeftX+", "LeftX+"},
        {kController, "righty-", "RightY-"},
        {kController, "RightTrigger", "RightTrigger+"},
        {kController, "RightTrigger-", nullptr},
        {kController, "LeftX", nullptr},
        {kController, "A+", nullptr},
        {kController, "Button1", nullptr},
        {kController, "", nullptr},
        {kJoystick, "Button1", "Button1"},
        {kJoystick, "button12", "Button12"},
        {kJoystick, "Button0", nullptr},
        {kJoystick, "Button", nullptr},
        {kJoystick, "Button1x", nullptr},
        {kJoystick, "Button256", nullptr},
        {kJoystick, "Axis0+", "Axis0+"},
        {kJoystick, "Axis7-", "Axis7-"},
        {kJoystick, "Axis7", nullptr},
        {kJoystick, "Axis-1+", nullptr},
        {kJoystick, "Hat0Up", "Hat0Up"},
        {kJoystick, "hat2left", "Hat2Left"},
        {kJoystick, "Hat0", nullptr},
        {kJoystick, "Hat0North", nullptr},
        {kJoystick, "A", nullptr},
    };
    for (const TCase& test : cases) {
        const std::optional<TGamepadControl> control = ParseControl(test.Kind, test.Text);
        if (test.ReadAs == nullptr) {
            EXPECT_FALSE(control) << test.Text;
            continue;
        }
        ASSERT_TRUE(control) << test.Text;
        // The input's spelling may differ, so the check compares against the written-back form,
        // not the input.
        EXPECT_EQ(ControlText(test.Kind, *control), test.ReadAs) << test.Text;
    }
}

TEST(GamepadBindings, SettingsTextOfAnAction)
{
    // Several controls, doubles dropped.
    auto zoom = ParseBinding(kController, TGamepadAction::ZoomTele, "RightTrigger+,A,RightTrigger+");
    ASSERT_TRUE(zoom);
    // The repeated "RightTrigger+" is dropped, and the first order is kept.
    EXPECT_EQ(BindingText(kController, *zoom), "RightTrigger+,A");
    // Empty: the operator cleared it.
    auto cleared = ParseBinding(kController, TGamepadAction::ZoomTele, "");
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->empty());
    // One bad control spoils the lot, so the default applies.
    EXPECT_FALSE(ParseBinding(kController, TGamepadAction::ZoomTele, "RightTrigger+,Nonsense"));
    // A trailing comma leaves an empty control, which is refused like any bad one.
    EXPECT_FALSE(ParseBinding(kController, TGamepadAction::ZoomTele, "A,"));
    // Pan and tilt take an axis, nothing else.
    EXPECT_FALSE(ParseBinding(kController, TGamepadAction::Pan, "A"));
    // A hat direction is not an axis, so tilt refuses it even on a joystick.
    EXPECT_FALSE(ParseBinding(kJoystick, TGamepadAction::Tilt, "Hat0Up"));
    auto reversed = ParseBinding(kJoystick, TGamepadAction::Tilt, "Axis1-");
    ASSERT_TRUE(reversed);
    // The third field holds the sign: "Axis1-" becomes axis 1 with -1.
    EXPECT_EQ(reversed->front(), (TGamepadControl{TControlKind::Axis, 1, -1}));
}

// For pan and tilt, a "-" axis reads as "reversed", while for other actions it reads as the half,
// as in "Axis 2 -". Several controls are joined by "or", and an empty binding reads "-".
TEST(GamepadBindings, WhatTheOperatorReads)
{
    struct TCase {
        TGamepadKind Kind;
        TGamepadAction Action;
        const char* Text;
        const char* Caption;
    };
    const TCase cases[] = {
        {kController, TGamepadAction::Pan, "LeftX+", "Left stick left-right"},
        {kController, TGamepadAction::Tilt, "RightY-", "Right stick up-down, reversed"},
        {kController, TGamepadAction::ZoomTele, "RightY-,RightTrigger+", "Right stick up or Right trigger"},
        {kController, TGamepadAction::FocusNear, "LeftShoulder", "Left shoulder"},
        {kController, TGamepadAction::IrisOpen, "DPadRight", "D-pad right"},
        {kController, TGamepadAction::Up, "", "-"},
        {kJoystick, TGamepadAction::Pan, "Axis0+", "Axis 0"},
        {kJoystick, TGamepadAction::Tilt, "Axis1-", "Axis 1, reversed"},
        {kJoystick, TGamepadAction::ZoomWide, "Axis2-", "Axis 2 -"},
        {kJoystick, TGamepadAction::Preset3, "Button3", "Button 3"},
        {kJoystick, TGamepadAction::Up, "Hat0Up", "Hat 0 up"},
    };
    for (const TCase& test : cases) {
        const auto controls = ParseBinding(test.Kind, test.Action, test.Text);
        ASSERT_TRUE(controls) << test.Text;
        EXPECT_EQ(BindingCaption(test.Kind, test.Action, *controls), test.Caption) << test.Text;
    }
}

TEST(GamepadBindings, RebindingTakesTheControlFromOtherActions)
{
    // Each step below changes `bindings` for the next one, so their order matters.
    TGamepadBindings bindings = DefaultBindings(kController);
    // A, which went to preset 1, now stops.
    auto taken = Rebind(bindings, TGamepadAction::Stop, {TControlKind::Button, cbA, 0});
    EXPECT_EQ(taken, std::vector<TGamepadAction>{TGamepadAction::Preset1});
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::Stop)]), "A");
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::Preset1)]), "");

    // Half of the right stick: only that half goes.
    taken = Rebind(bindings, TGamepadAction::Up, {TControlKind::Axis, caRightY, -1});
    EXPECT_EQ(taken, std::vector<TGamepadAction>{TGamepadAction::ZoomTele});
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::ZoomTele)]), "RightTrigger+");
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::ZoomWide)]), "RightY+,LeftTrigger+");

    // Panning with the right stick takes both of its halves.
    taken = Rebind(bindings, TGamepadAction::Pan, {TControlKind::Axis, caRightY, 1});
    EXPECT_EQ(taken, (std::vector<TGamepadAction>{TGamepadAction::Up, TGamepadAction::ZoomWide}));
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::Pan)]), "RightY+");
    EXPECT_EQ(BindingText(kController, bindings[IndexOf(TGamepadAction::ZoomWide)]), "LeftTrigger+");

    // A half of the axis that pans takes the axis from the pan.
    taken = Rebind(bindings, TGamepadAction::FocusFar, {TControlKind::Axis, caRightY, -1});
    EXPECT_EQ(taken, std::vector<TGamepadAction>{TGamepadAction::Pan});

    // Bound again to its own control, an action keeps it and takes nothing.
    taken = Rebind(bindings, TGamepadAction::FocusFar, {TControlKind::Axis, caRightY, -1});
    EXPECT_TRUE(taken.empty());
}

} // namespace
