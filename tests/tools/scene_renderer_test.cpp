/*
 * Tests for the scene renderer and the I420 frame it draws into. A fixed pose is rendered into a
 * fresh frame, and pixel colours are checked against where the lens model says a direction should
 * appear. That position comes from PointOfAim and the lens's field of view at the pose's zoom, and
 * the checks cover landmarks, the horizon, panning, zoom and the time strip at several frame
 * sizes. The last test checks the frame's colour conversion, strides and rectangle clipping
 * directly.
 */
#include "common/lens_model.h"
#include "common/time_strip.h"
#include "i420_frame.h"
#include "scene_landmarks.h"
#include "scene_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kAspect = static_cast<double>(kWidth) / kHeight;
const TLens kLens{60.0, 20.0};

// Each channel may differ by up to `tolerance`, which absorbs the loss from converting to YUV and
// back.
bool Near(TRgb a, TRgb b, int tolerance = 8)
{
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

TRgb RgbAt(const TI420Frame& frame, int x, int y)
{
    return RgbOf(frame.PixelAt(x, y));
}

struct TBlob {
    double X = 0.0;
    double Y = 0.0;
    int Pixels = 0;
};

// The pixels of `colour` within `reach` of (x, y): their centre and count.
TBlob FindColour(const TI420Frame& frame, TRgb colour, double x, double y, double reach)
{
    // Scans the square window clamped to the frame and counts each hit at its pixel centre (+0.5).
    // With no hit, Pixels, X and Y all stay 0, so callers check Pixels first.
    TBlob blob;
    double sumX = 0.0;
    double sumY = 0.0;
    for (int py = std::max(0, static_cast<int>(y - reach)); py < std::min(frame.Height(), static_cast<int>(y + reach));
         ++py)
        for (int px = std::max(0, static_cast<int>(x - reach)); px < std::min(frame.Width(), static_cast<int>(x + reach));
             ++px)
            if (Near(RgbAt(frame, px, py), colour)) {
                sumX += px + 0.5;
                sumY += py + 0.5;
                blob.Pixels++;
            }
    if (blob.Pixels > 0) {
        blob.X = sumX / blob.Pixels;
        blob.Y = sumY / blob.Pixels;
    }
    return blob;
}

// Where the lens model says a direction shows, in pixels.
std::optional<std::pair<double, double>> ExpectedPixel(const TCameraPose& pose, const TAim& target)
{
    // The mapping treats PointOfAim's result as -1 to 1 across the frame, so 0 gives pixel 640
    // across and 360 down. No result means the target is out of view.
    const auto point = PointOfAim({pose.Pan, pose.Tilt}, HorizontalFovAt(kLens, pose.Zoom), kAspect, target);
    if (!point)
        return std::nullopt;
    return std::pair{(point->first + 1.0) / 2.0 * kWidth, (point->second + 1.0) / 2.0 * kHeight};
}

TI420Frame Rendered(const TCameraPose& pose, uint64_t timeMs = 0)
{
    // A fresh frame per call, so nothing from an earlier render remains.
    TI420Frame frame(kWidth, kHeight);
    TSceneRenderer(kLens).Render(pose, timeMs, frame);
    return frame;
}

} // namespace

TEST(SceneRenderer, EachLandmarkShowsWhereTheLensModelPutsIt)
{
    for (const TLandmark& landmark : kLandmarks) {
        SCOPED_TRACE(std::string(1, landmark.Letter));
        // Straight ahead: the centre pixel has its colour.
        const TI420Frame ahead = Rendered({landmark.Pan, landmark.Tilt, 0.0});
        EXPECT_TRUE(Near(RgbAt(ahead, kWidth / 2, kHeight / 2), landmark.Colour));

        // Off to one side and zoomed in a little: where PointOfAim says.
        const TCameraPose pose{NormalisedPan(landmark.Pan - 6.0), std::clamp(landmark.Tilt + 3.0, -90.0, 90.0), 0.2};
        const auto expected = ExpectedPixel(pose, {landmark.Pan, landmark.Tilt});
        ASSERT_TRUE(expected);
        const TI420Frame off = Rendered(pose);
        const TBlob blob = FindColour(off, landmark.Colour, expected->first, expected->second, 150);
        ASSERT_GT(blob.Pixels, 100);
        EXPECT_NEAR(blob.X, expected->first, 2.0);
        EXPECT_NEAR(blob.Y, expected->second, 2.0);
    }
}

