#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Threads that run one task after another, so a busy server does not start
// and end a thread for every connection. The pool grows while tasks arrive
// faster than threads come free, up to MaxThreads, and a thread that finds
// no task for IdleTime ends. Threads are detached and keep the pool alive
// until they end; make it with std::make_shared.
class TThreadPool : public std::enable_shared_from_this<TThreadPool> {
public:
    using TTask = std::function<void()>;

    TThreadPool(int maxThreads, std::chrono::milliseconds idleTime);
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Runs `task` on an idle thread, on a new one while fewer than MaxThreads
    // run, or else on the first thread that comes free. False when there is
    // no thread at all and none can be started: the task is then destroyed
    // unrun. Any thread; takes Lock.
    bool Submit(TTask task);

    // Idle threads end now, the others once no task is left for them; tasks
    // submitted later still run. Any thread; takes Lock.
    void Close();

    // Any thread; takes Lock.
    [[nodiscard]] int ThreadCount() const;
    [[nodiscard]] int IdleCount() const;
    // Tasks submitted that no thread has taken yet.
    [[nodiscard]] size_t QueuedCount() const;

private:
    void Work();

    const int MaxThreads;
    const std::chrono::milliseconds IdleTime;
    mutable std::mutex Lock;
    std::condition_variable TaskArrived;
    std::deque<TTask> Tasks;
    int Threads = 0;
    int Idle = 0;
    bool Closed = false;
};
