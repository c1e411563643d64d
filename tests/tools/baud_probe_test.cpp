/*
 * Checks the rules that choose a serial rate from samples taken at several rates. Each sample
 * records the bytes read and the valid frames found with their bytes. ScoreRate is expected to
 * give the share of bytes that lay in valid frames. IsConvincing needs enough frames and little
 * noise. ChooseRate picks a sample's index or none, and the probe order is checked too.
 */
#include "baud_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills the sample's members in declaration order: rate, bytes read, frames, bytes in frames.
TRateSample Sample(uint32_t baud, size_t bytes, size_t frames, size_t frameBytes)
{
    return {baud, bytes, frames, frameBytes};
}

TEST(BaudProbeTest, ScoreIsTheShareOfBytesInValidFrames)
{
    EXPECT_DOUBLE_EQ(ScoreRate(Sample(2400, 0, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(ScoreRate(Sample(2400, 500, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(ScoreRate(Sample(2400, 21, 3, 21)), 1.0);
    // 21 bytes in frames out of 28 read gives 21 / 28 = 0.75.
    EXPECT_DOUBLE_EQ(ScoreRate(Sample(2400, 28, 3, 21)), 0.75);
    EXPECT_NEAR(ScoreRate(Sample(9600, 1000, 1, 7)), 0.007, 1e-12) << "an accident in noise";
}

TEST(BaudProbeTest, ConvincingNeedsThreeFramesAndHardlyAnyNoise)
{
    EXPECT_FALSE(IsConvincing(Sample(2400, 14, 2, 14))) << "one frame short";
    EXPECT_TRUE(IsConvincing(Sample(2400, 21, 3, 21)));
    // 63 / 70 = 0.9 passes with nine frames, while 63 / 71, about 0.887, fails, so the bound
    // includes 0.9 exactly.
    EXPECT_TRUE(IsConvincing(Sample(2400, 70, 9, 63))) << "exactly nine tenths";
    EXPECT_FALSE(IsConvincing(Sample(2400, 71, 9, 63))) << "just under nine tenths";
}

TEST(BaudProbeTest, ChoosesTheCleanestRateThatGaveValidFrames)
{
    struct TCase {
        std::string Name;
        std::vector<TRateSample> Samples;
        std::optional<size_t> Chosen;
    };
    // In the tie case all three shares are 1.0, and 4800 wins with five frames over two and three.
    // Seven of fourteen bytes (0.5) is chosen while seven of fifteen is not.
    const TCase cases[] = {
        {"nothing read anywhere", {Sample(2400, 0, 0, 0), Sample(4800, 0, 0, 0)}, std::nullopt},
        {"only noise", {Sample(2400, 300, 0, 0), Sample(4800, 600, 1, 7)}, std::nullopt},
        {"one clean frame beats an accident in noise",
         {Sample(2400, 900, 1, 7), Sample(4800, 7, 1, 7), Sample(9600, 0, 0, 0)},
         1},
        {"the better share wins", {Sample(2400, 40, 4, 28), Sample(4800, 30, 4, 28)}, 1},
        {"on a tie more frames win", {Sample(2400, 14, 2, 14), Sample(4800, 35, 5, 35), Sample(9600, 21, 3, 21)}, 1},
        {"half of what was read is enough", {Sample(2400, 14, 1, 7)}, 0},
        {"under half is not", {Sample(2400, 15, 1, 7)}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    // SCOPED_TRACE names the failing case in the test output.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChooseRate(c.Samples), c.Chosen);
    }
}

TEST(BaudProbeTest, TriesThePelcoDefaultsFirstAndEveryRateOnce)
{
    EXPECT_EQ(kProbeRates[0], 2400u);
    EXPECT_EQ(kProbeRates[1], 4800u);
    // Sorted copy: any equal neighbours would mean a rate is tried twice.
    std::vector<uint32_t> sorted(kProbeRates.begin(), kProbeRates.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

} // namespace
