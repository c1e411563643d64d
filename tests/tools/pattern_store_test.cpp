/*
 * Tests for the pattern store, which records timed movement steps under a pattern number and
 * replays them as a loop. StartRecording opens a recording at a tick, Record appends analysed
 * frames only while one is open, and StopRecording closes it and fixes the loop length. Run starts
 * playback, and NextDue with Take then walk the due steps one at a time. Frames come from the
 * Right helper, so each recorded step carries a known pan speed.
 */
#include "pattern_store.h"

#include "protocol/frame_builder.h"

#include <gtest/gtest.h>

namespace {

// Builds a Pelco-D right command at `speed` for address 1 and analyses exactly its
// kPelcoDFrameLength bytes, giving a frame the store can record as a step.
TFrameAnalysis Right(uint8_t speed)
{
    TFrame frame{};
    BuildCommandFrame(frame, true, cmdRight, speed, 1);
    return AnalyzeFrame(TProtocol::PelcoD, std::span<const uint8_t>(frame.data(), kPelcoDFrameLength));
}

TEST(PatternStoreTest, ARecordingKeepsAtMostItsLimitOfSteps)
{
    // The three counts are one below, at and one above the limit. With kMaxSteps + 1 frames the
    // last Record is dropped, yet the recording still stops under number 7 and is still listed.
    for (const size_t frames : {TPatternStore::kMaxSteps - 1, TPatternStore::kMaxSteps, TPatternStore::kMaxSteps + 1}) {
        SCOPED_TRACE(frames);
        TPatternStore store;
        store.StartRecording(7, 0);
        for (size_t i = 0; i < frames; ++i)
            store.Record(Right(10), static_cast<uint32_t>(i));
        ASSERT_EQ(store.StopRecording(static_cast<uint32_t>(frames)), std::optional<uint8_t>(7));
        EXPECT_EQ(store.StepCount(7), std::min(frames, TPatternStore::kMaxSteps));
        EXPECT_EQ(store.StoredNumbers(), std::vector<uint8_t>{7});
    }
}

TEST(PatternStoreTest, RunNeedsAStoredPatternWithSomethingInIt)
{
    TPatternStore store;
    EXPECT_EQ(store.Run(1, 0), TPatternStore::TRunResult::NotStored);
    EXPECT_EQ(store.StopRecording(0), std::nullopt) << "no recording to stop";

    store.StartRecording(1, 100);
    EXPECT_EQ(store.RecordingNumber(), std::optional<uint8_t>(1));
    // While pattern 1 is being recorded, running any pattern, even another number, is refused with
    // Recording.
    EXPECT_EQ(store.Run(2, 150), TPatternStore::TRunResult::Recording);
    store.StopRecording(200);
    // Pattern 1 was stopped with no steps, so it is stored but reported Empty.
    EXPECT_EQ(store.Run(1, 300), TPatternStore::TRunResult::Empty) << "no steps";

    store.StartRecording(2, 400);
    store.Record(Right(5), 400);
    store.StopRecording(400);
    // Pattern 2 has one step, but it was started and stopped at the same tick 400. Its loop length
    // is therefore 0, and it is still Empty.
    EXPECT_EQ(store.Run(2, 500), TPatternStore::TRunResult::Empty) << "no length";

    store.Record(Right(5), 600); // not recording: nothing kept
    EXPECT_EQ(store.StepCount(2), 1u);

    store.StartRecording(3, 700);
    store.Record(Right(5), 750);
    store.StopRecording(800);
    // Pattern 3 holds a step 50 ticks in and runs 100 ticks long, so it starts.
    EXPECT_EQ(store.Run(3, 900), TPatternStore::TRunResult::Started);
    EXPECT_EQ(store.RunningNumber(), std::optional<uint8_t>(3));
    store.StartRecording(4, 950);
    EXPECT_EQ(store.RunningNumber(), std::nullopt) << "recording ends the playback";
}

TEST(PatternStoreTest, StepsFallDueInOrderAndTheLoopStartsOverAcrossTheTickWrap)
{
    TPatternStore store;
    // Recording starts 0x100 ticks before the 32-bit tick count wraps. The step at start + 0x200
    // therefore lands at tick 0x100 after the wrap, and the loop is 0x300 long.
    const uint32_t start = 0xFFFFFF00;
    store.StartRecording(1, start);
    store.Record(Right(10), start + 0x10);
    store.Record(Right(20), start + 0x200); // past the wrap
    store.StopRecording(start + 0x300);

    const uint32_t run = 0xFFFFFFF0;
    ASSERT_EQ(store.Run(1, run), TPatternStore::TRunResult::Started);
    EXPECT_FALSE(store.NextDue(run, run + 0x0F)) << "the first step is 0x10 in";

    // NextDue is given the tick the walk has reached and the current tick. The first step falls
    // due exactly at run + 0x10, and its Pan is the speed 10 given to Right.
    auto due = store.NextDue(run, run + 0x10);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->Tick, run + 0x10);
    ASSERT_NE(due->Step, nullptr);
    EXPECT_EQ(due->Step->Pan, 10);
    store.Take();

    // Even with the current tick far ahead, only the next step is returned, at its own tick run +
    // 0x200, so late polling still replays the steps in order.
    due = store.NextDue(run + 0x10, run + 0x1000);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->Tick, run + 0x200);
    EXPECT_EQ(due->Step->Pan, 20);
    store.Take();

    // After the last step, the end of the loop falls due at run + 0x300, the loop length, with no
    // step attached.
    due = store.NextDue(run + 0x200, run + 0x1000);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->Tick, run + 0x300);
    EXPECT_EQ(due->Step, nullptr) << "the loop ends";
    store.Take();

    due = store.NextDue(run + 0x300, run + 0x1000);
    ASSERT_TRUE(due);
    // run + 0x300 is the new loop start, so the first step recurs 0x10 later.
    EXPECT_EQ(due->Tick, run + 0x310) << "and starts over";

    store.StopRunning();
    EXPECT_FALSE(store.NextDue(run + 0x300, run + 0x1000));
}

} // namespace