TEST(SceneRenderer, PanningMovesTheSceneAgainstTheTurnAndZoomEnlargesIt)
{
    const TLandmark& a = kLandmarks[0];
    const auto blobAt = [&](const TCameraPose& pose) {
        const auto expected = ExpectedPixel(pose, {a.Pan, a.Tilt});
        return expected ? FindColour(Rendered(pose), a.Colour, expected->first, expected->second, 400) : TBlob{};
    };
    // Panning past the landmark (a.Pan + 5) must put it more than 50 px left of centre, and
    // panning short of it must put it to the right.
    const TBlob left = blobAt({a.Pan + 5.0, a.Tilt, 0.0});
    const TBlob right = blobAt({a.Pan - 5.0, a.Tilt, 0.0});
    ASSERT_GT(left.Pixels, 0);
    ASSERT_GT(right.Pixels, 0);
    EXPECT_LT(left.X, kWidth / 2 - 50) << "the head turned right: the landmark went left";
    EXPECT_GT(right.X, kWidth / 2 + 50);
    const TBlob low = blobAt({a.Pan, a.Tilt + 4.0, 0.0});
    EXPECT_GT(low.Y, kHeight / 2 + 50) << "the head tilted up: the landmark went down";

    const TBlob wide = blobAt({a.Pan, a.Tilt, 0.0});
    const TBlob closer = blobAt({a.Pan, a.Tilt, 0.3});
    ASSERT_GT(wide.Pixels, 0);
    // Zoom 0.3 enlarges linear size by MagnificationAt, so the pixel count should grow by its
    // square, within 10%.
    const double magnification = MagnificationAt(kLens, 0.3);
    EXPECT_NEAR(static_cast<double>(closer.Pixels) / wide.Pixels, magnification * magnification,
                0.1 * magnification * magnification)
        << "the area grows with the square of the magnification";
}

TEST(SceneRenderer, TheHorizonSplitsSkyFromGroundWhereTheLensPutsIt)
{
    for (const double tilt : {0.0, 10.0, -12.0}) {
        SCOPED_TRACE(tilt);
        const TCameraPose pose{100.0, tilt, 0.0};
        const auto horizon = ExpectedPixel(pose, {100.0, 0.0});
        ASSERT_TRUE(horizon);
        const TI420Frame frame = Rendered(pose);
        // The predicted horizon row for each tilt: 3 rows above it must be sky and 3 rows below it
        // ground.
        const int row = static_cast<int>(std::lround(horizon->second));
        for (const int x : {100, 900}) { // clear of marks and landmarks
            const TRgb sky = RgbAt(frame, x, row - 3);
            const TRgb ground = RgbAt(frame, x, row + 3);
            EXPECT_GT(sky.B, sky.R + 40) << "blue above";
            EXPECT_GT(ground.R, ground.B + 20) << "brown below";
        }
    }
    EXPECT_GT(RgbAt(Rendered({0.0, 90.0, 0.0}), kWidth / 2, kHeight / 2).B, 120) << "straight up: sky only";
}

TEST(SceneRenderer, TheTimeStripIsPaintedOverEverythingAtAnySize)
{
    struct TCase {
        int Width, Height;
        TCameraPose Pose;
    };
    const TCase cases[] = {
        {1280, 720, {kLandmarks[6].Pan, 15.0, 0.0}}, // the white landmark under the strip
        {322, 182, {0.0, 0.0, 1.0}},                 // rows padded to 4 bytes
        {64, 48, {90.0, -30.0, 0.5}},
    };
    const uint64_t time = TimeStripNowMs();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        TI420Frame frame(c.Width, c.Height);
        TSceneRenderer(kLens).Render(c.Pose, time, frame);
        // Samples luma at a fraction of the frame, clamped to the last pixel, and scales
        // video-range Y (16 to 235) onto 0 to 1.
        const auto luminance = [&](double x, double y) {
            const int px = std::min(c.Width - 1, static_cast<int>(x * c.Width));
            const int py = std::min(c.Height - 1, static_cast<int>(y * c.Height));
            return (frame.PixelAt(px, py).Y - 16) / 219.0;
        };
        // The decoded time must match exactly, even over the white landmark and on frames as small
        // as 64x48.
        EXPECT_EQ(DecodeTimeStrip(luminance), time);
    }
}

TEST(I420Frame, ColoursGoThroughTheFrameAndBack)
{
    for (const TRgb colour : {TRgb{0, 0, 0}, TRgb{255, 255, 255}, TRgb{220, 30, 30}, TRgb{20, 220, 220}})
        EXPECT_TRUE(Near(RgbOf(YuvOf(colour)), colour, 2)) << int(colour.R) << "," << int(colour.G);
    // For 10x4, luma rows of 10 round up to a 12-byte stride and chroma rows of 5 to an 8-byte
    // stride. Two chroma planes of 2 rows each then give 48 + 32 bytes.
    TI420Frame frame(10, 4);
    EXPECT_EQ(frame.LumaStride(), 12);
    EXPECT_EQ(frame.ChromaStride(), 8);
    EXPECT_EQ(frame.Bytes().size(), 12u * 4 + 2 * 8 * 2);
    // The rectangle is clipped to the frame and covers x 0 to 2 on every row. The Y 200 and V 20
    // checks show the triple is read as Y, U, V.
    frame.FillRect(-5, -5, 3, 100, {200, 10, 20});
    EXPECT_EQ(frame.PixelAt(2, 3).Y, 200);
    EXPECT_EQ(frame.PixelAt(3, 3).Y, 0) << "up to, not including, x1";
    // Pixel (3,3) shares its chroma cell with (2,2), (3,2) and (2,3), and the cell takes the
    // colour of its covered top-left pixel.
    EXPECT_EQ(frame.PixelAt(2, 3).V, 20) << "the chroma cell of a covered top-left pixel";
}
