/*
 * Describes each gamepad action, names the controller buttons, axes and hat directions, and turns
 * controls into settings-file text, back again, and into captions for the operator. The name
 * tables are read by position: a control's index picks the table row both when it is written and
 * when it is shown. ParseBinding splits a comma-separated list, checks each piece with
 * ParseControl and ControlFits, and drops repeats; BindingText writes the list back in the same
 * form. DefaultBindings gives a starting set for each gamepad kind. Rebind gives a control to one
 * action and takes it from any other action whose binding overlaps it.
 */
#include "gamepad/gamepad_bindings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// ActionInfo reads this table with IndexOf(action), so its rows must stay in the order of
// TGamepadAction. The last number is +1 or -1 for the proportional rows and the preset or command
// number for the others.
constexpr TGamepadActionInfo kActions[] = {
    {"Pan", "Pan", TActionRole::Proportional, +1},
    {"Tilt", "Tilt", TActionRole::Proportional, -1},
    {"Up", "Up", TActionRole::Held, 0},
    {"Down", "Down", TActionRole::Held, 0},
    {"Left", "Left", TActionRole::Held, 0},
    {"Right", "Right", TActionRole::Held, 0},
    {"ZoomTele", "Zoom tele", TActionRole::Held, 0},
    {"ZoomWide", "Zoom wide", TActionRole::Held, 0},
    {"FocusNear", "Focus near", TActionRole::Held, 0},
    {"FocusFar", "Focus far", TActionRole::Held, 0},
    {"IrisOpen", "Iris open", TActionRole::Held, 0},
    {"IrisClose", "Iris close", TActionRole::Held, 0},
    {"Stop", "Stop", TActionRole::Stop, 0},
    {"Preset1", "Preset 1", TActionRole::Preset, 1},
    {"Preset2", "Preset 2", TActionRole::Preset, 2},
    {"Preset3", "Preset 3", TActionRole::Preset, 3},
    {"Preset4", "Preset 4", TActionRole::Preset, 4},
    {"Preset5", "Preset 5", TActionRole::Preset, 5},
    {"Preset6", "Preset 6", TActionRole::Preset, 6},
    {"Preset7", "Preset 7", TActionRole::Preset, 7},
    {"Preset8", "Preset 8", TActionRole::Preset, 8},
    {"SetPreset", "Hold to set presets", TActionRole::Modifier, 0},
    {"ClearPreset", "Hold to clear presets", TActionRole::Modifier, 0},
    {"CustomCommand0", "Custom command 0", TActionRole::CustomCommand, 0},
    {"CustomCommand1", "Custom command 1", TActionRole::CustomCommand, 1},
    {"CustomCommand2", "Custom command 2", TActionRole::CustomCommand, 2},
    {"CustomCommand3", "Custom command 3", TActionRole::CustomCommand, 3},
    {"CustomCommand4", "Custom command 4", TActionRole::CustomCommand, 4},
    {"CustomCommand5", "Custom command 5", TActionRole::CustomCommand, 5},
    {"CustomCommand6", "Custom command 6", TActionRole::CustomCommand, 6},
    {"CustomCommand7", "Custom command 7", TActionRole::CustomCommand, 7},
    {"CustomCommand8", "Custom command 8", TActionRole::CustomCommand, 8},
    {"CustomCommand9", "Custom command 9", TActionRole::CustomCommand, 9},
    {"CustomCommand10", "Custom command 10", TActionRole::CustomCommand, 10},
    {"CustomCommand11", "Custom command 11", TActionRole::CustomCommand, 11},
    {"CustomCommand12", "Custom command 12", TActionRole::CustomCommand, 12},
    {"CustomCommand13", "Custom command 13", TActionRole::CustomCommand, 13},
    {"CustomCommand14", "Custom command 14", TActionRole::CustomCommand, 14},
    {"CustomCommand15", "Custom command 15", TActionRole::CustomCommand, 15},
    {"CustomCommand16", "Custom command 16", TActionRole::CustomCommand, 16},
};
// Only the count is checked here; a row moved out of the action order still compiles.
static_assert(std::size(kActions) == kGamepadActionCount);

struct TNamed {
    std::string_view Key;     // in the settings file
    std::string_view Caption; // for the operator
};

