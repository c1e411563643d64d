#pragma once

#include <optional>
#include <utility>

// How a dome's lens sees: a pinhole camera whose horizontal field of view
// narrows with the magnification, the magnification running geometrically
// from 1 at the wide end to the zoom ratio at the tele end. The station
// turns a point of the picture into a pan and tilt with it, and the
// simulator renders its scene with the same model, so the two agree.
//
// Angles are degrees. Pan runs from 0 up to 360, right positive; tilt from
// -90 to +90, up positive. Zoom is the fraction of the travel, 0 wide to 1
// tele. Picture points are normalised: x from -1 (left edge) to +1 (right
// edge), y from -1 (top edge) to +1 (bottom edge).
struct TLens {
    double WideHorizontalFov = 60.0;
    double ZoomRatio = 20.0;

    static constexpr double kMinFov = 0.1;
    static constexpr double kMaxFov = 170.0;
    static constexpr double kMinRatio = 1.0;
    static constexpr double kMaxRatio = 1000.0;

    // Within what a lens can be; anything else comes back as the default.
    [[nodiscard]] TLens Sane() const;
};

struct TAim {
    double Pan = 0.0;
    double Tilt = 0.0;
};

// 1 at the wide end, the zoom ratio at the tele end.
[[nodiscard]] double MagnificationAt(const TLens& lens, double zoom);
[[nodiscard]] double HorizontalFovAt(const TLens& lens, double zoom);
// The zoom position whose field of view is `fov`, clamped to the travel.
[[nodiscard]] double ZoomForHorizontalFov(const TLens& lens, double fov);

// Where a point of a picture `aspect` (width / height) times as wide as high,
// taken at `camera` with the horizontal field of view `fov`, lies.
[[nodiscard]] TAim AimAtPoint(const TAim& camera, double fov, double aspect, double x, double y);
// The inverse: where the direction `target` shows in that picture, or
// nothing when it is behind the camera.
[[nodiscard]] std::optional<std::pair<double, double>> PointOfAim(const TAim& camera, double fov, double aspect,
                                                                  const TAim& target);

// 0 up to 360.
[[nodiscard]] double NormalisedPan(double pan);
