#pragma once

#include <cstdio>
#include <string>

// What the caption, the About tab and the version link show.
constexpr double ProgramVersion = 5.6;
constexpr int ProgramYear = 2011;
constexpr const char* kApplicationTitle = "Tarvik";

// The window's caption, which also names the web server, in the window and
// in the daemon alike.
[[nodiscard]] inline std::string ProgramCaption()
{
    char caption[64];
    std::snprintf(caption, sizeof caption, "Tarvik %.1f (Server)     MORWEN %i", ProgramVersion, ProgramYear);
    return caption;
}
