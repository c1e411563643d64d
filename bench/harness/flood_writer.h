#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "harness/line_recorder.h"

// A positioner that floods the line: valid Pelco-D frames written to the
// pseudo-terminal's master side at a fixed byte rate (92,160 B/s is a
// 921,600-baud line with 8N1 framing), paced by the clock. A pseudo-terminal
// takes only a few KiB the station has not read yet; what it refuses waits
// here, in order, so a station that falls behind shows as a backlog.
class TFloodWriter {
public:
    // `masterFd` is switched to non-blocking writes; `slaveFd` is the slave
    // side the bench holds open, asked how much waits for the station.
    // `pacing`: how often the due bytes go out, in one write each (a USB
    // adapter delivers every few milliseconds). With `dropRefused`, what the
    // full line does not take is lost, as a positioner's UART loses it,
    // instead of waiting here.
    TFloodWriter(int masterFd, int slaveFd, double bytesPerSecond,
                 std::chrono::milliseconds pacing = std::chrono::milliseconds(5), bool dropRefused = false);
    ~TFloodWriter();
    TFloodWriter(const TFloodWriter&) = delete;
    TFloodWriter& operator=(const TFloodWriter&) = delete;

    struct TStatus {
        double Seconds = 0;          // since the flood began
        uint64_t Offered = 0;        // what the line rate allowed so far
        uint64_t Written = 0;        // what the pseudo-terminal took
        uint64_t Pending = 0;        // offered, not yet taken
        uint64_t QueuedVisible = 0;  // waiting in the station's read queue, as FIONREAD shows it
        uint64_t LargestBacklog = 0; // largest Pending + QueuedVisible seen
        uint64_t Dropped = 0;        // refused by the full line and lost (dropRefused only)
    };

    // Stops writing; what was offered and not taken stays pending.
    void Stop();
    [[nodiscard]] TStatus Status() const;
    // Bytes the station's read queue holds now, as far as the kernel shows
    // them (its line discipline's buffer, at most 4 KiB).
    [[nodiscard]] uint64_t QueuedVisible() const;

private:
    void Run();
    void WriteDue(TBenchClock::time_point now);

    int Master;
    int Slave;
    double Rate;
    std::chrono::milliseconds Pacing;
    bool DropRefused;
    std::vector<uint8_t> Pattern; // whole frames, repeated
    TBenchClock::time_point Start;
    mutable std::mutex Lock;
    TStatus Current;
    std::atomic<bool> Stopping{false};
    std::thread Writer; // last
};
