#pragma once

#include "common/lens_model.h"

#include <cstdint>

// What the simulator's camera serves: the picture's size and rate and the
// lens it is seen through.
struct TVideoSettings {
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;
    static constexpr int kDefaultRate = 30;
    static constexpr int kMinSide = 16;
    static constexpr int kMaxWidth = 3840;
    static constexpr int kMaxHeight = 2160;
    static constexpr int kMaxRate = 60;

    uint16_t Port = 0; // 0: a free one
    int Width = kDefaultWidth;
    int Height = kDefaultHeight;
    int Rate = kDefaultRate; // frames per second
    TLens Lens;
};
