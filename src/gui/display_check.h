#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

// Without a display Qt aborts with a page about platform plugins. The
// station looks first and says in one line what to do instead. No Qt here:
// this runs before the application object exists.

// Reads one environment variable; null when it is not set.
using TEnvironmentLookup = std::function<const char*(const char*)>;

// The line to print (without its line end) when the window would have no
// display to show on: neither DISPLAY nor WAYLAND_DISPLAY names one, and no
// platform was chosen with QT_QPA_PLATFORM or Qt's own "-platform NAME"
// option. nullopt when the start may go on. `args` is the command line with
// the program's name first.
[[nodiscard]] std::optional<std::string> MissingDisplayMessage(std::span<char* const> args,
                                                               const TEnvironmentLookup& environment);
