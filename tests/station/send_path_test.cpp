// The one send path on a pseudo-terminal: frames in both protocols, the
// repeater, Double STOP, the echo, macro recording, the monitor's feed and
// what a failed write does.

#include "common/macro_step.h"
#include "station_fixture.h"

namespace {

// The Pelco-D right pan at speed 32 for address 01: its checksum 0x23 is the sum 01+00+02+20+00 of
// the bytes after the start byte.
constexpr const char* kPanRight32 = "FF 01 00 02 20 00 23";
// The matching Pelco-D stop, whose checksum is the address alone.
constexpr const char* kStopD = "FF 01 00 00 00 00 01";

// Each test starts connected to the pseudo-terminal with the data-reader timer stopped, so only
// the sends under test reach the positioner's end.
class StationSendPath : public TStationTest {
protected:
    void SetUp() override { ConnectSerial(); }

    // 0 picks Pelco-D and 1 Pelco-P, as the IsPelcoD check below shows; the options are read back
    // whole so that only the protocol changes.
    void SetProtocol(int protocol)
    {
        TStationOptions options = Station->Options();
        options.Protocol = protocol;
        Station->SetOptions(options);
    }
    void SetDoubleStop(bool doubled)
    {
        TStationOptions options = Station->Options();
        options.DoubleStop = doubled;
        Station->SetOptions(options);
    }

    // The engine's last sent frame up to its recorded length, in the same hex text as the
    // pseudo-terminal reads.
    [[nodiscard]] std::string LastFrame() const
    {
        return Hex(Station->LastFrame.data(), Station->LastFrameLength);
    }
};

struct TFrameCase {
    int Protocol;
    bool PanTilt; // SendPanTilt(Id, A, B) rather than SendCommand(Id, A, B)
    uint8_t Id;
    int A;
    int B;
    const char* Frame;
    // Whether the repeater timer must be running once the frame has gone out.
    bool Repeats;
};

TEST_F(StationSendPath, EachCommandGoesOutAsItsFrameInTheChosenProtocol)
{
    // Pelco-P frames carry an address one lower than the Id and end with AF and an XOR of the
    // seven bytes before it (A0^02^20^AF is 2D); in the pan-tilt rows -20 sets the left bit 0x04
    // at pan speed 0x14 and 10 sets 0x10 at tilt speed 0x0A, so the Pelco-D checksum for address
    // 03 is 03+14+14+0A, which is 0x35.
    const TFrameCase cases[] = {
        {0, false, 1, cmdRight, 32, kPanRight32, true},
        {1, false, 1, cmdRight, 32, "A0 00 00 02 20 00 AF 2D", true},
        {0, false, 1, cmdPresetGoto, 5, "FF 01 00 07 00 05 0D", false},
        {1, false, 1, cmdPresetGoto, 5, "A0 00 00 07 00 05 AF 0D", false},
        {0, false, 2, cmdStop, 0, "FF 02 00 00 00 00 02", false},
        {1, false, 2, cmdStop, 0, "A0 01 00 00 00 00 AF 0E", false},
        {0, true, 3, -20, 10, "FF 03 00 14 14 0A 35", true},
        {1, true, 3, -20, 10, "A0 02 00 14 14 0A AF 07", true},
        {0, true, 1, 0, 0, kStopD, false},
        {1, true, 1, 0, 0, "A0 00 00 00 00 00 AF 0F", false},
    };
    SetEcho(true);
    for (const TFrameCase& test : cases) {
        SCOPED_TRACE(test.Frame);
        SetProtocol(test.Protocol);
        EXPECT_EQ(Station->IsPelcoD(), test.Protocol == 0);
        Recorder.Clear();
        const bool sent = test.PanTilt ? Station->SendPanTilt(test.Id, test.A, test.B)
                                       : Station->SendCommand(test.Id, static_cast<uint8_t>(test.A),
                                                              static_cast<uint8_t>(test.B));
        ASSERT_TRUE(sent);
        EXPECT_EQ(Station->TimerCommandRepeater->isActive(), test.Repeats);
        // Stopped at once so that no repetition slips in between this frame and the next case's
        // bytes.
        Station->TimerCommandRepeater->stop();
        EXPECT_EQ(Received(Bytes(test.Frame).size()), test.Frame);
        EXPECT_EQ(LastFrame(), test.Frame);
        // With echo on, a successful write gives exactly the echo line and the written signal,
        // nothing more.
        EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"log >> " + std::string(test.Frame),
                                                             "written " + std::string(test.Frame) + " ok"}));
    }
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(StationSendPath, OnlyStopsAndPresetsEndTheRepetition)
{
    // Every code from 0 through kLastCommandCode is tried with the repeater both stopped and
    // running beforehand, so the outcome must depend on the code alone.
    for (int code = 0; code <= kLastCommandCode; ++code) {
        // Stops and every code from cmdPresetSet upward end a movement; all other codes start or
        // keep the repeater.
        const bool endsMovement = code == cmdStop || code >= cmdPresetSet;
        for (const bool runningBefore : {false, true}) {
            if (runningBefore)
                Station->TimerCommandRepeater->start();
            else
                Station->TimerCommandRepeater->stop();
            ASSERT_TRUE(Station->SendCommand(1, static_cast<uint8_t>(code), 1));
            EXPECT_EQ(Station->TimerCommandRepeater->isActive(), !endsMovement) << "code " << code;
        }
    }
}

