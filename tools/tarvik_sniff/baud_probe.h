#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The rates --baud auto tries, in this order: Pelco-D's usual 2400 and
// Pelco-P's usual 4800 first, then the other rates domes offer.
constexpr std::array<uint32_t, 8> kProbeRates = {2400, 4800, 9600, 1200, 19200, 38400, 57600, 115200};

// What was read while listening at one rate.
struct TRateSample {
    uint32_t Baud = 0;
    size_t Bytes = 0;      // all bytes read
    size_t Frames = 0;     // valid frames
    size_t FrameBytes = 0; // bytes in valid frames
};

// The share of the bytes read that made valid frames: 0 with no valid frame,
// 1 when every byte belonged to one. At a wrong rate the line reads as noise,
// in which a valid frame is a rare accident.
[[nodiscard]] double ScoreRate(const TRateSample& sample);

// Good enough to settle on at once, without trying the other rates: three
// valid frames and hardly a byte besides them.
[[nodiscard]] bool IsConvincing(const TRateSample& sample);

// The rate to settle on after trying them all: the best score among those
// where valid frames made at least half of what was read, more frames
// breaking a tie; none when no rate qualifies.
[[nodiscard]] std::optional<size_t> ChooseRate(std::span<const TRateSample> samples);
