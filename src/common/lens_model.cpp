/*
 * Models a pan-tilt camera's zoom lens and maps between points in its picture and aims. Aims
 * become unit vectors through DirectionOf and come back through AimOf. AxesOf builds the camera's
 * ahead, right and up axes with no roll, which AimAtPoint and PointOfAim use as a pinhole
 * projection in both directions. Zoom 0..1 maps to magnification exponentially, and each lens
 * calculation first passes the lens through Sane.
 */
#include "common/lens_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

double Radians(double degrees)
{
    return degrees / kDegrees;
}

struct TVector {
    double X; // right of pan 0
    double Y; // up
    double Z; // ahead at pan 0
};

// Pan 0, tilt 0 gives (0,0,1); pan 90 gives (1,0,0), to the right; a positive tilt looks up.
TVector DirectionOf(const TAim& aim)
{
    const double pan = Radians(aim.Pan);
    const double tilt = Radians(aim.Tilt);
    return {std::cos(tilt) * std::sin(pan), std::sin(tilt), std::cos(tilt) * std::cos(pan)};
}

TAim AimOf(const TVector& v)
{
    // The vector need not be of unit length: pan comes from X against Z, tilt from Y against the
    // horizontal length.
    const double horizontal = std::hypot(v.X, v.Z);
    return {NormalisedPan(std::atan2(v.X, v.Z) * kDegrees), std::atan2(v.Y, horizontal) * kDegrees};
}

// The camera's own axes: where it looks, its right and its up.
struct TFrameAxes {
    TVector Ahead;
    TVector Right;
    TVector Up;
};

TFrameAxes AxesOf(const TAim& camera)
{
    const double pan = Radians(camera.Pan);
    const double tilt = Radians(camera.Tilt);
    const TVector ahead = DirectionOf(camera);
    // Right and up are ahead's derivatives in pan and in tilt, of unit length, so the three axes
    // stay orthonormal.
    const TVector right{std::cos(pan), 0.0, -std::sin(pan)};
    const TVector up{-std::sin(tilt) * std::sin(pan), std::cos(tilt), -std::sin(tilt) * std::cos(pan)};
    return {ahead, right, up};
}

double Dot(const TVector& a, const TVector& b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

} // namespace

TLens TLens::Sane() const
{
    TLens sane = *this;
    // The negated test also sends NaN to the default.
    if (!(WideHorizontalFov >= kMinFov && WideHorizontalFov <= kMaxFov))
        sane.WideHorizontalFov = TLens{}.WideHorizontalFov;
    if (!(ZoomRatio >= kMinRatio && ZoomRatio <= kMaxRatio))
        sane.ZoomRatio = TLens{}.ZoomRatio;
    return sane;
}

double NormalisedPan(double pan)
{
    double p = std::fmod(pan, 360.0);
    if (p < 0.0)
        p += 360.0;
    // fmod leaves (-360, 360), and adding 360 to a tiny negative can round to 360, which maps to
    // 0; -30 gives 330, 725 gives 5.
    return p >= 360.0 ? 0.0 : p;
}

double MagnificationAt(const TLens& lens, double zoom)
{
    const TLens sane = lens.Sane();
    // Zoom 0 gives 1 and zoom 1 the full ratio; a ratio of 30 at zoom 0.5 gives about 5.48.
    return std::pow(sane.ZoomRatio, std::clamp(zoom, 0.0, 1.0));
}

double HorizontalFovAt(const TLens& lens, double zoom)
{
    const TLens sane = lens.Sane();
    const double halfWide = std::tan(Radians(sane.WideHorizontalFov) / 2.0);
    // Wide 60° at magnification 2: 2·atan(0.577/2) ≈ 32.2°.
    return 2.0 * std::atan(halfWide / MagnificationAt(sane, zoom)) * kDegrees;
}

double ZoomForHorizontalFov(const TLens& lens, double fov)
{
    const TLens sane = lens.Sane();
    // Without zoom any positive fov gives 0; a fov that is not positive, or NaN, gives 1.
    if (sane.ZoomRatio <= 1.0 || !(fov > 0.0))
        return fov > 0.0 ? 0.0 : 1.0;
    const double magnification = std::tan(Radians(sane.WideHorizontalFov) / 2.0) / std::tan(Radians(fov) / 2.0);
    return std::clamp(std::log(magnification) / std::log(sane.ZoomRatio), 0.0, 1.0);
}

TAim AimAtPoint(const TAim& camera, double fov, double aspect, double x, double y)
{
    const double halfWidth = std::tan(Radians(fov) / 2.0);
    const double halfHeight = halfWidth / aspect;
    const TFrameAxes axes = AxesOf(camera);
    // x and y run -1..1 across the frame, y downward; aspect is width over height.
    const double right = x * halfWidth;
    const double up = -y * halfHeight;
    const TVector ray{axes.Ahead.X + right * axes.Right.X + up * axes.Up.X,
                      axes.Ahead.Y + right * axes.Right.Y + up * axes.Up.Y,
                      axes.Ahead.Z + right * axes.Right.Z + up * axes.Up.Z};
    return AimOf(ray);
}

std::optional<std::pair<double, double>> PointOfAim(const TAim& camera, double fov, double aspect, const TAim& target)
{
    const TFrameAxes axes = AxesOf(camera);
    const TVector ray = DirectionOf(target);
    const double ahead = Dot(ray, axes.Ahead);
    // A target at or behind the camera's plane has no place in the frame, and a near-zero ahead
    // would blow up the division.
    if (ahead <= 1e-9)
        return std::nullopt;
    const double halfWidth = std::tan(Radians(fov) / 2.0);
    const double halfHeight = halfWidth / aspect;
    return std::pair{Dot(ray, axes.Right) / ahead / halfWidth, -Dot(ray, axes.Up) / ahead / halfHeight};
}