// A button's position here is the index kept in a controller control and written out as its key,
// so adding or moving a row changes which button existing indices mean.
constexpr TNamed kControllerButtons[] = {
    {"A", "A"},
    {"B", "B"},
    {"X", "X"},
    {"Y", "Y"},
    {"Back", "Back"},
    {"Guide", "Guide"},
    {"Start", "Start"},
    {"LeftStick", "Left stick press"},
    {"RightStick", "Right stick press"},
    {"LeftShoulder", "Left shoulder"},
    {"RightShoulder", "Right shoulder"},
    {"DPadUp", "D-pad up"},
    {"DPadDown", "D-pad down"},
    {"DPadLeft", "D-pad left"},
    {"DPadRight", "D-pad right"},
    {"Misc1", "Misc"},
    {"Paddle1", "Paddle 1"},
    {"Paddle2", "Paddle 2"},
    {"Paddle3", "Paddle 3"},
    {"Paddle4", "Paddle 4"},
    {"Touchpad", "Touchpad"},
};
static_assert(std::size(kControllerButtons) == kControllerButtonCount);

struct TNamedAxis {
    std::string_view Key;
    std::string_view Whole;    // the axis as a proportional control
    std::string_view Negative; // pushed toward its negative end
    std::string_view Positive;
};

// Parsing compares the row position with caLeftTrigger and caRightTrigger, so these rows must stay
// at those indices; a trigger has a single caption because it moves only one way.
constexpr TNamedAxis kControllerAxes[] = {
    {"LeftX", "Left stick left-right", "Left stick left", "Left stick right"},
    {"LeftY", "Left stick up-down", "Left stick up", "Left stick down"},
    {"RightX", "Right stick left-right", "Right stick left", "Right stick right"},
    {"RightY", "Right stick up-down", "Right stick up", "Right stick down"},
    {"LeftTrigger", "Left trigger", "Left trigger", "Left trigger"},
    {"RightTrigger", "Right trigger", "Right trigger", "Right trigger"},
};
static_assert(std::size(kControllerAxes) == kControllerAxisCount);

struct THatName {
    THatDirection Direction;
    std::string_view Key;
    std::string_view Caption;
};

// A hat direction missing from this table makes HatKey return an empty string, and ValidControl
// then rejects the control.
constexpr THatName kHatDirections[] = {
    {hatUp, "Up", "up"}, {hatRight, "Right", "right"}, {hatDown, "Down", "down"}, {hatLeft, "Left", "left"}};

// The largest index a joystick control may carry in the file; SDL numbers
// far fewer, and a larger one is a hand edit gone wrong.
constexpr int kMaxJoystickIndex = 255;

bool SameText(std::string_view a, std::string_view b)
{
    // The comparison ignores case byte by byte, so "dpadup" matches "DPadUp"; texts of different
    // lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0)
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
        text.remove_suffix(1);
    return text;
}

// A trailing "+" or "-": the axis direction, taken off the text.
std::optional<int> TakeSign(std::string_view& text)
{
    // A sign is taken only from the end, so "Axis2+" loses its "+" and leaves "Axis2".
    if (text.empty())
        return std::nullopt;
    const char last = text.back();
    if (last != '+' && last != '-')
        return std::nullopt;
    text.remove_suffix(1);
    return last == '+' ? +1 : -1;
}

// Leading decimal digits of `text`, taken off it.
std::optional<int> TakeNumber(std::string_view& text)
{
    int number = 0;
    // from_chars stops at the first non-digit, so "12Up" gives 12 and leaves "Up". No digits at
    // all makes end equal data. A leading "-" can parse, but the negative result is rejected, and
    // so is any index above 255.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || number < 0 || number > kMaxJoystickIndex)
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return number;
}

