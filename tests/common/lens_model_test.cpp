/*
 * Checks the lens model: a zoom in 0 to 1 maps to magnification and horizontal field of view, and
 * picture points in -1 to 1 map to pan and tilt directions and back.
 */
#include "common/lens_model.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LensModel, TheFieldOfViewNarrowsWithTheMagnificationAndBack)
{
    // The magnification grows geometrically from 1 to 20, so half zoom gives the square root of
    // 20.
    const TLens lens{60.0, 20.0};
    EXPECT_DOUBLE_EQ(HorizontalFovAt(lens, 0.0), 60.0);
    EXPECT_NEAR(MagnificationAt(lens, 0.5), std::sqrt(20.0), 1e-12);
    // At the tele end the half-width's tangent is a twentieth of the wide end's.
    EXPECT_NEAR(std::tan(HorizontalFovAt(lens, 1.0) * M_PI / 360.0), std::tan(M_PI / 6.0) / 20.0, 1e-12);
    // ZoomForHorizontalFov undoes HorizontalFovAt across the whole travel.
    for (double zoom : {0.0, 0.1, 0.5, 0.9, 1.0})
        EXPECT_NEAR(ZoomForHorizontalFov(lens, HorizontalFovAt(lens, zoom)), zoom, 1e-9) << zoom;
    // Beyond the travel: clamped.
    EXPECT_EQ(ZoomForHorizontalFov(lens, 120.0), 0.0);
    // A field of view wider than the wide end clamps to 0, and one narrower than the tele end
    // clamps to 1.
    EXPECT_EQ(ZoomForHorizontalFov(lens, 0.01), 1.0);
    // A lens no dome has is taken as the default.
    EXPECT_DOUBLE_EQ(HorizontalFovAt(TLens{0.0, -3.0}, 0.0), TLens{}.WideHorizontalFov);
}

TEST(LensModel, PointsOfThePictureAndDirectionsAreEachOthersInverse)
{
    struct TCase {
        TAim Camera;
        double X, Y;
    };
    const TCase cases[] = {
        {{0.0, 0.0}, 0.0, 0.0},      {{0.0, 0.0}, 1.0, 0.0},     {{350.0, 0.0}, 0.8, -0.3},
        {{90.0, 30.0}, -0.5, 0.7},   {{180.0, -60.0}, 0.9, 0.9}, {{10.0, 85.0}, 0.2, -0.9},
        {{270.0, -89.0}, -0.9, 0.1},
    };
    for (const TCase& c : cases) {
        // The arguments are a field of view of 50 degrees and a 16:9 aspect ratio.
        const TAim aim = AimAtPoint(c.Camera, 50.0, 16.0 / 9.0, c.X, c.Y);
        const auto point = PointOfAim(c.Camera, 50.0, 16.0 / 9.0, aim);
        ASSERT_TRUE(point.has_value());
        EXPECT_NEAR(point->first, c.X, 1e-9) << c.Camera.Pan << "," << c.Camera.Tilt;
        EXPECT_NEAR(point->second, c.Y, 1e-9) << c.Camera.Pan << "," << c.Camera.Tilt;
    }
}

TEST(LensModel, TheEdgesOfALevelPictureAreHalfTheFieldOfViewAway)
{
    const TAim right = AimAtPoint({350.0, 0.0}, 60.0, 16.0 / 9.0, 1.0, 0.0);
    // 350 plus half of 60 is 380, which wraps past north to 20.
    EXPECT_NEAR(right.Pan, 20.0, 1e-9); // across north
    EXPECT_NEAR(right.Tilt, 0.0, 1e-9);
    // Y of -1 is the top edge, so aiming there tilts up by half of 60.
    const TAim top = AimAtPoint({0.0, 0.0}, 60.0, 1.0, 0.0, -1.0);
    EXPECT_NEAR(top.Tilt, 30.0, 1e-9);
    const TAim centre = AimAtPoint({123.0, -45.0}, 10.0, 1.5, 0.0, 0.0);
    EXPECT_NEAR(centre.Pan, 123.0, 1e-9);
    EXPECT_NEAR(centre.Tilt, -45.0, 1e-9);
    // Behind the camera nothing shows.
    EXPECT_FALSE(PointOfAim({0.0, 0.0}, 60.0, 1.0, {180.0, 0.0}).has_value());
    // NormalisedPan wraps into the range 0 up to but not including 360, so -10 gives 350 and 720
    // gives 0.
    EXPECT_DOUBLE_EQ(NormalisedPan(-10.0), 350.0);
    EXPECT_DOUBLE_EQ(NormalisedPan(720.0), 0.0);
}
