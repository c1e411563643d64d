/*
 * Turns a millisecond time into the 64 black and white blocks of the strip and reads it back.
 * TimeStripBits keeps the low 48 bits, sets the white marker, then writes the time and its byte
 * sum. TimeFromStripBits rebuilds the number and accepts it only if both markers, the black tail
 * and the sum all match. DecodeTimeStrip samples each block's centre and passes the result to
 * TimeFromStripBits.
 */
#include "common/time_strip.h"

#include <chrono>

namespace {

constexpr int kFirstTimeBlock = 2;
constexpr int kFirstCheckBlock = kFirstTimeBlock + kTimeStripTimeBits;
constexpr int kCheckBits = 8;
constexpr int kTimeBytes = kTimeStripTimeBits / 8;

// The check is the sum of the six low bytes, kept to 8 bits: 0x0102 gives 1 + 2 = 3. At most 6 ×
// 255 = 1530, so the unsigned sum cannot overflow.
uint8_t CheckOf(uint64_t time)
{
    unsigned sum = 0;
    for (int i = 0; i < kTimeBytes; ++i)
        sum += static_cast<unsigned>((time >> (8 * i)) & 0xFF);
    return static_cast<uint8_t>(sum & 0xFF);
}

// Most significant bit first: value 5 with count 3 at block 2 sets blocks 2, 3, 4 to 1, 0, 1.
void PutBits(TTimeStripBits& bits, int first, int count, uint64_t value)
{
    for (int i = 0; i < count; ++i)
        bits[static_cast<size_t>(first + i)] = ((value >> (count - 1 - i)) & 1) != 0;
}

uint64_t GetBits(const TTimeStripBits& bits, int first, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 1) | (bits[static_cast<size_t>(first + i)] ? 1 : 0);
    return value;
}

} // namespace

TTimeStripBits TimeStripBits(uint64_t timeMs)
{
    const uint64_t time = timeMs & kTimeStripTimeMask;
    TTimeStripBits bits{};
    bits[0] = true;
    PutBits(bits, kFirstTimeBlock, kTimeStripTimeBits, time);
    PutBits(bits, kFirstCheckBlock, kCheckBits, CheckOf(time));
    return bits;
}

std::optional<uint64_t> TimeFromStripBits(const TTimeStripBits& bits)
{
    if (!bits[0] || bits[1])
        return std::nullopt;
    // Blocks 58..63 must be black too.
    for (int i = kFirstCheckBlock + kCheckBits; i < kTimeStripBlocks; ++i)
        if (bits[static_cast<size_t>(i)])
            return std::nullopt;
    const uint64_t time = GetBits(bits, kFirstTimeBlock, kTimeStripTimeBits);
    if (GetBits(bits, kFirstCheckBlock, kCheckBits) != CheckOf(time))
        return std::nullopt;
    return time;
}

TStripBlock TimeStripBlock(int index)
{
    const double width = 1.0 / kTimeStripBlocks;
    // Block 10 spans x from 10/64 to 11/64 and y from 0 to 1/24.
    return {index * width, 0.0, (index + 1) * width, kTimeStripHeight};
}

std::optional<uint64_t> DecodeTimeStrip(const TLuminanceSampler& luminance)
{
    TTimeStripBits bits{};
    for (int i = 0; i < kTimeStripBlocks; ++i) {
        const TStripBlock block = TimeStripBlock(i);
        bits[static_cast<size_t>(i)] = luminance((block.Left + block.Right) / 2, (block.Top + block.Bottom) / 2) >= 0.5;
    }
    return TimeFromStripBits(bits);
}

uint64_t TimeStripNowMs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Masked like TimeStripBits, so it compares directly with a decoded time.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) &
           kTimeStripTimeMask;
}