std::optional<TGamepadControl> ParseControllerControl(std::string_view text)
{
    // Button names are tried before any sign is taken off, so "A+" fails: after its sign goes, "A"
    // matches no axis.
    for (size_t i = 0; i < std::size(kControllerButtons); ++i) {
        if (SameText(text, kControllerButtons[i].Key))
            return TGamepadControl{TControlKind::Button, static_cast<int>(i), 0};
    }
    const std::optional<int> sign = TakeSign(text);
    // A trigger has one direction; its sign may be left out.
    for (size_t i = 0; i < std::size(kControllerAxes); ++i) {
        if (!SameText(text, kControllerAxes[i].Key))
            continue;
        // For a trigger the sign may be missing but may not be "-"; any other axis needs one. A
        // name that matches an axis key ends the search whether or not the sign fits.
        const bool trigger = i == caLeftTrigger || i == caRightTrigger;
        if (trigger && sign.value_or(+1) == +1)
            return TGamepadControl{TControlKind::Axis, static_cast<int>(i), +1};
        if (!trigger && sign)
            return TGamepadControl{TControlKind::Axis, static_cast<int>(i), *sign};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TGamepadControl> ParseJoystickControl(std::string_view text)
{
    if (StartsWith(text, "Button")) {
        text.remove_prefix(6);
        const std::optional<int> number = TakeNumber(text);
        // Joystick buttons are numbered from 1 in the file and from 0 in memory: "Button3" gives
        // index 2, and "Button0" is refused.
        if (!number || *number < 1 || !text.empty())
            return std::nullopt;
        return TGamepadControl{TControlKind::Button, *number - 1, 0};
    }
    if (StartsWith(text, "Axis")) {
        text.remove_prefix(4);
        // The sign has to come off before the number is read, because it follows the number:
        // "Axis2-" gives sign -1, then number 2, then empty text.
        const std::optional<int> sign = TakeSign(text);
        const std::optional<int> number = TakeNumber(text);
        if (!sign || !number || !text.empty())
            return std::nullopt;
        return TGamepadControl{TControlKind::Axis, *number, *sign};
    }
    if (StartsWith(text, "Hat")) {
        text.remove_prefix(3);
        // After the number, the rest must be a whole direction key: "Hat0Up" gives hat 0 up, while
        // "Hat0" or "Hat0Upx" falls through to no control.
        const std::optional<int> number = TakeNumber(text);
        if (!number)
            return std::nullopt;
        for (const THatName& hat : kHatDirections) {
            if (SameText(text, hat.Key))
                return TGamepadControl{TControlKind::Hat, *number, hat.Direction};
        }
    }
    return std::nullopt;
}

std::string_view HatKey(int direction)
{
    for (const THatName& hat : kHatDirections) {
        if (hat.Direction == direction)
            return hat.Key;
    }
    return "";
}

std::string_view HatCaption(int direction)
{
    for (const THatName& hat : kHatDirections) {
        if (hat.Direction == direction)
            return hat.Caption;
    }
    return "";
}

// Controller indices are bounded by the name tables, so ControlText and ControlCaption can index
// them directly. Joystick indices need only be non-negative, hats exist only on joysticks, and an
// axis direction must be exactly +1 or -1.
bool ValidControl(TGamepadKind kind, const TGamepadControl& control)
{
    switch (control.Kind) {
    case TControlKind::Button:
        return control.Index >= 0 && (kind == TGamepadKind::Joystick || control.Index < kControllerButtonCount);
    case TControlKind::Axis:
        return control.Index >= 0 && (control.Direction == 1 || control.Direction == -1) &&
               (kind == TGamepadKind::Joystick || control.Index < kControllerAxisCount);
    case TControlKind::Hat:
        return kind == TGamepadKind::Joystick && control.Index >= 0 && !HatKey(control.Direction).empty();
    }
    return false;
}

// Only a controller knows which axes are triggers; joystick axes are never treated as triggers.
bool IsTrigger(TGamepadKind kind, const TGamepadControl& control)
{
    return kind == TGamepadKind::Controller && control.Kind == TControlKind::Axis &&
           (control.Index == caLeftTrigger || control.Index == caRightTrigger);
}

} // namespace

const TGamepadActionInfo& ActionInfo(TGamepadAction action)
{
    return kActions[IndexOf(action)];
}

TGamepadBindings DefaultBindings(TGamepadKind kind)
{
    TGamepadBindings bindings;
    // Each bind replaces the whole list of one action; actions not named here keep what a newly
    // made TGamepadBindings holds.
    auto bind = [&bindings](TGamepadAction action, std::initializer_list<TGamepadControl> controls) {
        bindings[IndexOf(action)] = controls;
    };
    auto button = [](int index) { return TGamepadControl{TControlKind::Button, index, 0}; };
    auto axis = [](int index, int direction) { return TGamepadControl{TControlKind::Axis, index, direction}; };

    if (kind == TGamepadKind::Controller) {
        bind(TGamepadAction::Pan, {axis(caLeftX, +1)});
        bind(TGamepadAction::Tilt, {axis(caLeftY, +1)});
        // Pushing the right stick up (the negative end of RightY) or pulling the right trigger
        // zooms tele; the opposite stick direction or the left trigger zooms wide.
        bind(TGamepadAction::ZoomTele, {axis(caRightY, -1), axis(caRightTrigger, +1)});
        bind(TGamepadAction::ZoomWide, {axis(caRightY, +1), axis(caLeftTrigger, +1)});
        bind(TGamepadAction::FocusNear, {button(cbLeftShoulder)});
        bind(TGamepadAction::FocusFar, {button(cbRightShoulder)});
        bind(TGamepadAction::IrisClose, {button(cbDPadLeft)});
        bind(TGamepadAction::IrisOpen, {button(cbDPadRight)});
        bind(TGamepadAction::Preset1, {button(cbA)});
        bind(TGamepadAction::Preset2, {button(cbB)});
        bind(TGamepadAction::Preset3, {button(cbX)});
        bind(TGamepadAction::Preset4, {button(cbY)});
        bind(TGamepadAction::SetPreset, {button(cbBack)});
        bind(TGamepadAction::Stop, {button(cbStart)});
        return bindings;
    }

    bind(TGamepadAction::Pan, {axis(0, +1)});
    bind(TGamepadAction::Tilt, {axis(1, +1)});
    // Twisting clockwise, to the right, zooms in.
    bind(TGamepadAction::ZoomTele, {axis(2, +1)});
    bind(TGamepadAction::ZoomWide, {axis(2, -1)});
    // This relies on the preset actions following one another from Preset1: joystick button index
    // 0 ("Button1" in the file) goes to Preset1, index 1 to Preset2, and so on.
    for (int n = 0; n < kGamepadPresetCount; ++n)
        bindings[IndexOf(TGamepadAction::Preset1) + static_cast<size_t>(n)] = {button(n)};
    return bindings;
}

std::string ControlText(TGamepadKind kind, const TGamepadControl& control)
{
    // An invalid control gives empty text, which BindingText leaves out.
    if (!ValidControl(kind, control))
        return {};
    // The sign is used only for axes; a button's direction of 0 never reaches the output.
    const std::string sign = control.Direction > 0 ? "+" : "-";
    if (kind == TGamepadKind::Controller) {
        if (control.Kind == TControlKind::Button)
            return std::string(kControllerButtons[control.Index].Key);
        return std::string(kControllerAxes[control.Index].Key) + sign;
    }
    switch (control.Kind) {
    // One is added back so the text matches the numbering from 1 that ParseJoystickControl
    // expects.
    case TControlKind::Button: return "Button" + std::to_string(control.Index + 1);
    case TControlKind::Axis: return "Axis" + std::to_string(control.Index) + sign;
    case TControlKind::Hat: return "Hat" + std::to_string(control.Index) + std::string(HatKey(control.Direction));
    }
    return {};
}

std::optional<TGamepadControl> ParseControl(TGamepadKind kind, std::string_view text)
{
    // Each piece is trimmed, so "A, B" reads the same as "A,B".
    text = Trimmed(text);
    return kind == TGamepadKind::Controller ? ParseControllerControl(text) : ParseJoystickControl(text);
}

// For a controller bound to the A button and LeftX in its positive direction, this gives
// "A,LeftX+".
std::string BindingText(TGamepadKind kind, const std::vector<TGamepadControl>& controls)
{
    std::string text;
    for (const TGamepadControl& control : controls) {
        const std::string one = ControlText(kind, control);
        if (one.empty())
            continue;
        if (!text.empty())
            text += ',';
        text += one;
    }
    return text;
}

std::optional<std::vector<TGamepadControl>> ParseBinding(TGamepadKind kind, TGamepadAction action,
                                                         std::string_view text)
{
    std::vector<TGamepadControl> controls;
    // Blank text means the action is left unbound and gives an empty list, which is not the same
    // as the failure result.
    if (Trimmed(text).empty())
        return controls;
    while (true) {
        const size_t comma = text.find(',');
        // substr with npos takes the rest of the text. One bad piece fails the whole binding:
        // "A,,B" fails on its empty middle piece.
        const std::optional<TGamepadControl> control = ParseControl(kind, text.substr(0, comma));
        if (!control || !ControlFits(action, *control))
            return std::nullopt;
        // A control named twice is kept once, in the place where it first appears.
        if (std::find(controls.begin(), controls.end(), *control) == controls.end())
            controls.push_back(*control);
        if (comma == std::string_view::npos)
            return controls;
        text.remove_prefix(comma + 1);
    }
}

bool ControlFits(TGamepadAction action, const TGamepadControl& control)
{
    // A proportional action needs a whole axis; any other role accepts buttons, axis directions
    // and hats.
    return ActionInfo(action).Role != TActionRole::Proportional || control.Kind == TControlKind::Axis;
}

std::string ControlCaption(TGamepadKind kind, TGamepadAction action, const TGamepadControl& control)
{
    if (!ValidControl(kind, control))
        return "?";
    const bool whole = ActionInfo(action).Role == TActionRole::Proportional;
    if (kind == TGamepadKind::Controller) {
        if (control.Kind == TControlKind::Button)
            return std::string(kControllerButtons[control.Index].Caption);
        const TNamedAxis& axis = kControllerAxes[control.Index];
        // A trigger is always shown as one direction, even for a proportional action, because it
        // has only one way to move.
        if (whole && !IsTrigger(kind, control))
            return std::string(axis.Whole) + (control.Direction < 0 ? ", reversed" : "");
        return std::string(control.Direction < 0 ? axis.Negative : axis.Positive);
    }
    switch (control.Kind) {
    case TControlKind::Button: return "Button " + std::to_string(control.Index + 1);
    case TControlKind::Axis:
        if (whole)
            return "Axis " + std::to_string(control.Index) + (control.Direction < 0 ? ", reversed" : "");
        return "Axis " + std::to_string(control.Index) + (control.Direction < 0 ? " -" : " +");
    case TControlKind::Hat:
        return "Hat " + std::to_string(control.Index) + " " + std::string(HatCaption(control.Direction));
    }
    return "?";
}

std::string BindingCaption(TGamepadKind kind, TGamepadAction action, const std::vector<TGamepadControl>& controls)
{
    std::string caption;
    for (const TGamepadControl& control : controls) {
        if (!caption.empty())
            caption += " or ";
        caption += ControlCaption(kind, action, control);
    }
    // "-" stands for an action with no controls, so the caption is never empty.
    return caption.empty() ? "-" : caption;
}

bool ControlsOverlap(const TGamepadControl& a, bool aWhole, const TGamepadControl& b, bool bWhole)
{
    // Controls overlap only when they share kind and index. An axis used whole by either side
    // clashes with both of its directions, so Pan on Axis0 overlaps ZoomTele on Axis0+. Otherwise
    // the directions must be equal, so Axis0+ and Axis0- on two held actions can live side by
    // side. Two buttons both carry direction 0 and therefore overlap.
    if (a.Kind != b.Kind || a.Index != b.Index)
        return false;
    if (a.Kind == TControlKind::Axis && (aWhole || bWhole))
        return true;
    return a.Direction == b.Direction;
}

std::vector<TGamepadAction> Rebind(TGamepadBindings& bindings, TGamepadAction action, const TGamepadControl& control)
{
    const bool whole = ActionInfo(action).Role == TActionRole::Proportional;
    std::vector<TGamepadAction> takenFrom;
    // ActionAt(i) must name the action that IndexOf maps to i, because the loop reads both the
    // binding and the role from i.
    for (size_t i = 0; i < bindings.size(); ++i) {
        const TGamepadAction other = ActionAt(i);
        if (other == action)
            continue;
        const bool otherWhole = ActionInfo(other).Role == TActionRole::Proportional;
        std::vector<TGamepadControl>& controls = bindings[i];
        const auto overlapping = [&](const TGamepadControl& bound) {
            return ControlsOverlap(control, whole, bound, otherWhole);
        };
        // Each action losing a control is reported once, in table order, and only its overlapping
        // controls are removed.
        if (std::any_of(controls.begin(), controls.end(), overlapping)) {
            std::erase_if(controls, overlapping);
            takenFrom.push_back(other);
        }
    }
    // The new control becomes the action's only binding; anything the action held before is
    // dropped.
    bindings[IndexOf(action)] = {control};
    return takenFrom;
}
