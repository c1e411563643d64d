#include "common/joystick_speed.h"

#include <algorithm>

TJoystickAxis JoystickAxis(int delta)
{
    int displacement = std::clamp(delta, -kJoystickReach, kJoystickReach);
    int beyond = 0;
    if (displacement > kJoystickDeadZone)
        beyond = displacement - kJoystickDeadZone;
    else if (displacement < -kJoystickDeadZone)
        beyond = displacement + kJoystickDeadZone;
    else
        displacement = 0;

    // 64/75 maps the 75 pixels beyond the dead zone onto 0..64; only the
    // full reach exceeds 63 and is sent as the full 255.
    int speed = beyond * 64 / 75;
    if (speed > 63)
        speed = 255;
    else if (speed < -63)
        speed = -255;
    return {displacement, speed};
}
