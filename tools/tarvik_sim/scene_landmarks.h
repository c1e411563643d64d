#pragma once

#include "i420_frame.h"

#include <array>

// The labelled landmarks of the simulator's scene: discs of one colour with
// their letter above them in a lighter or darker shade, fixed in the world so that tests and demos know
// where to look. Angles in degrees, as the head's: pan right positive, tilt
// up positive. The letter sits outside the disc, so a disc's centre shows
// its colour.
struct TLandmark {
    char Letter;
    double Pan;
    double Tilt;
    double Radius; // the disc's angular radius
    TRgb Colour;
};

inline constexpr std::array<TLandmark, 8> kLandmarks = {{
    {'A', 20.0, 5.0, 2.0, {220, 30, 30}},    // red
    {'B', 80.0, -10.0, 2.0, {240, 220, 30}}, // yellow
    {'C', 140.0, 25.0, 2.5, {110, 40, 170}}, // purple
    {'D', 200.0, 8.0, 1.5, {245, 140, 20}},  // orange
    {'E', 260.0, -25.0, 3.0, {230, 40, 200}}, // magenta
    {'F', 320.0, 45.0, 3.0, {20, 220, 220}}, // cyan
    {'G', 50.0, 75.0, 4.0, {250, 250, 250}}, // white
    {'H', 230.0, -70.0, 4.0, {20, 20, 20}},  // black
}};
