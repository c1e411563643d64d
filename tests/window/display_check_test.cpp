// The start without a display: one line of advice instead of Qt's abort.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/display_check.h"
#include "support/spawned_process.h"

namespace {

// One way of starting the program: the variables the check may see, the arguments after the
// program's name, and whether the check must refuse, meaning it returns a message.
struct TStart {
    const char* Name;
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Args; // after the program's name
    bool Refused;
};

// Builds an argv whose first entry is `program` and whose rest is `start.Args`, then asks
// MissingDisplayMessage with a lookup served from `start.Environment` alone, so the test's own
// environment never leaks in. A returned message means the start is refused; an empty optional
// means it goes ahead.
std::optional<std::string> Check(const TStart& start, const char* program = "tarvik")
{
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), start.Args.begin(), start.Args.end());
    // The pointers aim into the strings of `texts`, which is complete before they are taken, so no
    // later insertion can move them; `texts` outlives the call.
    std::vector<char*> args;
    for (std::string& text : texts)
        args.push_back(text.data());
    // The returned pointer is the map's own string, which lives in `start` for the whole call.
    return MissingDisplayMessage(args, [&](const char* name) -> const char* {
        const auto found = start.Environment.find(name);
        // A missing name gives nullptr, unlike a name set to an empty value; the "empty names"
        // case shows both count as unset.
        return found == start.Environment.end() ? nullptr : found->second.c_str();
    });
}

// A start is refused only when no display name is set to a value and no platform is named. The
// last case puts the platform's name before a bare "-platform", which is still refused, so the
// value must follow the option.
TEST(DisplayCheck, RefusesOnlyWhenNoDisplayAndNoPlatformIsNamed)
{
    const std::vector<TStart> starts = {
        {"nothing set", {}, {}, true},
        {"X11", {{"DISPLAY", ":0"}}, {}, false},
        {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {"empty names", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
        {"platform chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {"empty platform", {{"QT_QPA_PLATFORM", ""}}, {}, true},
        {"Qt's option", {}, {"-platform", "offscreen"}, false},
        {"Qt's option, two dashes", {}, {"--platform", "offscreen"}, false},
        {"the option without its value", {}, {"-platform"}, true},
        {"another option", {}, {"-style", "fusion"}, true},
        {"the platform's name as an argument", {}, {"offscreen", "-platform"}, true},
    };
    for (const TStart& start : starts)
        EXPECT_EQ(Check(start).has_value(), start.Refused) << start.Name;
}

// The advice names the command to repeat: argv[0] as given, "make run" when MAKELEVEL is set,
// "tarvik" for an empty name, and '?' for each control character, so "tar\nvik\x1B" becomes
// "tar?vik?".
TEST(DisplayCheck, TheAdviceRepeatsHowTheStationWasStarted)
{
    const std::string common = "tarvik: there is no display to show the window on (neither DISPLAY nor "
                               "WAYLAND_DISPLAY is set); start it in a desktop session, or run "
                               "'QT_QPA_PLATFORM=offscreen ";
    const std::string tail = "' to serve only its web panel.";
    EXPECT_EQ(Check({"installed", {}, {}, true}), common + "tarvik" + tail);
    EXPECT_EQ(Check({"by path", {}, {}, true}, "build/default/src/tarvik"), common + "build/default/src/tarvik" + tail);
    EXPECT_EQ(Check({"by make", {{"MAKELEVEL", "1"}}, {}, true}, "build/default/src/tarvik"), common + "make run" + tail);
    EXPECT_EQ(Check({"no name", {}, {}, true}, ""), common + "tarvik" + tail);
    EXPECT_EQ(Check({"odd name", {}, {}, true}, "tar\nvik\x1B"), common + "tar?vik?" + tail);
}

// The real program with nothing in its environment: one line on stderr,
// nothing on stdout, a failure status, and no Qt message.
TEST(DisplayCheck, TheProgramWithAnEmptyEnvironmentSaysWhatToDoInOneLine)
{
    // Runs the built program twice through `env -i`, so DISPLAY, WAYLAND_DISPLAY and
    // QT_QPA_PLATFORM are all absent; the second run adds only MAKELEVEL.
    for (const bool underMake : {false, true}) {
        TSpawnedProcess tarvik;
        std::vector<std::string> args = {"/usr/bin/env", "-i"};
        if (underMake)
            args.emplace_back("MAKELEVEL=1");
        args.emplace_back(TARVIK_EXECUTABLE);
        TSpawnedProcess::TOptions options;
        options.Args = args;
        std::string error;
        ASSERT_TRUE(tarvik.Start(options, error)) << error;
        // Exit status 1 within 30 s; any other status or a hang fails.
        EXPECT_EQ(tarvik.Wait(30000), 1);
        const std::string stderrText = tarvik.Stderr(5000);
        // Exactly one newline in stderr means one line, with no Qt message after it.
        EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
        EXPECT_TRUE(stderrText.starts_with("tarvik: there is no display")) << stderrText;
        const std::string command = underMake ? "make run" : TARVIK_EXECUTABLE;
        EXPECT_NE(stderrText.find("'QT_QPA_PLATFORM=offscreen " + command + "'"), std::string::npos) << stderrText;
        EXPECT_TRUE(tarvik.ReadRemainingLines(1000).empty());
    }
}

} // namespace
