/*
 * Records every byte a reader thread reads from a pseudo-terminal's master side, appending it to
 * Stream together with its arrival time in Times. Times has one entry per byte, so byte i arrived
 * at Times[i]. Each read notifies Arrived. WaitFor and WaitForFrames block on that signal until a
 * pattern or a frame count shows up past a given offset. Lock guards Stopping, Stream and Times;
 * the destructor sets Stopping and joins the reader.
 */
#include "harness/line_recorder.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/frame_builder.h"

double MsBetween(TBenchClock::time_point earlier, TBenchClock::time_point later)
{
    // Returns fractional milliseconds; the result is negative when `later` comes first.
    return std::chrono::duration<double, std::milli>(later - earlier).count();
}

TLineRecorder::TLineRecorder(int masterFd) : Fd(masterFd), Reader([this] { Run(); }) {}

TLineRecorder::~TLineRecorder()
{
    {
        const std::lock_guard guard(Lock);
        Stopping = true;
    }
    // The reader checks Stopping at least every 20 ms (the poll timeout), so this join waits at
    // most about that long plus one read.
    Reader.join();
}

void TLineRecorder::Run()
{
    for (;;) {
        {
            const std::lock_guard guard(Lock);
            if (Stopping)
                return;
        }
        // A short wait, so a stop is seen soon; data wakes the poll at once.
        pollfd ready{Fd, POLLIN, 0};
        // A timeout or poll error simply loops back to the Stopping check.
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        uint8_t buffer[4096];
        const ssize_t got = ::read(Fd, buffer, sizeof buffer);
        // One timestamp is taken per read, so every byte of a chunk shares the time the chunk was
        // read.
        const auto now = TBenchClock::now();
        if (got <= 0) {
            // The far end of a pseudo-terminal can report a hang-up while no
            // slave is open; do not spin on it.
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                ::usleep(5000);
            continue;
        }
        const std::lock_guard guard(Lock);
        Stream.insert(Stream.end(), buffer, buffer + got);
        Times.insert(Times.end(), static_cast<size_t>(got), now);
        // notify_all wakes every waiter, since each one waits for a different pattern.
        Arrived.notify_all();
    }
}

size_t TLineRecorder::Size() const
{
    const std::lock_guard guard(Lock);
    return Stream.size();
}

std::optional<size_t> TLineRecorder::FindLocked(const std::vector<uint8_t>& bytes, size_t from) const
{
    // An offset at or past the end finds nothing and keeps the iterator inside the vector.
    if (from >= Stream.size())
        return std::nullopt;
    const auto found = std::search(Stream.begin() + static_cast<std::ptrdiff_t>(from), Stream.end(), bytes.begin(),
                                   bytes.end());
    if (found == Stream.end())
        return std::nullopt;
    return static_cast<size_t>(found - Stream.begin());
}

std::optional<TBenchClock::time_point> TLineRecorder::WaitFor(const std::vector<uint8_t>& bytes, size_t from,
                                                              int timeoutMs, size_t* end) const
{
    std::unique_lock guard(Lock);
    std::optional<size_t> at;
    // The predicate stores the match position in `at`, so after a timeout `at` holds the last
    // search result.
    Arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return (at = FindLocked(bytes, from)).has_value(); });
    // An empty pattern matches at once in std::search but is reported as not found.
    if (!at || bytes.empty())
        return std::nullopt;
    if (end != nullptr)
        *end = *at + bytes.size();
    // The result is the arrival time of the match's last byte: a 7-byte frame found at 100 returns
    // Times[106].
    return Times[*at + bytes.size() - 1];
}

size_t TLineRecorder::FrameCountLocked(size_t from) const
{
    size_t count = 0;
    // Any byte equal to the start byte counts as a frame and skips a frame's length, with no
    // checksum check; a trailing partial frame is not counted.
    for (size_t i = from; i + kPelcoDFrameLength <= Stream.size();) {
        if (Stream[i] == kPelcoDStartByte) {
            ++count;
            i += kPelcoDFrameLength;
        } else {
            ++i;
        }
    }
    return count;
}

bool TLineRecorder::WaitForFrames(size_t count, size_t from, int timeoutMs) const
{
    std::unique_lock guard(Lock);
    return Arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return FrameCountLocked(from) >= count; });
}

std::vector<TLineRecorder::TFrame> TLineRecorder::Frames(size_t from) const
{
    const std::lock_guard guard(Lock);
    std::vector<TFrame> frames;
    for (size_t i = from; i + kPelcoDFrameLength <= Stream.size();) {
        if (Stream[i] != kPelcoDStartByte) {
            ++i;
            continue;
        }
        const auto first = Stream.begin() + static_cast<std::ptrdiff_t>(i);
        // Each frame is stamped with the time its last byte arrived.
        frames.push_back({std::vector<uint8_t>(first, first + kPelcoDFrameLength), Times[i + kPelcoDFrameLength - 1]});
        i += kPelcoDFrameLength;
    }
    return frames;
}
