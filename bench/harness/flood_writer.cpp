/*
 * Writes a repeating run of Pelco-D frames into the pseudo-terminal's master side at a fixed byte
 * rate. A writer thread started by the constructor wakes every Pacing interval and writes all
 * bytes due by then. It records offered, written, dropped and pending counts in Current under
 * Lock, and Status copies that snapshot. Stop sets the Stopping flag and joins the thread; the
 * destructor calls it too.
 */
#include "harness/flood_writer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "protocol/frame_builder.h"

namespace {

// Movement, lens and preset frames for devices 1 to 10, so the analyzer
// lights a different panel set from frame to frame.
std::vector<uint8_t> FloodPattern()
{
    // Holds 10 devices × (kLastCommandCode + 1) frames, each kPelcoDFrameLength bytes, all whole
    // frames.
    std::vector<uint8_t> pattern;
    for (uint8_t id = 1; id <= 10; ++id) {
        for (uint8_t code = 0; code <= kLastCommandCode; ++code) {
            TFrame frame{};
            // Speed is 1 + (id·7 + code) mod 63, so it stays in 1..63; for example, id 1 and code
            // 0 give 8.
            BuildCommandFrame(frame, true, code, static_cast<uint8_t>(1 + (id * 7 + code) % 63), id);
            pattern.insert(pattern.end(), frame.begin(), frame.begin() + kPelcoDFrameLength);
        }
    }
    return pattern;
}

} // namespace

// Members are built in declaration order and Writer is declared last, so Pattern, Start and the
// other members exist before Run starts on the new thread.
TFloodWriter::TFloodWriter(int masterFd, int slaveFd, double bytesPerSecond, std::chrono::milliseconds pacing,
                           bool dropRefused)
    : Master(masterFd), Slave(slaveFd), Rate(bytesPerSecond), Pacing(pacing), DropRefused(dropRefused),
      Pattern(FloodPattern()), Start(TBenchClock::now()), Writer([this] { Run(); })
{
}

TFloodWriter::~TFloodWriter()
{
    Stop();
}

void TFloodWriter::Stop()
{
    Stopping = true;
    // The joinable check lets the destructor call Stop again after an explicit Stop without a
    // second join.
    if (Writer.joinable())
        Writer.join();
}

uint64_t TFloodWriter::QueuedVisible() const
{
    int queued = 0;
    // If the ioctl fails, the queue reads as empty.
    if (::ioctl(Slave, FIONREAD, &queued) != 0)
        return 0;
    return static_cast<uint64_t>(std::max(queued, 0));
}

TFloodWriter::TStatus TFloodWriter::Status() const
{
    const std::lock_guard guard(Lock);
    return Current;
}

void TFloodWriter::Run()
{
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    auto next = Start;
    while (!Stopping) {
        // The deadline advances from the last deadline, not from now, so the pace does not drift;
        // after an oversleep, sleep_until returns at once.
        next += Pacing;
        std::this_thread::sleep_until(next);
        WriteDue(TBenchClock::now());
    }
}

void TFloodWriter::WriteDue(TBenchClock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - Start).count();
    // The offered count is cumulative since Start: 1.5 s × 92,160 B/s gives 138,240 bytes.
    const auto offered = static_cast<uint64_t>(seconds * Rate);
    // Only this thread writes Current, so its last snapshot is the running total to continue from.
    const TStatus before = Status();
    uint64_t written = before.Written;
    uint64_t dropped = before.Dropped;
    while (written + dropped < offered) {
        // Byte k of the offered stream is always Pattern[k mod size], whether it was written or
        // dropped.
        const size_t at = (written + dropped) % Pattern.size();
        // Each write is capped at the pattern's end; the next pass wraps to its start.
        const size_t count = std::min<uint64_t>(offered - written - dropped, Pattern.size() - at);
        const ssize_t n = ::write(Master, Pattern.data() + at, count);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 or EAGAIN means the line is full; this step stops.
        if (n <= 0)
            break; // full: the rest waits for the next step
        written += static_cast<uint64_t>(n);
    }
    if (DropRefused)
        dropped = offered - written;
    // The queue is read before taking Lock, so Status callers do not wait on the ioctl.
    const uint64_t queued = QueuedVisible();
    const std::lock_guard guard(Lock);
    Current.Seconds = seconds;
    Current.Offered = offered;
    Current.Written = written;
    Current.Dropped = dropped;
    Current.Pending = offered - written - dropped;
    Current.QueuedVisible = queued;
    Current.LargestBacklog = std::max(Current.LargestBacklog, Current.Pending + queued);
}
