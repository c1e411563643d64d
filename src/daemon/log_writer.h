#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// The daemon's log on a stream (standard error, which the journal reads),
// written by a thread of its own: a reader that falls behind, or a flood of
// echoed frames, must never hold up the engine. Lines beyond what the queue
// holds are dropped and counted, and the count is said when the writer
// catches up.
class TLogWriter {
public:
    static constexpr size_t kMaxQueuedLines = 10000;
    // How long the last lines may take to go out when the daemon ends.
    static constexpr int kFinalFlushMs = 2000;

    explicit TLogWriter(std::FILE* out);
    ~TLogWriter();
    TLogWriter(const TLogWriter&) = delete;
    TLogWriter& operator=(const TLogWriter&) = delete;

    // Called from the engine's thread; takes Lock, never waits for the stream.
    void Write(std::string line);

private:
    void Run();
    // False when the stream took nothing for long enough while ending.
    bool WriteAll(const std::string& text);

    int Fd;
    std::mutex Lock;
    std::condition_variable Queued;
    std::deque<std::string> Lines; // guarded by Lock
    size_t Dropped = 0;            // guarded by Lock
    bool Stopping = false;         // guarded by Lock
    // Declared last: it uses everything above until the destructor joins it.
    std::thread Writer;
};
