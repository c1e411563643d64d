#include "transport/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Holds the tasks that wait on it until it is opened. Tasks keep it by
// shared_ptr and the test opens it however it ends, so a failed expectation
// never leaves a thread waiting on a gate that is gone.
class Gate {
public:
    void Wait()
    {
        std::unique_lock lock(Lock);
        Opened.wait(lock, [this] { return IsOpen; });
    }
    void Open()
    {
        {
            const std::lock_guard guard(Lock);
            IsOpen = true;
        }
        Opened.notify_all();
    }

private:
    std::mutex Lock;
    std::condition_variable Opened;
    bool IsOpen = false;
};

struct GateOpener {
    std::shared_ptr<Gate> Held;
    ~GateOpener() { Held->Open(); }
};

// Counts and places that tasks report to, kept alive by the tasks as well.
struct Record {
    std::atomic<int> Started{0};
    std::atomic<int> Finished{0};
    std::mutex Lock;
    std::set<std::thread::id> Threads;
};

TEST(ThreadPoolTest, AnIdleThreadTakesTheNextTask)
{
    auto pool = std::make_shared<TThreadPool>(4, 1h);
    auto record = std::make_shared<Record>();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(pool->Submit([record] {
            {
                const std::lock_guard guard(record->Lock);
                record->Threads.insert(std::this_thread::get_id());
            }
            ++record->Finished;
        }));
        // The task has run and its thread waits for the next one.
        ASSERT_TRUE(WaitUntil([&] { return record->Finished == i && pool->IdleCount() == 1; }));
    }
    EXPECT_EQ(pool->ThreadCount(), 1);
    const std::lock_guard guard(record->Lock);
    EXPECT_EQ(record->Threads.size(), 1u);
    EXPECT_EQ(record->Threads.count(std::this_thread::get_id()), 0u);
    pool->Close();
}

TEST(ThreadPoolTest, GrowsToItsLimitAndTheRestWaitForAThreadComingFree)
{
    auto pool = std::make_shared<TThreadPool>(3, 1h);
    auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    auto record = std::make_shared<Record>();
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(pool->Submit([gate, record] {
            ++record->Started;
            {
                const std::lock_guard guard(record->Lock);
                record->Threads.insert(std::this_thread::get_id());
            }
            gate->Wait();
            ++record->Finished;
        }));
    }
    // Three tasks hold the three threads at the gate, so no thread is left
    // to take the other four: they must still wait in the queue.
    ASSERT_TRUE(WaitUntil([&] { return record->Started == 3; }));
    EXPECT_EQ(pool->ThreadCount(), 3) << "no fourth thread";
    EXPECT_EQ(pool->QueuedCount(), 4u);
    EXPECT_EQ(record->Started, 3);

    gate->Open();
    ASSERT_TRUE(WaitUntil([&] { return record->Finished == 7; }));
    EXPECT_EQ(pool->ThreadCount(), 3);
    const std::lock_guard guard(record->Lock);
    EXPECT_EQ(record->Threads.size(), 3u);
    pool->Close();
}

TEST(ThreadPoolTest, IdleThreadsEndAfterTheirIdleTime)
{
    auto pool = std::make_shared<TThreadPool>(4, 100ms);
    auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool->Submit([gate] { gate->Wait(); }));
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadCount() == 3; }));
    gate->Open();
    EXPECT_TRUE(WaitUntil([&] { return pool->ThreadCount() == 0; }, 10s));

    // A pool that shrank to nothing starts a thread again.
    auto record = std::make_shared<Record>();
    ASSERT_TRUE(pool->Submit([record] { ++record->Finished; }));
    EXPECT_TRUE(WaitUntil([&] { return record->Finished == 1; }));
}

TEST(ThreadPoolTest, CloseEndsIdleThreadsAtOnceAndBusyOnesAfterTheirTask)
{
    auto pool = std::make_shared<TThreadPool>(4, 1h);
    std::weak_ptr<TThreadPool> observed = pool;
    auto gate = std::make_shared<Gate>();
    const GateOpener opener{gate};
    auto record = std::make_shared<Record>();
    // One thread held busy, then a second that runs a task and idles.
    ASSERT_TRUE(pool->Submit([gate, record] {
        ++record->Started;
        gate->Wait();
    }));
    ASSERT_TRUE(WaitUntil([&] { return record->Started == 1; }));
    ASSERT_TRUE(pool->Submit([] {}));
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadCount() == 2 && pool->IdleCount() == 1; }));

    pool->Close();
    ASSERT_TRUE(WaitUntil([&] { return pool->ThreadCount() == 1; }));
    // A task submitted after the close still runs.
    ASSERT_TRUE(pool->Submit([record] { ++record->Finished; }));
    pool.reset();
    EXPECT_TRUE(WaitUntil([&] { return record->Finished == 1; }));
    EXPECT_FALSE(observed.expired()) << "the busy thread keeps the pool";
    gate->Open();
    EXPECT_TRUE(WaitUntil([&] { return observed.expired(); }));
}

TEST(ThreadPoolTest, WhatATaskHoldsGoesOnceItHasRun)
{
    auto pool = std::make_shared<TThreadPool>(2, 1h);
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> observed = held;
    ASSERT_TRUE(pool->Submit([held = std::move(held)] { (void)*held; }));
    EXPECT_TRUE(WaitUntil([&] { return observed.expired(); })) << "the idle thread lets go of its last task";
    EXPECT_EQ(pool->ThreadCount(), 1);
    pool->Close();
}

TEST(ThreadPoolTest, ATaskThatThrowsLeavesItsThreadRunning)
{
    auto pool = std::make_shared<TThreadPool>(1, 1h);
    auto record = std::make_shared<Record>();
    ASSERT_TRUE(pool->Submit([] { throw std::runtime_error("task failed"); }));
    ASSERT_TRUE(pool->Submit([record] { ++record->Finished; }));
    EXPECT_TRUE(WaitUntil([&] { return record->Finished == 1; }));
    EXPECT_EQ(pool->ThreadCount(), 1);
    pool->Close();
}

} // namespace
