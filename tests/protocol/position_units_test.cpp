#include "protocol/position_units.h"

#include <gtest/gtest.h>

TEST(PositionUnits, LineValuesAndDegreesAgreeBothWays)
{
    struct TCase {
        double Tilt;
        uint16_t Line;
    };
    // Tilt counts down from the horizon, modulo a turn.
    for (const TCase& c : {TCase{0.0, 0}, TCase{-90.0, 9000}, TCase{10.0, 35000}, TCase{-0.01, 1}, TCase{0.01, 35999},
                           TCase{90.0, 27000}}) {
        EXPECT_EQ(TiltLineValue(c.Tilt), c.Line) << c.Tilt;
        EXPECT_NEAR(TiltDegreesFromLine(c.Line), c.Tilt, 1e-9) << c.Line;
    }
    EXPECT_EQ(TiltLineValue(-120.0), 9000); // beyond straight down: clamped
    EXPECT_EQ(PanLineValue(359.996), 0);    // rounds up into the next turn
    EXPECT_EQ(PanLineValue(-10.0), 35000);
    EXPECT_DOUBLE_EQ(PanDegreesFromLine(12345), 123.45);
    EXPECT_DOUBLE_EQ(PanDegreesFromLine(36000), 0.0); // beyond the range: taken modulo a turn
    EXPECT_EQ(ZoomLineValue(1.0), 65535);
    EXPECT_EQ(ZoomLineValue(-1.0), 0);
    EXPECT_EQ(ZoomLineValue(0.5), 32768);
    EXPECT_DOUBLE_EQ(ZoomFractionFromLine(65535), 1.0);
}
