// Flood: a positioner floods the line at 921,600 baud while the station
// echoes and analyses every frame, and a browser sends a web command about
// every 300 ms. Measured from outside the station: whether it reads
// everything, its memory and CPU, and how long a web command takes to reach
// the line.

#include <algorithm>
#include <cstdio>
#include <thread>

#include "harness/arguments.h"
#include "harness/flood_writer.h"
#include "harness/process_stats.h"
#include "harness/pty_station.h"
#include "harness/report.h"
#include "protocol/frame_builder.h"

namespace {

constexpr double kLineBytesPerSecond = 92160; // 921,600 baud, 10 bits a byte
constexpr int kFrameWaitMs = 5000;
constexpr auto kDrainGrace = std::chrono::seconds(1);

// One web command: when it was sent, the frame it should produce, and the line offset from which
// to look for that frame.
struct TWebCommand {
    TBenchClock::time_point Sent;
    std::vector<uint8_t> Frame;
    size_t Mark = 0; // line bytes before it was sent
};

// Each command a frame of its own (device and speed vary), so the repeater
// resending the previous one is never taken for it.
TWebCommand SendCommand(TPtyStation& station, int index)
{
    // The id cycles through 1..250, and the speed steps up once every 250 commands through 1..63.
    // Index 0 gives id 1, speed 1; index 251 gives id 2, speed 2. Neighbouring commands always
    // differ in id, and the pair repeats only after 15,750 commands.
    const int id = 1 + index % 250;
    const int speed = 1 + (index / 250) % 63;
    TWebCommand command;
    // The mark is taken before sending, so the search cannot start past the command's own frame.
    command.Mark = station.Line().Size();
    command.Frame = CommandFrame(cmdRight, id, speed);
    // Sent is the time SendWebCommand returns; latencies are measured from it.
    command.Sent = station.SendWebCommand(cmdRight, id, speed);
    return command;
}

double MiB(long kib)
{
    // The input can be negative, which happens when RSS shrank.
    return static_cast<double>(kib) / 1024.0;
}

int Flood(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), arguments.Text("name", "flood"));
    const long seconds = arguments.Number("seconds", 60, 1, 24 * 3600);
    const long intervalMs = arguments.Number("command-interval-ms", 300, 10, 60000);
    const long burstMs = arguments.Number("burst-ms", 5, 1, 1000);
    // Only 0 or 1 is accepted.
    const bool dropRefused = arguments.Number("drop-refused", 0, 0, 1) != 0;
    TPtyStation station(arguments.Text("tarvik"));
    const pid_t pid = station.ProcessId();

    // An unreadable status reads as 0.
    const long rssBefore = StatusKiB(pid, "VmRSS").value_or(0);
    const double cpuBefore = CpuSeconds(pid).value_or(0);
    const auto start = TBenchClock::now();
    report.Note("flooding for " + std::to_string(seconds) + " s, RSS before " + std::to_string(rssBefore) + " KiB");

    TFloodWriter flood(station.MasterFd(), station.SlaveFd(), kLineBytesPerSecond, std::chrono::milliseconds(burstMs),
                       dropRefused);
    std::vector<TWebCommand> commands;
    const auto end = start + std::chrono::seconds(seconds);
    auto nextCommand = start;
    auto nextSample = start;
    // Commands follow a fixed grid from start rather than from the previous send, so a late send
    // does not shift later ones. If a send runs more than one interval late, the next sleep
    // returns at once.
    for (int index = 0; TBenchClock::now() < end; ++index) {
        std::this_thread::sleep_until(std::min(nextCommand, end));
        if (TBenchClock::now() >= end)
            break;
        commands.push_back(SendCommand(station, index));
        nextCommand += std::chrono::milliseconds(intervalMs);
        // Sampling is checked only after a command, so notes come roughly every 5 s, and no more
        // often than commands are sent.
        if (TBenchClock::now() >= nextSample) {
            const TFloodWriter::TStatus s = flood.Status();
            char line[200];
            std::snprintf(line, sizeof line, "t=%.1f s RSS=%ld KiB written=%llu pending=%llu queued=%llu", s.Seconds,
                          StatusKiB(pid, "VmRSS").value_or(0), static_cast<unsigned long long>(s.Written),
                          static_cast<unsigned long long>(s.Pending), static_cast<unsigned long long>(s.QueuedVisible));
            report.Note(line);
            nextSample += std::chrono::seconds(5);
        }
    }
    // Wall time and CPU are read right after the stop and before the grace period, so the CPU
    // figure covers the flood only.
    flood.Stop();
    const double wallSeconds = std::chrono::duration<double>(TBenchClock::now() - start).count();
    const double cpuAfter = CpuSeconds(pid).value_or(0);
    // This snapshot is taken before the grace period; only the queue is read again after it.
    const TFloodWriter::TStatus atEnd = flood.Status();
    // One data-reader tick is 250 ms; give the station a few to read what is left.
    std::this_thread::sleep_for(kDrainGrace);
    const uint64_t queuedAfterGrace = flood.QueuedVisible();
    const long rssAfter = StatusKiB(pid, "VmRSS").value_or(0);
    // VmHWM is the process's peak RSS.
    const long hwm = StatusKiB(pid, "VmHWM").value_or(0);

    std::vector<double> latencies;
    size_t lost = 0;
    // The last command had the least time; once it is in, every other one
    // that is coming has come.
    if (!commands.empty())
        (void)station.Line().WaitFor(commands.back().Frame, commands.back().Mark, kFrameWaitMs);
    for (const TWebCommand& command : commands) {
        // A zero timeout only checks bytes already recorded.
        const auto arrived = station.Line().WaitFor(command.Frame, command.Mark, 0);
        if (arrived)
            latencies.push_back(MsBetween(command.Sent, *arrived));
        else
            ++lost;
    }

    // Read bytes are those written minus those still queued after the grace period. The min keeps
    // the unsigned subtraction from wrapping when the queue reads larger than Written.
    const uint64_t read = atEnd.Written - std::min(atEnd.Written, queuedAfterGrace);
    // The percentage is over the offered bytes, so pending and dropped bytes count as unread. For
    // example, 60 s offers 5,529,600 bytes.
    const double drained = atEnd.Offered == 0 ? 0 : 100.0 * static_cast<double>(read) / static_cast<double>(atEnd.Offered);
    // A run counts as drained only with nothing pending, nothing dropped and an empty queue after
    // the grace period.
    const bool allDrained = atEnd.Pending == 0 && atEnd.Dropped == 0 && queuedAfterGrace == 0;
    const double growthMiB = MiB(rssAfter - rssBefore);
    const std::string duration = std::to_string(seconds) + " s";

    report.AddValue("Bytes offered at 92,160 B/s over " + duration, std::to_string(atEnd.Offered));
    report.AddValue("Bytes written (taken by the pseudo-terminal)", std::to_string(atEnd.Written));
    report.AddValue("Bytes not taken at the end (waiting in the positioner)", std::to_string(atEnd.Pending));
    if (dropRefused)
        report.AddValue("Bytes refused by the full line and lost (" + std::to_string(burstMs) + " ms bursts)",
                        std::to_string(atEnd.Dropped));
    report.AddValue("Bytes queued towards the station at the end / 1 s later (visible part, up to 4 KiB)",
                    std::to_string(atEnd.QueuedVisible) + " / " + std::to_string(queuedAfterGrace));
    report.AddValue("Largest backlog seen (not taken + queued), bytes", std::to_string(atEnd.LargestBacklog));
    report.AddValue("Drained (read by the station / offered)", Fixed(drained, 2) + " %", "100 %", allDrained);
    report.AddValue("RSS before / after / peak (VmRSS, VmRSS, VmHWM)",
                    Fixed(MiB(rssBefore), 1) + " / " + Fixed(MiB(rssAfter), 1) + " / " + Fixed(MiB(hwm), 1) + " MiB");
    report.AddValue("RSS growth over " + duration, Fixed(growthMiB, 1) + " MiB", "under 10 MB over 10 min",
                    growthMiB * 1024 * 1024 < 10e6);
    // The result is a percentage of one core: 6 s of CPU over 60 s of wall time is 10 %.
    report.AddValue("Station CPU over the flood", Fixed(100.0 * (cpuAfter - cpuBefore) / wallSeconds, 1) + " %");
    report.AddDistribution("Web command -> frame on the line", "ms", latencies, 1, "p99 under 300 ms",
                           !latencies.empty() && lost == 0 && Summarize(latencies).P99 < 300);
    report.AddValue("Web commands sent / whose frame never came", std::to_string(commands.size()) + " / " +
                                                                       std::to_string(lost));
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBench("flood_bench", Flood, argc, argv);
}
