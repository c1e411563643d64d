#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using TBenchClock = std::chrono::steady_clock;

[[nodiscard]] double MsBetween(TBenchClock::time_point earlier, TBenchClock::time_point later);

// Everything the station writes to its line, read off the pseudo-terminal's
// master side by a thread of its own as soon as it arrives, each byte with
// the moment it was read.
class TLineRecorder {
public:
    explicit TLineRecorder(int masterFd);
    ~TLineRecorder();
    TLineRecorder(const TLineRecorder&) = delete;
    TLineRecorder& operator=(const TLineRecorder&) = delete;

    struct TFrame {
        std::vector<uint8_t> Bytes;
        TBenchClock::time_point Time; // when its last byte was read
    };

    // How many bytes came so far: a mark to search from.
    [[nodiscard]] size_t Size() const;
    // When `bytes` had arrived in full, searching from byte `from` on;
    // nullopt when they did not come within `timeoutMs`. `end` gets the
    // offset after the match.
    [[nodiscard]] std::optional<TBenchClock::time_point> WaitFor(const std::vector<uint8_t>& bytes, size_t from,
                                                                 int timeoutMs, size_t* end = nullptr) const;
    // The Pelco-D frames from byte `from` on, cut by their start byte.
    [[nodiscard]] std::vector<TFrame> Frames(size_t from = 0) const;
    // Waits until at least `count` frames came from byte `from` on.
    [[nodiscard]] bool WaitForFrames(size_t count, size_t from, int timeoutMs) const;

private:
    void Run();
    [[nodiscard]] std::optional<size_t> FindLocked(const std::vector<uint8_t>& bytes, size_t from) const;
    [[nodiscard]] size_t FrameCountLocked(size_t from) const;

    int Fd;
    mutable std::mutex Lock;
    mutable std::condition_variable Arrived;
    std::vector<uint8_t> Stream;
    std::vector<TBenchClock::time_point> Times;
    bool Stopping = false;
    std::thread Reader; // last: started after the rest is ready, joined before it goes
};
