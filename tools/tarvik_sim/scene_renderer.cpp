/*
 * Paints one video frame of the simulated scene for a camera pose: a sky and ground gradient row
 * by row, heading marks and numbers along the horizon, compass letters, the lettered landmark
 * discs, and lastly the time strip. A local view class wraps the lens projection for the pose,
 * turning directions into pixels, rows into elevations and degrees into pixel lengths, so each
 * painter only asks it where things fall. Each layer overwrites the one before, so the painting
 * order decides what stays visible; the time strip goes last and covers everything under it.
 */
#include "scene_renderer.h"

#include "bitmap_font.h"
#include "common/time_strip.h"
#include "scene_landmarks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr TRgb kSkyAtHorizon{175, 205, 235};
constexpr TRgb kSkyAtZenith{35, 80, 160};
constexpr TRgb kGroundAtHorizon{125, 115, 80};
constexpr TRgb kGroundAtNadir{55, 60, 40};
constexpr TYuv kMajorMark = {235, 128, 128};
constexpr TYuv kMinorMark = {190, 128, 128};
constexpr TYuv kCompassLetter = {40, 128, 128};
constexpr TYuv kStripWhite = {235, 128, 128};
constexpr TYuv kStripBlack = {16, 128, 128};

// Sizes in degrees of the scene, so that they grow with the zoom.
constexpr double kMajorMarkLength = 1.0;
constexpr double kMinorMarkLength = 0.4;
constexpr double kMajorMarkWidth = 0.15;
constexpr double kMinorMarkWidth = 0.06;
constexpr double kHeadingTextHeight = 1.2;
constexpr double kCompassTextHeight = 2.0;
// Beyond this many pictures' widths from the centre nothing is drawn: a
// point there is near the edge of the lens's half-space and its place is
// numerically wild.
constexpr double kFarOut = 4.0;

TRgb Blend(TRgb from, TRgb to, double t)
{
    // Mixing happens in int after promotion, so b - a may be negative: 200 towards 100 at t 0.25
    // gives 175.
    const auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
    return {mix(from.R, to.R), mix(from.G, to.G), mix(from.B, to.B)};
}

// Half way to black or white, whichever is further: the letter stands out
// from its disc and never shares its colour.
TRgb LetterColourOf(TRgb colour)
{
    const bool light = YuvOf(colour).Y > 128;
    return Blend(colour, light ? TRgb{0, 0, 0} : TRgb{255, 255, 255}, 0.5);
}

// The picture of one pose: projects directions to pixels.
class TView {
public:
    // Pixels per degree at the picture's centre: half the width over the tangent of half the field
    // of view is pixels per radian, then times pi/180; e.g. 90 degrees on 640 pixels gives 320 per
    // radian, about 5.6 per degree.
    TView(const TCameraPose& pose, double fov, int width, int height)
        : Camera{pose.Pan, pose.Tilt}, Fov(fov), Aspect(static_cast<double>(width) / height), Width(width),
          Height(height),
          PixelsPerDegree(width / 2.0 / std::tan(fov * std::numbers::pi / 360.0) * std::numbers::pi / 180.0)
    {
    }

    // The pixel a direction shows at, or nothing when it is behind the
    // camera or far outside the picture.
    [[nodiscard]] std::optional<std::pair<double, double>> Project(const TAim& target) const
    {
        const auto point = PointOfAim(Camera, Fov, Aspect, target);
        if (!point || std::abs(point->first) > kFarOut || std::abs(point->second) > kFarOut * Aspect)
            return std::nullopt;
        // Picture coordinates run from -1 to 1 across each side, so 0 lands at the middle pixel.
        return std::pair{(point->first + 1.0) / 2.0 * Width, (point->second + 1.0) / 2.0 * Height};
    }

    // The elevation seen at the middle of a row; the same across the whole
    // row's horizon side, as the camera has no roll.
    [[nodiscard]] double ElevationOfRow(int row) const
    {
        // The row's centre maps into -1..1 (row 0 of 480 gives about -0.998), and the lens model
        // is asked what elevation the picture's middle column shows there.
        const double y = (row + 0.5) / Height * 2.0 - 1.0;
        return AimAtPoint(Camera, Fov, Aspect, 0.0, y).Tilt;
    }

    [[nodiscard]] double Pixels(double degrees) const { return degrees * PixelsPerDegree; }
    [[nodiscard]] int PictureWidth() const { return Width; }
    [[nodiscard]] int PictureHeight() const { return Height; }

private:
    TAim Camera;
    double Fov;
    double Aspect;
    int Width;
    int Height;
    double PixelsPerDegree;
};

int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

// Text `height` pixels high, centred on `centreX`, its top at `top`.
void PaintText(TI420Frame& frame, std::string_view text, double centreX, double top, double height, TYuv colour)
{
    // Each glyph dot becomes a square cell at least one pixel wide, so tiny text still shows.
    const double cell = std::max(1.0, height / kGlyphHeight);
    const double left = centreX - TextWidth(text) * cell / 2.0;
    // Text lying wholly outside the frame is skipped before any glyph lookup.
    if (left > frame.Width() || left + TextWidth(text) * cell < 0 || top > frame.Height() ||
        top + height < 0)
        return;
    for (size_t i = 0; i < text.size(); ++i) {
        const TGlyph* glyph = GlyphOf(text[i]);
        // A character with no glyph leaves a blank one advance wide, as the position still comes
        // from its index.
        if (!glyph)
            continue;
        const double glyphLeft = left + static_cast<double>(i) * kGlyphAdvance * cell;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (((*glyph)[static_cast<size_t>(row)] >> (kGlyphWidth - 1 - column)) & 1)
                    frame.FillRect(Round(glyphLeft + column * cell), Round(top + row * cell),
                                   Round(glyphLeft + (column + 1) * cell), Round(top + (row + 1) * cell), colour);
    }
}

