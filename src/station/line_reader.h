#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "common/unique_fd.h"
#include "transport/wake_event.h"

class TCOMSocket;

// Reads the serial line on a thread of its own as bytes arrive, into a
// bounded buffer that the data-reader tick then takes from. A pseudo-terminal
// holds about 18 KB and a saturated 921,600-baud line brings 23 KB between
// two ticks: without this a positioner that sends in bursts finds the line
// full and its bytes are lost. The thread reads a duplicate of the port's
// descriptor, so closing the port never leaves it polling a reused number.
class TLineReader {
public:
    // Far more than a tick's worth at any baud rate; beyond it the thread
    // stops reading until the tick takes some, and the kernel holds the rest.
    static constexpr size_t kCapacity = 1024 * 1024;

    explicit TLineReader(TCOMSocket& port) : Port(port) {}
    ~TLineReader() { Stop(); }
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    // Starts reading the port that was just opened; false when the
    // descriptor could not be duplicated (the reason is in errno).
    [[nodiscard]] bool Start();
    // Joins the thread and forgets what was not taken.
    void Stop();
    [[nodiscard]] bool Running() const { return Thread.joinable(); }

    // Up to `size` bytes, oldest first, without waiting. Owner's thread; takes Lock.
    size_t Take(uint8_t* buffer, size_t size);
    [[nodiscard]] size_t Available();
    // Waits, up to `timeoutMs`, until what the kernel holds for the port is
    // in the buffer, so a tick sees everything that arrived before it began.
    bool CatchUp(uint32_t timeoutMs);
    // Waits until `count` bytes are there, the device is gone or `timeoutMs` passed.
    [[nodiscard]] bool WaitForBytes(size_t count, uint32_t timeoutMs);
    // The device went away (pulled, its pseudo-terminal master closed).
    [[nodiscard]] bool DeviceGone() const { return Gone; }

private:
    void Run(int fd);

    TCOMSocket& Port;
    TUniqueFd Fd;
    TWakeEvent Wake;
    std::mutex Lock;
    std::condition_variable Arrived;
    std::condition_variable Room;
    std::deque<uint8_t> Bytes; // guarded by Lock
    bool Reading = false;      // a read is between the kernel and Bytes; guarded by Lock
    std::atomic<bool> Gone{false};
    std::atomic<bool> Stopping{false};
    // Declared last: the thread uses everything above until Stop joins it.
    std::thread Thread;
};
