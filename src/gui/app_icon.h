#pragma once

#include <string_view>

// The station's icon, a camera on a pan/tilt head, as a 256-pixel PNG:
// rendered at build time from the same drawing the desktop's menu shows, and
// compiled into the program so the window has it wherever the program runs.
[[nodiscard]] std::string_view EmbeddedApplicationIconPng();
