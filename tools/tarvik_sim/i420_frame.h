#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRgb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
};

// A colour as the frame stores it: BT.601, limited range.
struct TYuv {
    uint8_t Y = 16;
    uint8_t U = 128;
    uint8_t V = 128;
};

[[nodiscard]] TYuv YuvOf(TRgb colour);
[[nodiscard]] TRgb RgbOf(TYuv colour);

// A picture in I420 (planar Y, then U and V at half the width and height),
// laid out as GStreamer lays out I420 by default: each plane's rows padded
// to a multiple of 4 bytes, the planes one after the other. Width and height
// are even.
class TI420Frame {
public:
    TI420Frame(int width, int height);

    [[nodiscard]] int Width() const { return FrameWidth; }
    [[nodiscard]] int Height() const { return FrameHeight; }
    [[nodiscard]] const std::vector<uint8_t>& Bytes() const { return Data; }
    [[nodiscard]] int LumaStride() const { return YStride; }
    [[nodiscard]] int ChromaStride() const { return CStride; }
    [[nodiscard]] size_t UOffset() const { return static_cast<size_t>(YStride) * static_cast<size_t>(FrameHeight); }
    [[nodiscard]] size_t VOffset() const
    {
        return UOffset() + static_cast<size_t>(CStride) * static_cast<size_t>(FrameHeight / 2);
    }

    // Fills the pixels from (x0, y0) up to, not including, (x1, y1), clipped
    // to the picture. Chroma is shared by 2x2 pixels: a cell takes the colour
    // when the rectangle covers its top-left pixel.
    void FillRect(int x0, int y0, int x1, int y1, TYuv colour);
    void FillRow(int y, int x0, int x1, TYuv colour) { FillRect(x0, y, x1, y + 1, colour); }

    [[nodiscard]] TYuv PixelAt(int x, int y) const;

private:
    int FrameWidth;
    int FrameHeight;
    int YStride;
    int CStride;
    std::vector<uint8_t> Data;
};
