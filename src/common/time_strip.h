#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// A frame's render time, painted into the picture as black and white blocks
// so that whoever shows the frame can read from its pixels how old it is.
//
// Along the top edge, a strip 1/24 of the picture's height holds 64 equal
// blocks across the full width: block 0 white and block 1 black (markers),
// blocks 2..49 the time (48 bits, most significant first), blocks 50..57
// the sum of the time's six bytes modulo 256, blocks 58..63 black. White is
// 1. The layout is relative to the picture, so it survives scaling.
//
// The time is milliseconds of std::chrono::steady_clock (CLOCK_MONOTONIC),
// the one clock every process on the machine shares.

inline constexpr int kTimeStripBlocks = 64;
inline constexpr int kTimeStripTimeBits = 48;
inline constexpr uint64_t kTimeStripTimeMask = (uint64_t{1} << kTimeStripTimeBits) - 1;
inline constexpr double kTimeStripHeight = 1.0 / 24.0;

using TTimeStripBits = std::array<bool, kTimeStripBlocks>;

// A block's place in normalised picture coordinates: 0 left or top, 1
// right or bottom.
struct TStripBlock {
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
};

// The blocks for `timeMs`; only its low 48 bits are kept.
[[nodiscard]] TTimeStripBits TimeStripBits(uint64_t timeMs);
// The time the blocks carry; nothing when a marker or the check is wrong.
[[nodiscard]] std::optional<uint64_t> TimeFromStripBits(const TTimeStripBits& bits);

[[nodiscard]] TStripBlock TimeStripBlock(int index);

// Luminance from 0 (black) to 1 (white) at a normalised point of the picture.
using TLuminanceSampler = std::function<double(double x, double y)>;
// Reads the strip from each block's centre, a block being white at half
// luminance or more.
[[nodiscard]] std::optional<uint64_t> DecodeTimeStrip(const TLuminanceSampler& luminance);

// Now on the strip's clock, in the strip's 48 bits.
[[nodiscard]] uint64_t TimeStripNowMs();
