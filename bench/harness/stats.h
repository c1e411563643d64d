#pragma once

#include <cstddef>
#include <vector>

// Median, 99th percentile and maximum of a set of samples, each taken by
// sorting the samples and picking the nearest rank: no interpolation, so
// every figure is a value that was measured.
struct TSummary {
    size_t Count = 0;
    double Median = 0;
    double P99 = 0;
    double Max = 0;
};

[[nodiscard]] double NearestRank(const std::vector<double>& sorted, double percentile);
[[nodiscard]] TSummary Summarize(std::vector<double> samples);
