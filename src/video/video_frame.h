#pragma once

#include <cstdint>
#include <vector>

// One decoded picture, 32 bits a pixel in memory order B, G, R, x (Qt's
// RGB32 on a little-endian machine), rows `Stride` bytes apart.
struct TVideoFrame {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    // Counted from 1 since the pipeline started, across restarts.
    uint64_t Number = 0;
    std::vector<uint8_t> Pixels;
};
