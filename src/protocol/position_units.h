#pragma once

#include <cstdint>

// Positions as they travel in the set-position commands and the replies to
// the position queries: pan in hundredths of a degree (0 to 35999); tilt in
// hundredths of a degree below the horizon, modulo 360 (0 level, 9000
// straight down, 35000 ten degrees up); zoom as a fraction of 65535 of the
// travel. Here angles are degrees with up positive, zoom 0 (wide) to 1 (tele).
[[nodiscard]] double PanDegreesFromLine(uint16_t value);
[[nodiscard]] double TiltDegreesFromLine(uint16_t value);
[[nodiscard]] double ZoomFractionFromLine(uint16_t value);

[[nodiscard]] uint16_t PanLineValue(double degrees);
[[nodiscard]] uint16_t TiltLineValue(double degrees);
[[nodiscard]] uint16_t ZoomLineValue(double fraction);
