#pragma once

#include "common/lens_model.h"
#include "i420_frame.h"

#include <algorithm>
#include <cstdint>

// Where the simulated camera looks: the head's pan and tilt in degrees and
// its zoom as the fraction of the travel (0 wide, 1 tele).
struct TCameraPose {
    double Pan = 0.0;
    double Tilt = 0.0;
    double Zoom = 0.0;
};

// Paints the simulator's 360 degree scene as the lens sees it from a pose:
// sky above and ground below the horizon, a heading mark every degree (every
// tenth one long and numbered), the compass letters, the landmarks, and the
// time strip over everything. The camera has no roll, so the horizon is a
// horizontal line and the sky and ground are worked out once a row; only
// the marks and landmarks are projected, one point each.
class TSceneRenderer {
public:
    explicit TSceneRenderer(const TLens& lens) : Lens(lens.Sane()) {}

    // Paints all of `frame`; `timeMs` goes into the time strip.
    void Render(const TCameraPose& pose, uint64_t timeMs, TI420Frame& frame) const;

    [[nodiscard]] double FovAt(double zoom) const { return HorizontalFovAt(Lens, std::clamp(zoom, 0.0, 1.0)); }

private:
    TLens Lens;
};

// Paints the time strip for `timeMs` into the top of `frame`.
void PaintTimeStrip(uint64_t timeMs, TI420Frame& frame);
