#pragma once

#include <optional>

#include "common/lens_model.h"

// Where a picture sits in a view and what a point of the view is in the
// picture, without any widget: the window only calls these.

struct TViewRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

struct TPicturePoint {
    double X = 0; // -1 left edge .. +1 right edge
    double Y = 0; // -1 top edge .. +1 bottom edge
};

// The largest rectangle of the picture's aspect centred in the view (bars
// at the sides or above and below); empty when either has no size.
[[nodiscard]] TViewRect LetterboxRect(double viewWidth, double viewHeight, int pictureWidth, int pictureHeight);

// The view point (x, y) in the picture, or none when it falls on a bar.
[[nodiscard]] std::optional<TPicturePoint> PicturePointAt(const TViewRect& picture, double x, double y);

// Where to point and which field of view to take so that the picture
// rectangle between `a` and `b` fills the view: its centre and the field
// of view that holds the whole rectangle.
struct TFraming {
    TPicturePoint Centre;
    double HorizontalFov = 0;
};
[[nodiscard]] TFraming FramingOf(TPicturePoint a, TPicturePoint b, double fov);