void PaintSkyAndGround(const TView& view, TI420Frame& frame)
{
    for (int row = 0; row < frame.Height(); ++row) {
        const double elevation = view.ElevationOfRow(row);
        // Elevation over 90 sets the blend, so 45 degrees up paints halfway between horizon and
        // zenith sky.
        const TRgb colour = elevation >= 0.0 ? Blend(kSkyAtHorizon, kSkyAtZenith, elevation / 90.0)
                                             : Blend(kGroundAtHorizon, kGroundAtNadir, -elevation / 90.0);
        frame.FillRow(row, 0, frame.Width(), YuvOf(colour));
    }
}

void PaintHeadingMarks(const TView& view, TI420Frame& frame)
{
    for (int heading = 0; heading < 360; ++heading) {
        const auto at = view.Project({static_cast<double>(heading), 0.0});
        if (!at)
            continue;
        const auto [x, y] = *at;
        const bool major = heading % 10 == 0;
        // Marks stay at least one pixel wide: the half width never drops below 0.5 and the right
        // edge is at least one past the left.
        const double halfWidth = std::max(0.5, view.Pixels(major ? kMajorMarkWidth : kMinorMarkWidth) / 2.0);
        // Marks hang below the horizon point, with their numbers 0.3 degrees under them, while
        // compass letters sit above the horizon.
        const double bottom = y + view.Pixels(major ? kMajorMarkLength : kMinorMarkLength);
        frame.FillRect(Round(x - halfWidth), Round(y), std::max(Round(x - halfWidth) + 1, Round(x + halfWidth)),
                       Round(bottom), major ? kMajorMark : kMinorMark);
        if (major)
            PaintText(frame, std::to_string(heading), x, bottom + view.Pixels(0.3), view.Pixels(kHeadingTextHeight),
                      kMajorMark);
    }
    constexpr std::array<std::pair<double, std::string_view>, 4> kCompass = {
        {{0.0, "N"}, {90.0, "E"}, {180.0, "S"}, {270.0, "W"}}};
    for (const auto& [heading, letter] : kCompass) {
        const auto at = view.Project({heading, 0.0});
        if (at)
            PaintText(frame, letter, at->first, at->second - view.Pixels(0.5 + kCompassTextHeight),
                      view.Pixels(kCompassTextHeight), kCompassLetter);
    }
}

void PaintDisc(TI420Frame& frame, double cx, double cy, double radius, TYuv colour)
{
    const int top = std::max(0, static_cast<int>(std::floor(cy - radius)));
    // The bottom bound adds one so that the row holding the disc's lowest point is included.
    const int bottom = std::min(frame.Height(), static_cast<int>(std::ceil(cy + radius)) + 1);
    for (int row = top; row < bottom; ++row) {
        // Each row is measured at its centre, and the half width follows from the circle: radius 5
        // and dy 3 give 4.
        const double dy = row + 0.5 - cy;
        const double reach = radius * radius - dy * dy;
        if (reach < 0.0)
            continue;
        const double dx = std::sqrt(reach);
        frame.FillRow(row, Round(cx - dx), Round(cx + dx), colour);
    }
}

void PaintLandmarks(const TView& view, TI420Frame& frame)
{
    for (const TLandmark& landmark : kLandmarks) {
        const auto at = view.Project({landmark.Pan, landmark.Tilt});
        if (!at)
            continue;
        const auto [x, y] = *at;
        const double radius = view.Pixels(landmark.Radius);
        // The vertical margin of 2.5 radii leaves room for the letter, whose top lies 2.3 radii
        // above the centre.
        if (x + radius < 0 || x - radius > frame.Width() || y + 2.5 * radius < 0 || y - 2.5 * radius > frame.Height())
            continue;
        const TYuv colour = YuvOf(landmark.Colour);
        PaintDisc(frame, x, y, radius, colour);
        // The letter is as tall as the disc's pixel radius, so it scales with the zoom.
        const double letterHeight = radius;
        PaintText(frame, std::string_view(&landmark.Letter, 1), x, y - radius * 1.3 - letterHeight, letterHeight,
                  YuvOf(LetterColourOf(landmark.Colour)));
    }
}

} // namespace

void TSceneRenderer::Render(const TCameraPose& pose, uint64_t timeMs, TI420Frame& frame) const
{
    // FovAt clamps the zoom to 0..1 before asking the lens.
    const TView view(pose, FovAt(pose.Zoom), frame.Width(), frame.Height());
    PaintSkyAndGround(view, frame);
    PaintHeadingMarks(view, frame);
    PaintLandmarks(view, frame);
    PaintTimeStrip(timeMs, frame);
}

void PaintTimeStrip(uint64_t timeMs, TI420Frame& frame)
{
    const TTimeStripBits bits = TimeStripBits(timeMs);
    for (int i = 0; i < kTimeStripBlocks; ++i) {
        const TStripBlock block = TimeStripBlock(i);
        // Block edges are fractions of the frame, so the strip scales with the picture; a set bit
        // paints white and a clear one black.
        frame.FillRect(Round(block.Left * frame.Width()), Round(block.Top * frame.Height()),
                       Round(block.Right * frame.Width()), Round(block.Bottom * frame.Height()),
                       bits[static_cast<size_t>(i)] ? kStripWhite : kStripBlack);
    }
}
