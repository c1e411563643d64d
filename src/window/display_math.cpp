/*
 * Two pure helpers: a channel-by-channel linear blend of packed 0x00BBGGRR colours weighted toward
 * b, and the mapping of a signed speed to a marker coordinate.
 */
#include "window/display_math.h"

#include <algorithm>

TColorValue BlendColors(TColorValue a, TColorValue b, int weight, int total)
{
    if (total <= 0)
        return a & 0x00FFFFFFu;
    weight = std::clamp(weight, 0, total);
    TColorValue result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int byteA = static_cast<int>((a >> shift) & 0xFFu);
        const int byteB = static_cast<int>((b >> shift) & 0xFFu);
        const int mixed = (byteA * (total - weight) + byteB * weight) / total;
        result |= static_cast<TColorValue>(mixed) << shift;
    }
    return result;
}

int MarkerPosition(int speed)
{
    // Speed 63 gives home plus the full reach, a negative speed moves the other way, and the
    // division truncates toward zero.
    return kJoystickHome + speed * kJoystickReach / 63;
}
