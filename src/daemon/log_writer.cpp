/*
 * Moves log lines from the engine's thread to a writer thread that puts them on a file descriptor.
 * Write queues under Lock and signals Queued. Run takes the whole queue at once and joins it into
 * one text with any drop notice. WriteAll pushes that text out in polled chunks, so a slow reader
 * delays only the writer thread. The destructor sets Stopping and joins, so queued lines get their
 * flush first.
 */
#include "daemon/log_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// A pipe reports room for at least this much at once.
constexpr size_t kChunkBytes = 4096;
// Each poll waits at most this long, so a blocked WriteAll rechecks Stopping about ten times a
// second.
constexpr int kPollMs = 100;

} // namespace

TLogWriter::TLogWriter(std::FILE* out) : Fd(::fileno(out)), Writer([this] { Run(); }) {}

TLogWriter::~TLogWriter()
{
    {
        const std::lock_guard guard(Lock);
        Stopping = true;
    }
    Queued.notify_all();
    Writer.join();
}

void TLogWriter::Write(std::string line)
{
    {
        const std::lock_guard guard(Lock);
        if (Lines.size() >= kMaxQueuedLines) {
            ++Dropped;
            return;
        }
        Lines.push_back(std::move(line));
    }
    Queued.notify_one();
}

void TLogWriter::Run()
{
    for (;;) {
        std::deque<std::string> lines;
        size_t dropped = 0;
        bool stopping = false;
        {
            std::unique_lock guard(Lock);
            Queued.wait(guard, [this] { return Stopping || !Lines.empty(); });
            // Swapping empties Lines and leaves Lock before any write, so Write can queue again at
            // once.
            lines.swap(Lines);
            dropped = std::exchange(Dropped, 0);
            stopping = Stopping;
        }
        std::string text;
        for (const std::string& line : lines)
            text.append(line).append("\n");
        if (dropped > 0)
            text.append(std::to_string(dropped) + " log lines were dropped: the log could not keep up.\n");
        // The thread ends on a failed write, or once Stopping is seen with nothing taken. A stop
        // that still found lines gets one more pass, which then finds the queue empty.
        if (!WriteAll(text) || (stopping && lines.empty()))
            return;
    }
}

bool TLogWriter::WriteAll(const std::string& text)
{
    size_t done = 0;
    auto giveUpAt = TClock::time_point::max();
    while (done < text.size()) {
        pollfd ready{Fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, kPollMs);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0) {
            // Waiting is fine while the daemon runs; once it ends, only for a while.
            bool stopping = false;
            {
                const std::lock_guard guard(Lock);
                stopping = Stopping;
            }
            if (stopping && giveUpAt == TClock::time_point::max())
                giveUpAt = TClock::now() + std::chrono::milliseconds(kFinalFlushMs);
            if (TClock::now() >= giveUpAt)
                return false;
            continue;
        }
        if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;
        const size_t count = std::min(kChunkBytes, text.size() - done);
        const ssize_t written = ::write(Fd, text.data() + done, count);
        if (written < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (written > 0)
            done += static_cast<size_t>(written);
    }
    return true;
}
