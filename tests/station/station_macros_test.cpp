// Macro playback on a pseudo-terminal: the steps in order with the delay
// each one waits, loops, and a failed write ending playback.

#include "station_fixture.h"

namespace {

class StationMacros : public TStationTest {
protected:
    void SetUp() override
    {
        ConnectSerial();
        // The delay the player waits before each step, read as the step goes out.
        QObject::connect(Station.get(), &TStation::MacroStepPlayed, Station.get(),
                         [this] { NextDelays.push_back(Station->TimerMacroPlaying->interval()); });
    }

    void SetLoop(bool loop)
    {
        TStationOptions options = Station->Options();
        options.MacroLoop = loop;
        Station->SetOptions(options);
    }

    // Each played step's delay to the one after it; the last step of a
    // single round leaves the countdown as it was.
    std::vector<int> NextDelays;
};

TEST_F(StationMacros, PlaybackWritesTheStepsInOrderWithTheirDelays)
{
    Station->SetMacroList({"50 FF 01 00 02 20 00 23", "300 A0 00 00 00 00 00 AF 0F", "150 01 02 03"});
    Recorder.Clear();
    Station->SetPlaying(true);
    EXPECT_TRUE(Station->TimerMacroPlaying->isActive());
    EXPECT_EQ(Station->TimerMacroPlaying->interval(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Station->IsPlaying(); }, 10000));

    EXPECT_EQ(Received(18), "FF 01 00 02 20 00 23 A0 00 00 00 00 00 AF 0F 01 02 03");
    EXPECT_EQ(NothingMore(), "");
    EXPECT_EQ(Recorder.Events,
              (std::vector<std::string>{"playing 1", "written FF 01 00 02 20 00 23 ok", "played FF 01 00 02 20 00 23",
                                        "written A0 00 00 00 00 00 AF 0F ok", "played A0 00 00 00 00 00 AF 0F",
                                        "written 01 02 03 ok", "played 01 02 03", "playing 0"}));
    ASSERT_EQ(NextDelays.size(), 3u);
    EXPECT_EQ(NextDelays[0], 300);
    EXPECT_EQ(NextDelays[1], 150);
    EXPECT_FALSE(Station->TimerMacroPlaying->isActive());
    // Macro steps neither start the repeater nor become the repeated frame.
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());
    EXPECT_EQ(Station->LastFrameLength, 0u);
}

TEST_F(StationMacros, ALoopStartsOverWithTheFirstStepsOwnDelay)
{
    Station->SetMacroList({"200 01", "100 02"});
    SetLoop(true);
    Station->SetPlaying(true);
    EXPECT_EQ(ReceivedWhileRunning(5), "01 02 01 02 01");
    EXPECT_TRUE(Station->IsPlaying());
    Station->SetPlaying(false);
    EXPECT_FALSE(Station->TimerMacroPlaying->isActive());
    EXPECT_EQ(Recorder.Events.back(), "playing 0");

    ASSERT_GE(NextDelays.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(NextDelays[i], i % 2 == 0 ? 100 : 200) << i;
    QTest::qWait(300);
    const std::string after = NothingMore();
    // A step that was already played may still be unread, nothing after it.
    EXPECT_TRUE(after.empty() || after == "02") << after;
}

TEST_F(StationMacros, AFailedWriteEndsPlaybackWithoutAMessage)
{
    Station->SetMacroList({"20 01", "20 02", "20 03"});
    Station->SetConnected(false);
    Recorder.Clear();
    Station->SetPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Station->IsPlaying(); }, 10000));
    EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"playing 1", "written 01 failed", "playing 0"}));
    EXPECT_EQ(Station->MacroStepIndex, 1u);
    EXPECT_FALSE(Station->TimerMacroPlaying->isActive());
}

} // namespace