TEST_F(StationSendPath, TheRepeaterResendsTheMovementUntilAStop)
{
    SetEcho(true);
    ASSERT_TRUE(Station->SendCommand(1, cmdRight, 32));
    // The frame and two repetitions, however late a busy machine runs the timer.
    const std::string three = std::string(kPanRight32) + " " + kPanRight32 + " " + kPanRight32;
    // 21 bytes are three 7-byte frames.
    EXPECT_EQ(ReceivedWhileRunning(21), three);
    // A protocol change reaches the next command, not the repetitions.
    SetProtocol(1);
    EXPECT_EQ(ReceivedWhileRunning(7), kPanRight32);

    ASSERT_TRUE(Station->SendCommand(1, cmdStop, 0));
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());
    // Repetitions sent before the stop may still be unread.
    const std::string rest = NothingMore();
    // The Pelco-P stop for Id 1: address 00 and XOR checksum 0F.
    const std::string stopP = "A0 00 00 00 00 00 AF 0F";
    ASSERT_TRUE(rest.ends_with(stopP)) << rest;
    // After this pause nothing more may arrive, so the stop really ended the repetitions.
    QTest::qWait(600);
    EXPECT_EQ(NothingMore(), "");

    // Every write was echoed, the stop last.
    const std::vector<std::string> lines = Recorder.Of("log");
    // Three frames read first, one after the protocol change and the stop make at least five
    // echoed lines.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.back(), ">> " + stopP);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], ">> " + std::string(kPanRight32)) << i;
}

TEST_F(StationSendPath, DoubleStopSendsTheStopTwiceOnlyWhenOn)
{
    for (const bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        SetDoubleStop(doubled);
        // With DoubleStop on, each stop call writes the 7-byte stop twice, so the expected text is
        // two frames.
        const std::string expected = doubled ? std::string(kStopD) + " " + kStopD : std::string(kStopD);
        Station->SendOperatorStop(1);
        Station->SendJoystickStop(1);
        // Both the operator stop and the joystick stop are read, hence twice the expected byte
        // count.
        EXPECT_EQ(Received(2 * Bytes(expected).size()), expected + " " + expected);
        EXPECT_EQ(NothingMore(), "");
    }
}

TEST_F(StationSendPath, TheEchoIsLoggedOnlyWithEchoOn)
{
    ASSERT_TRUE(Station->SendCommand(1, cmdStop, 0));
    // The stop was written but, with echo off, left no log line.
    EXPECT_TRUE(Recorder.Of("log").empty());
    SetEcho(true);
    ASSERT_TRUE(Station->SendCommand(1, cmdStop, 0));
    EXPECT_EQ(Recorder.Of("log"), std::vector<std::string>{">> " + std::string(kStopD)});
    // Both stops reached the positioner, the unechoed one first.
    EXPECT_EQ(Received(14), std::string(kStopD) + " " + kStopD);
}

TEST_F(StationSendPath, AFailedWriteIsReportedAndDisconnects)
{
    SetEcho(true);
    // The positioner's end going away makes the next write fail.
    Pty.CloseMaster();
    EXPECT_FALSE(Station->SendCommand(1, cmdRight, 32));

    const std::string frame = kPanRight32;
    // The failed write is echoed, then reported as failed, then come the two messages, each after
    // a blank log line, the disconnection and a single warning.
    EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"log >> " + frame, "written " + frame + " failed", "log ",
                                                         "log Command not sent.", "log ", "log Port not connected.",
                                                         "connected 0", "warned"}));
    EXPECT_FALSE(Station->IsConnected());
    EXPECT_FALSE(Station->SerialPort.IsOpen());
    // A frame that was not sent neither replaces the last one nor starts the repeater.
    EXPECT_EQ(Station->LastFrameLength, 0u);
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());

    // The second stop of a double stop goes out even when the first failed.
    Recorder.Clear();
    SetDoubleStop(true);
    Station->SendOperatorStop(1);
    // Both stops are attempted and each failure is logged, although the first one already
    // disconnected.
    EXPECT_EQ(Recorder.Count("log Command not sent."), 2);
    EXPECT_EQ(Recorder.Count("written " + std::string(kStopD) + " failed"), 2);
}

