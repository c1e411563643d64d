/*
 * Nearest-rank statistics; Summarize sorts its own copy of the samples.
 */
#include "harness/stats.h"

#include <algorithm>
#include <cmath>

double NearestRank(const std::vector<double>& sorted, double percentile)
{
    if (sorted.empty())
        return 0;
    // E.g. 200 samples at 99 give rank 198; a rank of 0 (percentile 0) is clamped to 1, which is
    // the smallest sample.
    const auto rank = static_cast<size_t>(std::ceil(percentile / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

TSummary Summarize(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    TSummary summary;
    summary.Count = samples.size();
    if (samples.empty())
        return summary;
    summary.Median = NearestRank(samples, 50);
    summary.P99 = NearestRank(samples, 99);
    summary.Max = samples.back();
    return summary;
}
