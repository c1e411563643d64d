/*
 * Scores what was read at one rate and picks a rate from the scores: IsConvincing checks one
 * sample as it comes, ChooseRate weighs all of them.
 */
#include "baud_probe.h"

namespace {

constexpr size_t kConvincingFrames = 3;
constexpr double kConvincingScore = 0.9;
constexpr double kQualifyingScore = 0.5;

} // namespace

double ScoreRate(const TRateSample& sample)
{
    if (sample.Frames == 0 || sample.Bytes == 0)
        return 0.0;
    // Example: 30 bytes read, 21 of them in valid frames, scores 0.7.
    return static_cast<double>(sample.FrameBytes) / static_cast<double>(sample.Bytes);
}

bool IsConvincing(const TRateSample& sample)
{
    return sample.Frames >= kConvincingFrames && ScoreRate(sample) >= kConvincingScore;
}

std::optional<size_t> ChooseRate(std::span<const TRateSample> samples)
{
    std::optional<size_t> best;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double score = ScoreRate(samples[i]);
        if (score < kQualifyingScore)
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const double bestScore = ScoreRate(samples[*best]);
        // On equal score and equal frames the earlier sample stays, so kProbeRates order breaks
        // the last tie.
        if (score > bestScore || (score == bestScore && samples[i].Frames > samples[*best].Frames))
            best = i;
    }
    return best;
}