TEST_F(StationSendPath, TheRepeaterGivesUpWhenTheLineFails)
{
    ASSERT_TRUE(Station->SendCommand(1, cmdRight, 32));
    Pty.CloseMaster();
    // The next repetition's write fails on the closed line, and that failure stops the timer; up
    // to ten seconds are allowed for that tick to come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Station->TimerCommandRepeater->isActive(); }, 10000));
    // The failure is reported once, not once per repetition attempt.
    EXPECT_EQ(Recorder.Count("log Command not sent."), 1);
    EXPECT_EQ(Recorder.Count("warned"), 1);
    EXPECT_FALSE(Station->IsConnected());
    EXPECT_EQ(Recorder.Of("written").back(), std::string(kPanRight32) + " failed");
}

TEST_F(StationSendPath, RecordingKeepsEveryWriteFailedOrNot)
{
    // Recording reports its change at once, before any write.
    Station->SetRecording(true);
    EXPECT_EQ(Recorder.Events, (std::vector<std::string>{"recording 1"}));
    ASSERT_TRUE(Station->SendCommand(1, cmdStop, 0));
    const std::vector<uint8_t> raw = Bytes("01 02 03");
    ASSERT_TRUE(Station->SendRaw(raw));
    // A write of nothing is no step.
    EXPECT_TRUE(Station->WriteToPort(raw.data(), 0));
    Pty.CloseMaster();
    // This fails on the closed line, yet, with recording still on, it becomes the third step.
    EXPECT_FALSE(Station->SendCommand(1, cmdRight, 32));
    Station->SetRecording(false);
    // Recording is off by now, so this write adds no step.
    EXPECT_FALSE(Station->SendRaw(raw));

    const std::vector<std::string>& steps = Station->MacroList();
    // The stop, the raw bytes and the failed right pan, in write order; each added step signalled
    // a macro list change.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(Hex(MacroStepBytes(steps[0])), kStopD);
    EXPECT_EQ(Hex(MacroStepBytes(steps[1])), "01 02 03");
    EXPECT_EQ(Hex(MacroStepBytes(steps[2])), kPanRight32);
    EXPECT_EQ(Recorder.Count("macro list"), 3);
    EXPECT_EQ(Recorder.Count("recording 0"), 1);
}

TEST_F(StationSendPath, RawBytesLeaveTheRepeatedFrameAlone)
{
    ASSERT_TRUE(Station->SendCommand(1, cmdRight, 32));
    EXPECT_EQ(Received(7), kPanRight32);
    // Raw bytes are written without becoming the last frame and without touching the repeater.
    ASSERT_TRUE(Station->SendRaw(Bytes("01 02 03")));

    // A raw custom command that is a go-to-preset frame: as a command it
    // would stop the repeater; typed by the operator it is only bytes.
    TCustomCommand& raw = Station->CustomCommands()[0];
    raw.CommandType = ccUser;
    SetCustomCommandBytes(raw, Bytes("FF 01 00 07 00 21 29"));
    // Sent for device 1, yet the bytes go out exactly as typed.
    Station->SendCustomCommand(0, 1);

    EXPECT_TRUE(Station->TimerCommandRepeater->isActive());
    EXPECT_EQ(LastFrame(), kPanRight32);
    Station->TimerCommandRepeater->stop();
    // The three raw bytes, then the user command's seven.
    EXPECT_EQ(Received(10), "01 02 03 FF 01 00 07 00 21 29");

    // A preset custom command is a command for the given device.
    TCustomCommand& preset = Station->CustomCommands()[16];
    preset.CommandType = ccPresetSet;
    preset.PresetNumber = 5;
    // Device 10 becomes address 0A; preset set is command 0x03 and the checksum 0A+03+05 gives
    // 0x12.
    Station->SendCustomCommand(16, 10);
    EXPECT_EQ(Received(7), "FF 0A 00 03 00 05 12");
    EXPECT_EQ(LastFrame(), "FF 0A 00 03 00 05 12");

    // Nothing beyond the 17 commands, and nothing while disconnected.
    Station->SendCustomCommand(kCustomCommandCount, 1);
    Station->SetConnected(false);
    Station->SendCustomCommand(0, 1);
    // The right pan, the raw bytes, the user command and the preset make four writes; the last two
    // calls added none.
    EXPECT_EQ(Recorder.Of("written").size(), 4u);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(StationSendPath, CodesBeyondTheCommandSetAreNotSent)
{
    SetEcho(true);
    // Both codes are rejected before any write: no echo, no written signal and no disconnection.
    EXPECT_FALSE(Station->SendCommand(1, kLastCommandCode + 1, 1));
    EXPECT_FALSE(Station->SendCommand(1, 255, 1));
    EXPECT_TRUE(Recorder.Events.empty()) << ::testing::PrintToString(Recorder.Events);
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());
    EXPECT_TRUE(Station->IsConnected());
    EXPECT_EQ(NothingMore(), "");
}

} // namespace
