/*
 * Tests that a millisecond time survives being turned into a strip of blocks along a picture's top
 * edge and read back. TimeStripBits gives one bit per block; the tests check its two marker
 * blocks, its time bits in most-significant-first order, and that decoding refuses any single
 * flipped block. TimeStripBlock gives each block's rectangle as fractions of the picture. The
 * helpers paint those rectangles into a grey image, rescale it the way a viewer might, and wrap it
 * as a luminance sampler, so DecodeTimeStrip is tried on real pixels.
 */
#include "common/time_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A grey picture with the strip painted in, as a renderer paints it.
struct TGreyImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    // Pixels are stored row by row, so pixel (x, y) is at y * Width + x. Nothing is
    // bounds-checked, so callers keep x and y inside the picture.
    [[nodiscard]] uint8_t At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

TGreyImage PaintedStrip(int width, int height, uint64_t timeMs)
{
    // Every pixel starts mid-grey (128), between the 16 painted for a clear bit and the 235
    // painted for a set one.
    TGreyImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 128)};
    const TTimeStripBits bits = TimeStripBits(timeMs);
    for (int i = 0; i < kTimeStripBlocks; ++i) {
        const TStripBlock block = TimeStripBlock(i);
        // Fractions are rounded to whole pixels, so neighbouring blocks share a boundary with no
        // gap and no overlap. At height 360, a block from 0 to 1/24 covers rows 0 to 14.
        for (int y = static_cast<int>(std::lround(block.Top * height)); y < std::lround(block.Bottom * height); ++y)
            for (int x = static_cast<int>(std::lround(block.Left * width)); x < std::lround(block.Right * width); ++x)
                image.Pixels[static_cast<size_t>(y * width + x)] = bits[static_cast<size_t>(i)] ? 235 : 16;
    }
    return image;
}

// Nearest-neighbour scaling, as a cheap viewer scales.
TGreyImage Scaled(const TGreyImage& image, double factor)
{
    // Sizes are truncated: 640 x 360 scaled by 0.37 becomes 236 x 133.
    const int width = static_cast<int>(image.Width * factor);
    const int height = static_cast<int>(image.Height * factor);
    TGreyImage scaled{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            scaled.Pixels[static_cast<size_t>(y * width + x)] =
                image.At(std::min(image.Width - 1, static_cast<int>(x / factor)),
                         std::min(image.Height - 1, static_cast<int>(y / factor)));
    return scaled;
}

TLuminanceSampler SamplerOf(const TGreyImage& image)
{
    // The sampler holds the image by reference, so the image must outlive every call to it.
    return [&image](double x, double y) {
        // Coordinates are fractions of width and height. x = 1.0 gives Width, which is clamped to
        // the last column.
        const int px = std::clamp(static_cast<int>(x * image.Width), 0, image.Width - 1);
        const int py = std::clamp(static_cast<int>(y * image.Height), 0, image.Height - 1);
        // Levels come back in 0..1, so a painted 16 reads about 0.063 and a painted 235 about
        // 0.92.
        return image.At(px, py) / 255.0;
    };
}

} // namespace

TEST(TimeStrip, TimesGoRoundTheBitsAndBack)
{
    for (const uint64_t time : {uint64_t{0}, uint64_t{1}, uint64_t{0x123456789ABC}, kTimeStripTimeMask,
                                uint64_t{86'400'000} * 365}) {
        const TTimeStripBits bits = TimeStripBits(time);
        EXPECT_TRUE(bits[0]) << "white marker";
        EXPECT_FALSE(bits[1]) << "black marker";
        EXPECT_EQ(TimeFromStripBits(bits), time) << time;
    }
    // The time field is 48 bits wide, so mask + 5 is 2^48 + 4 and only 4 remains.
    EXPECT_EQ(TimeFromStripBits(TimeStripBits(kTimeStripTimeMask + 5)), 4u) << "only the low 48 bits are carried";
    // Most significant bit first: 2^47 lights block 2 alone among the time blocks.
    const TTimeStripBits top = TimeStripBits(uint64_t{1} << 47);
    // Block 2 carries bit 47, block 3 carries bit 46, and block 49 carries bit 0.
    EXPECT_TRUE(top[2]);
    EXPECT_FALSE(top[3]);
    EXPECT_FALSE(top[49]);
}

TEST(TimeStrip, AnyDamagedBlockIsRefused)
{
    const TTimeStripBits good = TimeStripBits(0x0000A5A5F00D);
    ASSERT_TRUE(TimeFromStripBits(good).has_value());
    // Each marker, a time bit, each check bit and each trailing block.
    std::vector<int> damaged = {0, 1, 2, 30, 49};
    // Blocks from 50 onward hold the check bits and the rest of the strip, and flipping any one of
    // them must also make decoding fail.
    for (int i = 50; i < kTimeStripBlocks; ++i)
        damaged.push_back(i);
    for (const int block : damaged) {
        TTimeStripBits bits = good;
        bits[static_cast<size_t>(block)] = !bits[static_cast<size_t>(block)];
        EXPECT_FALSE(TimeFromStripBits(bits).has_value()) << "block " << block;
    }
    EXPECT_FALSE(TimeFromStripBits(TTimeStripBits{}).has_value()) << "a black strip";
}

TEST(TimeStrip, TheBlocksTileTheTopEdge)
{
    const TStripBlock first = TimeStripBlock(0);
    const TStripBlock last = TimeStripBlock(kTimeStripBlocks - 1);
    EXPECT_DOUBLE_EQ(first.Left, 0.0);
    EXPECT_DOUBLE_EQ(first.Top, 0.0);
    // The strip is 1/24 of the picture's height tall.
    EXPECT_DOUBLE_EQ(first.Bottom, 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(last.Right, 1.0);
    // Neighbouring blocks touch exactly, with no gap between them.
    EXPECT_DOUBLE_EQ(TimeStripBlock(10).Right, TimeStripBlock(11).Left);
}

TEST(TimeStrip, DecodesFromAPictureScaledByAnyFactor)
{
    const uint64_t time = 0x00F1E2D3C4B5;
    const TGreyImage image = PaintedStrip(640, 360, time);
    EXPECT_EQ(DecodeTimeStrip(SamplerOf(image)), time);
    // The factors are below and above one and not whole, so block edges fall between pixels.
    for (const double factor : {0.37, 0.8, 1.37, 2.55}) {
        const TGreyImage scaled = Scaled(image, factor);
        EXPECT_EQ(DecodeTimeStrip(SamplerOf(scaled)), time) << "scaled by " << factor;
    }
    // Plain grey matches neither painted level, so no strip can be found.
    const TGreyImage grey{64, 48, std::vector<uint8_t>(64 * 48, 128)};
    EXPECT_FALSE(DecodeTimeStrip(SamplerOf(grey)).has_value()) << "a picture without a strip";
}

TEST(TimeStrip, NowAdvancesOnTheSharedClock)
{
    const uint64_t before = TimeStripNowMs();
    const uint64_t after = TimeStripNowMs();
    // Two reads in a row never go backwards, and the value fits in the 48 bits the strip carries.
    EXPECT_LE(before, after);
    EXPECT_LE(after, kTimeStripTimeMask);
}
