// The picture in the view and the framing of a rectangle, as tables.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "video/video_geometry.h"

namespace {

// The expected rectangles follow from one scale that fits the picture in both directions. For
// 800x480 with 640x480, min(1.25, 1) = 1 gives a 640 wide picture and (800 - 640) / 2 = 80 of bar
// at each side. For 640x600 with 1280x720, min(0.5, 0.83) = 0.5 gives 640x360 and a top of (600 -
// 360) / 2 = 120. A zero size on either side gives an empty rectangle.
TEST(LetterboxRect, KeepsTheAspectAndCentres)
{
    struct TCase {
        double ViewWidth, ViewHeight;
        int PictureWidth, PictureHeight;
        TViewRect Expected;
    };
    const TCase cases[] = {
        {640, 480, 320, 240, {0, 0, 640, 480}},     // same aspect
        {800, 480, 640, 480, {80, 0, 640, 480}},    // bars at the sides
        {640, 600, 1280, 720, {0, 120, 640, 360}},  // bars above and below
        {100, 100, 1, 1, {0, 0, 100, 100}},
        {0, 480, 640, 480, {}},                     // nothing to draw in
        {640, 480, 0, 480, {}},                     // no picture
    };
    for (const TCase& test : cases) {
        const TViewRect rect = LetterboxRect(test.ViewWidth, test.ViewHeight, test.PictureWidth, test.PictureHeight);
        EXPECT_DOUBLE_EQ(rect.Left, test.Expected.Left);
        EXPECT_DOUBLE_EQ(rect.Top, test.Expected.Top);
        EXPECT_DOUBLE_EQ(rect.Width, test.Expected.Width);
        EXPECT_DOUBLE_EQ(rect.Height, test.Expected.Height);
    }
}

// Points map linearly so the picture's edges are -1 and 1: (560, 120) gives (560 - 80) / 640 * 2 -
// 1 = 0.5 and 120 / 480 * 2 - 1 = -0.5. Points in the bars, and any point on an empty rectangle,
// give no value.
TEST(PicturePointAt, EdgesAreMinusOneAndOneAndTheBarsAreNone)
{
    const TViewRect picture{80, 0, 640, 480};
    struct TCase {
        double X, Y;
        std::optional<TPicturePoint> Expected;
    };
    const TCase cases[] = {
        {80, 0, TPicturePoint{-1, -1}},   {720, 480, TPicturePoint{1, 1}}, {400, 240, TPicturePoint{0, 0}},
        {560, 120, TPicturePoint{0.5, -0.5}}, {79.9, 240, std::nullopt},  {720.1, 240, std::nullopt},
        {400, -0.1, std::nullopt},        {400, 480.1, std::nullopt},
    };
    for (const TCase& test : cases) {
        const auto point = PicturePointAt(picture, test.X, test.Y);
        ASSERT_EQ(point.has_value(), test.Expected.has_value()) << test.X << "," << test.Y;
        if (point) {
            EXPECT_DOUBLE_EQ(point->X, test.Expected->X);
            EXPECT_DOUBLE_EQ(point->Y, test.Expected->Y);
        }
    }
    EXPECT_FALSE(PicturePointAt(TViewRect{}, 0, 0));
}

TEST(FramingOf, TheRectanglesCentreAndTheFieldOfViewThatHoldsItAll)
{
    constexpr double kDegree = std::numbers::pi / 180.0;
    // The field of view that shows the given share of the picture's half-extent: 2 * atan(tan(fov
    // / 2) * share), worked in degrees.
    const auto fovForShare = [&](double fov, double share) {
        return 2.0 * std::atan(std::tan(fov * kDegree / 2.0) * share) / kDegree;
    };
    struct TCase {
        TPicturePoint A, B;
        double Fov;
        TPicturePoint Centre;
        double Expected;
    };
    // The corners (0, 0) and (0.5, 0.5) span a half-extent of 0.25 around the centre 0.25. In the
    // last case the half-height of 0.8 beats the half-width of 0.2.
    const TCase cases[] = {
        {{-1, -1}, {1, 1}, 60, {0, 0}, 60},                          // the whole picture: nothing changes
        {{0, 0}, {0.5, 0.5}, 60, {0.25, 0.25}, fovForShare(60, 0.25)},
        {{0.5, 0.5}, {0, 0}, 60, {0.25, 0.25}, fovForShare(60, 0.25)}, // either corner first
        {{-0.2, -0.8}, {0.2, 0.8}, 40, {0, 0}, fovForShare(40, 0.8)},  // the taller side decides
    };
    for (const TCase& test : cases) {
        const TFraming framing = FramingOf(test.A, test.B, test.Fov);
        EXPECT_DOUBLE_EQ(framing.Centre.X, test.Centre.X);
        EXPECT_DOUBLE_EQ(framing.Centre.Y, test.Centre.Y);
        EXPECT_NEAR(framing.HorizontalFov, test.Expected, 1e-9);
    }
}

} // namespace
