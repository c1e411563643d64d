/*
 * Converts between the 16-bit position values of the set and reply commands and degrees or zoom
 * fractions. Angles are reduced modulo a full turn counted in hundredths.
 */
#include "protocol/position_units.h"

#include <algorithm>
#include <cmath>

#include "protocol/extended_command.h"

namespace {

constexpr long kHundredthsPerTurn = 36000;

uint16_t HundredthsOfTurn(double degrees)
{
    // In C++, % keeps the sign, so -10 degrees gives -1000, which becomes 35000.
    long value = std::lround(degrees * 100.0) % kHundredthsPerTurn;
    if (value < 0)
        value += kHundredthsPerTurn;
    return static_cast<uint16_t>(value);
}

} // namespace

double PanDegreesFromLine(uint16_t value)
{
    return static_cast<double>(value % kHundredthsPerTurn) / 100.0;
}

double TiltDegreesFromLine(uint16_t value)
{
    const double below = static_cast<double>(value % kHundredthsPerTurn) / 100.0;
    // 35000 reads as 350 below, so 10 up; 9000 reads as -90.
    return below <= 180.0 ? -below : 360.0 - below;
}

double ZoomFractionFromLine(uint16_t value)
{
    return static_cast<double>(value) / kFullZoomPosition;
}

uint16_t PanLineValue(double degrees)
{
    return HundredthsOfTurn(degrees);
}

uint16_t TiltLineValue(double degrees)
{
    return HundredthsOfTurn(-std::clamp(degrees, -90.0, 90.0));
}

uint16_t ZoomLineValue(double fraction)
{
    return static_cast<uint16_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * kFullZoomPosition));
}
