#include "transport/thread_pool.h"

#include <system_error>
#include <thread>
#include <utility>

#include "transport/system_error.h"

TThreadPool::TThreadPool(int maxThreads, std::chrono::milliseconds idleTime)
    : MaxThreads(maxThreads), IdleTime(idleTime)
{
}

bool TThreadPool::Submit(TTask task)
{
    std::unique_lock lock(Lock);
    Tasks.push_back(std::move(task));
    // Idle threads already woken still count as idle until they run, so
    // each of them stands for one queued task.
    if (static_cast<size_t>(Idle) >= Tasks.size() || Threads >= MaxThreads) {
        lock.unlock();
        TaskArrived.notify_one();
        return true;
    }
    ++Threads;
    lock.unlock();
    try {
        std::thread([self = shared_from_this()] { self->Work(); }).detach();
        return true;
    } catch (const std::system_error& error) {
        SetLastSystemError(error.code().value());
    }
    lock.lock();
    --Threads;
    if (Threads > 0)
        return true; // a running thread takes the task when it comes free
    // Nobody is left to run what is queued: drop it, outside the lock.
    std::deque<TTask> dropped;
    dropped.swap(Tasks);
    lock.unlock();
    return false;
}

void TThreadPool::Close()
{
    {
        const std::lock_guard guard(Lock);
        Closed = true;
    }
    TaskArrived.notify_all();
}

int TThreadPool::ThreadCount() const
{
    const std::lock_guard guard(Lock);
    return Threads;
}

int TThreadPool::IdleCount() const
{
    const std::lock_guard guard(Lock);
    return Idle;
}

size_t TThreadPool::QueuedCount() const
{
    const std::lock_guard guard(Lock);
    return Tasks.size();
}

// Runs on a pool thread.
void TThreadPool::Work()
{
    std::unique_lock lock(Lock);
    for (;;) {
        if (Tasks.empty()) {
            ++Idle;
            const bool woken = TaskArrived.wait_for(lock, IdleTime, [this] { return !Tasks.empty() || Closed; });
            --Idle;
            if (!woken || Tasks.empty()) {
                --Threads;
                return;
            }
        }
        TTask task = std::move(Tasks.front());
        Tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure is its own; the thread goes on with the next.
        }
        // Destroyed before the next wait, so nothing of a finished task is
        // held while the thread idles.
        task = nullptr;
        lock.lock();
    }
}
