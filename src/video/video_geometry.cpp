/*
 * Maps between the video widget and the picture shown inside it. LetterboxRect fits the picture
 * into the view, keeping its aspect ratio, and centres it; PicturePointAt turns a view position
 * into picture coordinates from -1 to 1 on each axis; FramingOf turns a rectangle in those
 * coordinates into its centre and the field of view that would just contain it.
 */
#include "video/video_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TViewRect LetterboxRect(double viewWidth, double viewHeight, int pictureWidth, int pictureHeight)
{
    if (viewWidth <= 0 || viewHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    // A view of 800 × 600 and a picture of 1920 × 1080 give a scale of min(0.417, 0.556), so the
    // picture is 800 × 450 with 75 pixels above and below.
    const double scale = std::min(viewWidth / pictureWidth, viewHeight / pictureHeight);
    const double width = pictureWidth * scale;
    const double height = pictureHeight * scale;
    return {(viewWidth - width) / 2.0, (viewHeight - height) / 2.0, width, height};
}

std::optional<TPicturePoint> PicturePointAt(const TViewRect& picture, double x, double y)
{
    if (picture.Width <= 0 || picture.Height <= 0)
        return std::nullopt;
    const double px = (x - picture.Left) / picture.Width * 2.0 - 1.0;
    const double py = (y - picture.Top) / picture.Height * 2.0 - 1.0;
    // Points in the letterbox bars fall outside −1 to 1 and give no point.
    if (px < -1.0 || px > 1.0 || py < -1.0 || py > 1.0)
        return std::nullopt;
    return TPicturePoint{px, py};
}

TFraming FramingOf(TPicturePoint a, TPicturePoint b, double fov)
{
    const TPicturePoint centre{(a.X + b.X) / 2.0, (a.Y + b.Y) / 2.0};
    // The share of the half-width and half-height the rectangle spans; the
    // larger one must still fit once the lens narrows.
    const double share = std::max(std::abs(a.X - b.X), std::abs(a.Y - b.Y)) / 2.0;
    constexpr double kRadians = std::numbers::pi / 180.0;
    // The angles are in degrees; with a 60° field and a share of 0.5, tan 30° × 0.5 = 0.289,
    // giving a field of 2 × atan 0.289 ≈ 32.2°. The clamp keeps a zero-sized rectangle from giving
    // a zero field.
    const double halfWidth = std::tan(fov * kRadians / 2.0) * std::clamp(share, 1e-6, 1.0);
    return {centre, 2.0 * std::atan(halfWidth) / kRadians};
}
