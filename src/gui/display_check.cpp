#include "gui/display_check.h"

#include <string_view>

namespace {

bool IsSet(const TEnvironmentLookup& environment, const char* name)
{
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

// Qt takes its options with one dash or two.
bool ChoosesPlatform(std::span<char* const> args)
{
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        const std::string_view arg = args[i] == nullptr ? std::string_view() : std::string_view(args[i]);
        if (arg == "-platform" || arg == "--platform")
            return true;
    }
    return false;
}

// How the operator started the station, to repeat it in the advice: make
// passes MAKELEVEL to what its rules run, so there it was `make run`.
std::string StartCommand(std::span<char* const> args, const TEnvironmentLookup& environment)
{
    if (environment("MAKELEVEL") != nullptr)
        return "make run";
    std::string command = args.empty() || args[0] == nullptr || *args[0] == '\0' ? "tarvik" : args[0];
    for (char& c : command) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return command;
}

} // namespace

std::optional<std::string> MissingDisplayMessage(std::span<char* const> args, const TEnvironmentLookup& environment)
{
    if (IsSet(environment, "DISPLAY") || IsSet(environment, "WAYLAND_DISPLAY") ||
        IsSet(environment, "QT_QPA_PLATFORM") || ChoosesPlatform(args))
        return std::nullopt;
    return "tarvik: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "start it in a desktop session, or run 'QT_QPA_PLATFORM=offscreen " +
           StartCommand(args, environment) + "' to serve only its web panel.";
}
