#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/stats.h"

// What one benchmark program found, as rows the runner puts into
// RESULTS.md: a tab-separated file `<raw>/<name>.tsv`, one row a measure,
// and beside it `<raw>/<name>.samples.tsv` with every sample.
class TReport {
public:
    TReport(std::string rawFolder, std::string name);

    // A measured distribution in `unit`, shown with `decimals` digits.
    // `ratio` is the median's ratio to the measure's anchor, where it has one;
    // `met` whether the goal was met, where there is a goal.
    void AddDistribution(const std::string& measure, const std::string& unit, const std::vector<double>& samples,
                         int decimals, const std::string& goal = {}, std::optional<bool> met = {},
                         std::optional<double> ratio = {});
    // A single figure, shown in the median's column.
    void AddValue(const std::string& measure, const std::string& value, const std::string& goal = {},
                  std::optional<bool> met = {}, std::optional<double> ratio = {});
    // A line of free text for the raw log `<raw>/<name>.log`, also on stderr.
    void Note(const std::string& line);

    // Writes the two .tsv files; false when they cannot be written.
    [[nodiscard]] bool Write() const;

private:
    struct TRow {
        std::string Measure, Median, P99, Max, Ratio, Goal, Met;
    };

    std::string RawFolder;
    std::string Name;
    std::vector<TRow> Rows;
    std::vector<std::pair<std::string, std::vector<double>>> Samples;
};

[[nodiscard]] std::string Fixed(double value, int decimals);
