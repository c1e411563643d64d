// Start-up: from exec of the station to its web panel answering, with a
// settings file that starts the HTTP server on a loopback port, on the
// offscreen platform; and its memory once it answers.

#include <stdexcept>
#include <thread>

#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/process_stats.h"
#include "harness/report.h"
#include "station_harness.h"
#include "support/loopback_port.h"

namespace {

// Upper bound on how long one run polls for the panel before it is treated as failed.
constexpr auto kGiveUp = std::chrono::seconds(20);
// Pause between polls, so the measured start time can overshoot the first answer by about this
// much plus one request.
constexpr auto kRetry = std::chrono::milliseconds(1);

int Startup(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), arguments.Text("name", "startup"));
    const long runs = arguments.Number("runs", 20, 1, 10000);
    const std::string tarvik = arguments.Text("tarvik");
    const long goalMs = arguments.Number("goal-ms", 100, 1, 100000);
    const long goalMiB = arguments.Number("goal-mib", 40, 1, 100000);
    // After the last run's start: its CPU while idle with the panel up.
    const long idleSeconds = arguments.Number("idle-seconds", 0, 0, 3600);
    double idleCpuPercent = -1;
    std::vector<double> startMs;
    std::vector<double> rssMiB;
    for (long run = 0; run < runs; ++run) {
        e2e::TStation station(tarvik);
        const uint16_t port = FreeLoopbackPort();
        station.WriteSettings({{"ServerHTTPLocalPort", std::to_string(port)},
                               {"Authenticate", "0"},
                               {"ServerHTTPLocalAddress", "127.0.0.1"},
                               {"ServerHTTP", "1"}});
        std::string error;
        // Taken before Start, so each time includes launching the process as well as its start-up.
        const auto start = TBenchClock::now();
        if (!station.Start(error))
            throw std::runtime_error("the station did not start: " + error);
        // A refused connection comes back at once; poll until the page does.
        std::optional<e2e::THttpResponse> page;
        // The loop stops at the first response of any status or after kGiveUp; a non-200 answer
        // ends it too and is rejected below.
        while (!(page = e2e::HttpGet(port, "/")) && TBenchClock::now() - start < kGiveUp)
            std::this_thread::sleep_for(kRetry);
        const auto answered = TBenchClock::now();
        if (!page || page->Status != 200)
            throw std::runtime_error("the web panel did not answer:\n" + station.Diagnostics());
        // An unreadable VmRSS is recorded as 0 KiB instead of failing the run.
        const long rss = StatusKiB(station.ProcessId(), "VmRSS").value_or(0);
        startMs.push_back(MsBetween(start, answered));
        rssMiB.push_back(static_cast<double>(rss) / 1024.0);
        report.Note("run " + std::to_string(run + 1) + ": " + Fixed(startMs.back(), 1) + " ms, RSS " +
                    std::to_string(rss) + " KiB");
        if (run + 1 == runs && idleSeconds > 0) {
            const double cpuBefore = CpuSeconds(station.ProcessId()).value_or(0);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            // CPU seconds used per wall second, as a percent of one core: 0.05 s over 10 s gives
            // 0.5 %.
            idleCpuPercent = 100.0 * (CpuSeconds(station.ProcessId()).value_or(0) - cpuBefore) / static_cast<double>(idleSeconds);
        }
        // Ended here, so no two runs' stations ever overlap.
        station.Terminate();
    }
    const TSummary start = Summarize(startMs);
    const TSummary rss = Summarize(rssMiB);
    // The goal is judged on the p99 of all runs, not on their mean.
    report.AddDistribution("Exec -> web panel answering", "ms", startMs, 1, "under " + std::to_string(goalMs) + " ms",
                           start.P99 < static_cast<double>(goalMs));
    // The largest RSS in MiB is turned into bytes and compared with the goal in decimal MB: the
    // default 40 allows about 38.1 MiB.
    report.AddDistribution("RSS when the panel first answers", "MiB", rssMiB, 1, "under " + std::to_string(goalMiB) + " MB",
                           rss.Max * 1024 * 1024 < static_cast<double>(goalMiB) * 1e6);
    if (idleCpuPercent >= 0)
        report.AddValue("CPU over " + std::to_string(idleSeconds) + " s idle with the panel up", Fixed(idleCpuPercent, 2) + " %");
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBench("startup_bench", Startup, argc, argv);
}
