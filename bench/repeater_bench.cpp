// Repeater: a movement command from the web panel, resent by the station
// every 250 ms until a stop; the spacing of the frames on the line, with the
// line quiet and while a positioner floods it at 921,600 baud.

#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

#include "harness/arguments.h"
#include "harness/flood_writer.h"
#include "harness/pty_station.h"
#include "harness/report.h"
#include "protocol/frame_builder.h"

namespace {

constexpr double kRepeatMs = 250;
constexpr double kLineBytesPerSecond = 92160;
constexpr auto kFloodWarmUp = std::chrono::seconds(2);

struct TPeriods {
    std::vector<double> Deviations; // how far each period is from 250 ms, either way
    std::vector<double> Ratios;     // period / 250 ms
};

// Starts a movement, collects `periods` periods of its repetitions, stops it.
TPeriods MeasurePeriods(TPtyStation& station, long periods, int id)
{
    const std::vector<uint8_t> frame = CommandFrame(cmdRight, id, 32);
    const size_t mark = station.Line().Size();
    station.SendWebCommand(cmdRight, id, 32);
    const auto timeoutMs = static_cast<int>(periods * kRepeatMs * 2 + 10000);
    const bool complete = station.Line().WaitForFrames(static_cast<size_t>(periods) + 1, mark, timeoutMs);
    station.SendWebCommand(cmdStop, id, 0);
    TPeriods result;
    std::optional<TBenchClock::time_point> previous;
    for (const TLineRecorder::TFrame& received : station.Line().Frames(mark)) {
        if (received.Bytes != frame || result.Deviations.size() == static_cast<size_t>(periods))
            break;
        if (previous) {
            const double period = MsBetween(*previous, received.Time);
            result.Deviations.push_back(std::fabs(period - kRepeatMs));
            result.Ratios.push_back(period / kRepeatMs);
        }
        previous = received.Time;
    }
    if (!complete)
        throw std::runtime_error("the repetitions stopped after " + std::to_string(result.Deviations.size()) +
                                 " periods:\n" + station.Diagnostics());
    // The stop ends the repetitions before the next measurement.
    (void)station.Line().WaitFor(CommandFrame(cmdStop, id, 0), mark, 5000);
    return result;
}

void AddPeriods(TReport& report, const std::string& measure, const TPeriods& periods)
{
    const TSummary deviation = Summarize(periods.Deviations);
    report.AddDistribution(measure, "ms", periods.Deviations, 2, "p99 under 2 ms",
                           deviation.Count > 0 && deviation.P99 < 2, Summarize(periods.Ratios).Median);
}

int Repeater(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), arguments.Text("name", "repeater"));
    const long periods = arguments.Number("periods", 400, 2, 100000);
    const long burstMs = arguments.Number("burst-ms", 5, 1, 1000);
    const bool dropRefused = arguments.Number("drop-refused", 0, 0, 1) != 0;
    TPtyStation station(arguments.Text("tarvik"));

    report.Note("idle: " + std::to_string(periods) + " periods");
    AddPeriods(report, "Period's deviation from 250 ms, line quiet", MeasurePeriods(station, periods, 1));

    report.Note("during the flood: " + std::to_string(periods) + " periods");
    TFloodWriter flood(station.MasterFd(), station.SlaveFd(), kLineBytesPerSecond, std::chrono::milliseconds(burstMs),
                       dropRefused);
    std::this_thread::sleep_for(kFloodWarmUp);
    const TPeriods flooded = MeasurePeriods(station, periods, 2);
    flood.Stop();
    AddPeriods(report, "Period's deviation from 250 ms, during the flood", flooded);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBench("repeater_bench", Repeater, argc, argv);
}
