// The data-reader tick on a pseudo-terminal: what arrives cut into frames
// and chunks, the echo, a burst beyond what the line holds, and the web
// command queue drained behind it.

#include <atomic>
#include <chrono>
#include <thread>

#include "station_fixture.h"
#include "support/wait_until.h"

namespace {

class ReceiveTick : public TStationTest {
protected:
    void SetUp() override { ConnectSerial(); }

    // What the tick handed out, in order: "frame <hex>" or "chunk <hex>".
    [[nodiscard]] std::vector<std::string> Pieces() const
    {
        std::vector<std::string> pieces;
        for (const std::string& event : Recorder.Events)
            if (event.starts_with("frame ") || event.starts_with("chunk "))
                pieces.push_back(event);
        return pieces;
    }

    void QueueGoto(uint8_t preset)
    {
        ASSERT_TRUE(Station->WebCommandQueue->Add(
            std::make_unique<TPelcoCommandItem>(TPelcoCommandItem{cmdPresetGoto, 1, preset})));
    }
};

// A Pelco-D go-to-preset frame for device 1.
std::string GotoFrame(uint8_t preset)
{
    const uint8_t frame[] = {0xFF, 0x01, 0x00, 0x07, 0x00, preset, static_cast<uint8_t>(0x01 + 0x07 + preset)};
    return Hex(frame, sizeof frame);
}

struct TCutCase {
    const char* Sent;
    std::vector<std::string> Pieces;
};

TEST_F(ReceiveTick, WhatArrivesIsHandedOutAsFramesAndChunksInOrder)
{
    const TCutCase cases[] = {
        {"FF 01 00 02 20 00 23 A0 00 00 00 00 00 AF 0F",
         {"frame FF 01 00 02 20 00 23", "frame A0 00 00 00 00 00 AF 0F"}},
        {"FF 01 00 02 20 00 23 55", {"frame FF 01 00 02 20 00 23", "chunk 55"}},
        // Bytes before a frame take the frame's bytes with them, less the
        // one left for the next pass.
        {"00 11 FF 01 00 00 00 00 01", {"chunk 00 11 FF 01 00 00 00 00", "chunk 01"}},
    };
    for (const bool echo : {true, false}) {
        SetEcho(echo);
        for (const TCutCase& test : cases) {
            SCOPED_TRACE(std::string(test.Sent) + (echo ? ", echo on" : ", echo off"));
            Recorder.Clear();
            DeviceSends(Bytes(test.Sent));
            Station->TimerDataReaderTimer();
            EXPECT_EQ(Pieces(), test.Pieces);
            std::vector<std::string> echoes;
            if (echo)
                for (const std::string& piece : test.Pieces)
                    echoes.push_back("<< " + piece.substr(piece.find(' ') + 1));
            EXPECT_EQ(Recorder.Of("log"), echoes);
            EXPECT_EQ(BytesWaiting(), 0u);
        }
    }
}

// Pelco-D "right" frames whose speed bytes count `index`: each one
// different, each one valid.
std::vector<uint8_t> NumberedFrame(int index)
{
    const auto high = static_cast<uint8_t>(index >> 8);
    const auto low = static_cast<uint8_t>(index & 0xFF);
    return {0xFF, 0x01, 0x00, 0x02, high, low, static_cast<uint8_t>(0x01 + 0x02 + high + low)};
}

// A pseudo-terminal holds about 18 KB; a positioner that sends more between
// two ticks would block (or, on a real line, lose bytes) without the
// engine's reader thread emptying the line as bytes come.
TEST_F(ReceiveTick, ABurstLargerThanTheLineHoldsArrivesWholeBetweenTwoTicks)
{
    constexpr int kFrames = 64 * 1024 / 7 + 1;
    std::vector<uint8_t> all;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> frame = NumberedFrame(i);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    int frames = 0;
    int outOfOrder = 0;
    int chunks = 0;
    QObject::connect(Station.get(), &TStation::PieceReceived, Station.get(), [&](const TReceivedPiece& piece) {
        if (piece.Kind != TReceivedPiece::TKind::Frame) {
            ++chunks;
            return;
        }
        if (Hex(piece.Bytes) != Hex(NumberedFrame(frames)))
            ++outOfOrder;
        ++frames;
    });

    std::atomic<bool> written{false};
    std::atomic<bool> failed{false};
    std::thread device([&] {
        constexpr size_t kBurst = 4096;
        try {
            for (size_t at = 0; at < all.size(); at += kBurst) {
                Pty.WriteMaster(std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                                     all.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBurst, all.size()))));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const std::exception&) {
            failed = true;
        }
        written = true;
    });
    // No tick runs until the positioner has sent everything.
    const bool sentBeforeATick = WaitUntil([&] { return written.load(); }, std::chrono::seconds(30)) &&
                                 WaitUntil([&] { return BytesWaiting() == all.size(); });
    // The ticks also free a writer that the line held back, so it can be joined.
    const bool allHandedOut = QTest::qWaitFor(
        [&] {
            Station->TimerDataReaderTimer();
            return frames + chunks >= kFrames || failed;
        },
        60000);
    device.join();

    EXPECT_FALSE(failed);
    EXPECT_TRUE(sentBeforeATick) << "the line held the positioner back";
    ASSERT_TRUE(allHandedOut) << frames;
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(chunks, 0);
    EXPECT_EQ(BytesWaiting(), 0u);
}

TEST_F(ReceiveTick, TheWebQueueIsSentTenPerTickInOrder)
{
    for (uint8_t preset = 1; preset <= 25; ++preset)
        QueueGoto(preset);
    uint8_t next = 1;
    for (const size_t perTick : {10u, 10u, 5u}) {
        Station->TimerDataReaderTimer();
        std::string expected;
        for (size_t i = 0; i < perTick; ++i, ++next)
            expected += (expected.empty() ? "" : " ") + GotoFrame(next);
        EXPECT_EQ(Received(7 * perTick), expected);
        EXPECT_EQ(NothingMore(), "");
    }
    EXPECT_EQ(Station->WebCommandQueue->Count(), 0u);
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());
}

// One failed send disconnects; the rest of that tick's items go the way of
// every command queued while disconnected, with no report of their own.
TEST_F(ReceiveTick, AFailedQueuedSendDropsTheRestOfTheTicksItems)
{
    for (uint8_t preset = 1; preset <= 5; ++preset)
        QueueGoto(preset);
    Station->SerialPort.Close();
    Station->TimerDataReaderTimer();
    EXPECT_EQ(Recorder.Count("log Command not sent."), 1);
    EXPECT_EQ(Recorder.Of("written"), std::vector<std::string>{GotoFrame(1) + " failed"});
    EXPECT_EQ(Recorder.Count("warned"), 1);
    EXPECT_FALSE(Station->IsConnected());
    EXPECT_EQ(Station->WebCommandQueue->Count(), 0u);
}

} // namespace
