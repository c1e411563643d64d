/*
 * Runs a thread that copies bytes from a duplicate of the serial port's descriptor into a bounded
 * deque, which the owner's thread drains with Take. Start must follow the port's opening. Stop
 * wakes the thread through the wake event and Room, joins it, then drops the descriptor and any
 * untaken bytes. Lock guards Bytes and Reading. Arrived announces new bytes or the thread's end,
 * and Room announces freed space.
 */
#include "station/line_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "transport/tcomsocket.h"

namespace {

bool MeansDeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

} // namespace

bool TLineReader::Start()
{
    // Stopping first means a second Start never leaves an older thread or descriptor behind.
    Stop();
    if (!Port.IsOpen())
        return false;
    Fd = TUniqueFd(::fcntl(Port.Handle, F_DUPFD_CLOEXEC, 0));
    if (!Fd.IsValid())
        return false;
    Gone = false;
    Stopping = false;
    Wake.Reset();
    // The thread gets the descriptor number by value and never touches Fd, which only the owner's
    // thread resets after the join.
    Thread = std::thread([this, fd = Fd.Get()] { Run(fd); });
    return true;
}

void TLineReader::Stop()
{
    if (Thread.joinable()) {
        Stopping = true;
        Wake.Signal();
        Room.notify_all();
        Thread.join();
    }
    Fd.Reset();
    const std::lock_guard guard(Lock);
    Bytes.clear();
}

void TLineReader::Run(int fd)
{
    std::array<uint8_t, 4096> chunk{};
    while (!Stopping) {
        {
            // A full buffer waits for the tick rather than growing.
            std::unique_lock guard(Lock);
            Room.wait(guard, [this] { return Stopping || Bytes.size() < kCapacity; });
        }
        if (Stopping)
            break;
        pollfd ready[2] = {{fd, POLLIN, 0}, {Wake.Descriptor(), POLLIN, 0}};
        const int polled = ::poll(ready, 2, -1);
        if (polled < 0) {
            if (errno == EINTR)
                continue;
            Gone = true;
            break;
        }
        // A readable wake event means Stop asked, so the thread ends without reading even if line
        // data is ready too.
        if ((ready[1].revents & POLLIN) != 0)
            break;
        if ((ready[0].revents & POLLIN) == 0 && (ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // The line is opened with CLOCAL: only a device that went away hangs up.
            Gone = true;
            break;
        }
        size_t room = 0;
        {
            const std::lock_guard guard(Lock);
            room = kCapacity - Bytes.size();
            // While Reading is set, CatchUp does not take an empty kernel queue as caught up,
            // since the bytes may sit in chunk.
            Reading = true;
        }
        // Capped by room so Bytes never passes kCapacity: with 1,046,000 bytes held, room is 2,576
        // and the read asks for at most that.
        const ssize_t got = ::read(fd, chunk.data(), std::min(room, chunk.size()));
        const int error = got < 0 ? errno : 0;
        {
            const std::lock_guard guard(Lock);
            if (got > 0)
                Bytes.insert(Bytes.end(), chunk.begin(), chunk.begin() + got);
            Reading = false;
        }
        // Nothing read after readiness, or a device error: the device is gone.
        const bool retry = error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
        // A read of 0 after readiness is end of file.
        if (got == 0 || (got < 0 && (MeansDeviceGone(error) || !retry))) {
            Gone = true;
            break;
        }
        Arrived.notify_all();
    }
    Arrived.notify_all();
}

size_t TLineReader::Take(uint8_t* buffer, size_t size)
{
    size_t count = 0;
    {
        const std::lock_guard guard(Lock);
        count = std::min(size, Bytes.size());
        std::copy_n(Bytes.begin(), count, buffer);
        Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Room is only notified when bytes were freed, the one case a waiting thread can proceed.
    if (count > 0)
        Room.notify_all();
    return count;
}

bool TLineReader::CatchUp(uint32_t timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock guard(Lock);
    for (;;) {
        int queued = 0;
        // A failing ioctl keeps the loop waiting until the deadline rather than returning early.
        if (Gone || Stopping || !Fd.IsValid() || Bytes.size() >= kCapacity ||
            (!Reading && ::ioctl(Fd.Get(), FIONREAD, &queued) == 0 && queued == 0))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // The thread tells when it has taken a read in; a short wait covers
        // bytes it has not yet been woken for.
        Arrived.wait_for(guard, std::chrono::milliseconds(1));
    }
}

size_t TLineReader::Available()
{
    const std::lock_guard guard(Lock);
    return Bytes.size();
}

bool TLineReader::WaitForBytes(size_t count, uint32_t timeoutMs)
{
    std::unique_lock guard(Lock);
    // Gone or Stopping ends the wait early, yet the result stays false unless count bytes are
    // there.
    return Arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [&] { return Bytes.size() >= count || Gone || Stopping; }) &&
           Bytes.size() >= count;
}
