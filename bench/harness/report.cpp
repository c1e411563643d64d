/*
 * Collects a benchmark's results in memory and writes them as tab-separated files. Each Add call
 * appends one formatted row, and a distribution also keeps its raw samples. Note goes to stderr
 * and the log at once, and Write produces both .tsv files at the end. Empty optionals become empty
 * cells.
 */
#include "harness/report.h"

#include <cstdio>
#include <fstream>
#include <iostream>

std::string Fixed(double value, int decimals)
{
    char text[64];
    // Rounds to `decimals` places: Fixed(3.14159, 2) gives "3.14".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

namespace {

std::string MetText(std::optional<bool> met)
{
    return met ? (*met ? "yes" : "no") : "";
}

std::string RatioText(std::optional<double> ratio)
{
    return ratio ? Fixed(*ratio, 2) : "";
}

} // namespace

TReport::TReport(std::string rawFolder, std::string name) : RawFolder(std::move(rawFolder)), Name(std::move(name))
{
    // A fresh log for each run of the program.
    std::ofstream(RawFolder + "/" + Name + ".log", std::ios::trunc);
}

void TReport::AddDistribution(const std::string& measure, const std::string& unit, const std::vector<double>& samples,
                              int decimals, const std::string& goal, std::optional<bool> met,
                              std::optional<double> ratio)
{
    const TSummary s = Summarize(samples);
    const std::string suffix = unit.empty() ? "" : " " + unit;
    // E.g. "Latency (200 samples)"; with no samples the row reads "no samples" and leaves p99 and
    // max empty.
    const std::string label = measure + " (" + std::to_string(s.Count) + " samples)";
    if (s.Count == 0) {
        Rows.push_back({label, "no samples", "", "", RatioText(ratio), goal, MetText(met)});
    } else {
        Rows.push_back({label, Fixed(s.Median, decimals) + suffix, Fixed(s.P99, decimals) + suffix,
                        Fixed(s.Max, decimals) + suffix, RatioText(ratio), goal, MetText(met)});
    }
    // The samples row is named with its unit in brackets, e.g. "Latency [ms]", and keeps the
    // samples in the order they were given.
    Samples.emplace_back(measure + (unit.empty() ? "" : " [" + unit + "]"), samples);
}

void TReport::AddValue(const std::string& measure, const std::string& value, const std::string& goal,
                       std::optional<bool> met, std::optional<double> ratio)
{
    Rows.push_back({measure, value, "", "", RatioText(ratio), goal, MetText(met)});
}

void TReport::Note(const std::string& line)
{
    std::cerr << Name << ": " << line << '\n';
    std::ofstream(RawFolder + "/" + Name + ".log", std::ios::app) << line << '\n';
}

bool TReport::Write() const
{
    std::ofstream rows(RawFolder + "/" + Name + ".tsv", std::ios::trunc);
    rows << "Measure\tMedian (or value)\tp99\tMax\tRatio to anchor\tGoal\tGoal met\n";
    for (const TRow& row : Rows)
        rows << row.Measure << '\t' << row.Median << '\t' << row.P99 << '\t' << row.Max << '\t' << row.Ratio << '\t'
             << row.Goal << '\t' << row.Met << '\n';
    std::ofstream samples(RawFolder + "/" + Name + ".samples.tsv", std::ios::trunc);
    for (const auto& [measure, values] : Samples) {
        samples << measure;
        for (const double value : values)
            samples << '\t' << value;
        samples << '\n';
    }
    // A stream whose file could not be opened is already failed, so either file failing to open
    // makes this false.
    return static_cast<bool>(rows.flush()) && static_cast<bool>(samples.flush());
}
