/*
 * Converts colours between RGB and limited-range YUV, and keeps a picture as one byte vector of
 * three planes, sized once in the constructor from padded strides. FillRect writes luma for every
 * covered pixel and chroma for each 2x2 cell whose top-left pixel it covers. PixelAt reads the
 * three planes at one pixel.
 */
#include "i420_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int RoundUp4(int n)
{
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
    return (n + 3) & ~3;
}

uint8_t Byte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

TYuv YuvOf(TRgb colour)
{
    const double r = colour.R / 255.0;
    const double g = colour.G / 255.0;
    const double b = colour.B / 255.0;
    // White (255, 255, 255) gives Y 235 with U and V at 128, the top of the limited range.
    return {Byte(16.0 + 65.481 * r + 128.553 * g + 24.966 * b), Byte(128.0 - 37.797 * r - 74.203 * g + 112.0 * b),
            Byte(128.0 + 112.0 * r - 93.786 * g - 18.214 * b)};
}

TRgb RgbOf(TYuv colour)
{
    const double y = 1.164 * (colour.Y - 16);
    const double u = colour.U - 128;
    const double v = colour.V - 128;
    return {Byte(y + 1.596 * v), Byte(y - 0.392 * u - 0.813 * v), Byte(y + 2.017 * u)};
}

// At 10x4 the strides are 12 and RoundUp4(5) = 8, so Data holds 12*4 + 2*8*2 = 80 bytes, all zero.
TI420Frame::TI420Frame(int width, int height)
    : FrameWidth(width), FrameHeight(height), YStride(RoundUp4(width)), CStride(RoundUp4(width / 2)),
      Data(static_cast<size_t>(YStride) * static_cast<size_t>(height) +
               2 * static_cast<size_t>(CStride) * static_cast<size_t>(height / 2),
           0)
{
}

void TI420Frame::FillRect(int x0, int y0, int x1, int y1, TYuv colour)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, FrameWidth);
    y1 = std::min(y1, FrameHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    uint8_t* luma = Data.data();
    for (int y = y0; y < y1; ++y)
        std::memset(luma + static_cast<size_t>(y) * YStride + x0, colour.Y, static_cast<size_t>(x1 - x0));
    // Cell c starts at pixel 2c, so rounding up keeps the cells whose start lies in [x0, x1): x
    // from 3 to 6 gives cell 2 only.
    const int cx0 = (x0 + 1) / 2;
    const int cx1 = (x1 + 1) / 2;
    const int cy0 = (y0 + 1) / 2;
    const int cy1 = (y1 + 1) / 2;
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    uint8_t* u = Data.data() + UOffset();
    uint8_t* v = Data.data() + VOffset();
    for (int y = cy0; y < cy1; ++y) {
        std::memset(u + static_cast<size_t>(y) * CStride + cx0, colour.U, static_cast<size_t>(cx1 - cx0));
        std::memset(v + static_cast<size_t>(y) * CStride + cx0, colour.V, static_cast<size_t>(cx1 - cx0));
    }
}

TYuv TI420Frame::PixelAt(int x, int y) const
{
    // There is no bounds check, so x and y must lie within the picture.
    const size_t chroma = static_cast<size_t>(y / 2) * CStride + static_cast<size_t>(x / 2);
    return {Data[static_cast<size_t>(y) * YStride + static_cast<size_t>(x)], Data[UOffset() + chroma],
            Data[VOffset() + chroma]};
}
