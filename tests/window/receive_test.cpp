// The data-reader tick on a pseudo-terminal and on loopback TCP: frames cut
// by their start byte, unrecognised chunks, echoes and the closed connection.

#include <QRegularExpression>
#include <QTextDocument>

#include <atomic>
#include <thread>

#include "window/log_rules.h"
#include "drive_fixture.h"

namespace {

// Drives the window over a pseudo-terminal while each test runs the reader tick by hand, so it
// controls exactly which bytes one tick sees; the echo is on and the analyzer page shows.
class Receive : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        ConnectSerial();
        // The ticks are run by hand, so each test decides what one tick sees.
        Form->TimerDataReader->stop();
        // With commands shown, each piece the tick cuts is echoed as one "<< " line, which is what
        // the tests compare.
        Form->CheckBoxShowCmd->setChecked(true);
        // Faults are reported and panels lit only while the analyzer page shows, so the fixture
        // starts there.
        ShowAnalyzer();
    }

    void ShowAnalyzer()
    {
        Form->PageControlTop->SetActivePage(Form->TabSheetPelcoAnalyzer);
        // The page change handler is called directly after the page is set, so the window's
        // reaction to the switch has run before the test goes on.
        Form->PageControlTopChange();
    }

    // A panel counts as lit while it is in the window's list of highlighted panels.
    [[nodiscard]] bool Lit(TPanel* panel) const { return Form->HighlightedPanels.IndexOf(panel) >= 0; }
};

TEST_F(Receive, TwoFramesInOneReadAreEchoedAndAnalysedEach)
{
    // A Pelco-D frame (checksum 01+00+02+20+00 = 23) followed by a Pelco-P stop frame (A0 XOR AF =
    // 0F) in a single read.
    DeviceSends(Bytes("FF 01 00 02 20 00 23 A0 00 00 00 00 00 AF 0F"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< FF 01 00 02 20 00 23"),
                                          QStringLiteral("<< A0 00 00 00 00 00 AF 0F")}));
    EXPECT_EQ(LitPanels(), (QStringList{QStringLiteral("PanelAnalyzerButton"), QStringLiteral("PanelAnalyzerDeviceID"),
                                        QStringLiteral("PanelAnalyzerID1"), QStringLiteral("PanelAnalyzerRight"),
                                        QStringLiteral("PanelAnalyzerStop"), QStringLiteral("PanelFramePelcoD"),
                                        QStringLiteral("PanelFramePelcoP")}));
    // The stop after the movement brought the marker home.
    EXPECT_EQ(Form->PanelAnalyzerButton->pos(), QPoint(83, 83));
    // The tick read the line dry.
    EXPECT_EQ(BytesWaiting(), 0u);
}

TEST_F(Receive, AFrameWhoseTailIsLateIsUnrecognisedData)
{
    DeviceSends(Bytes("FF 01 00"));
    QElapsedTimer clock;
    clock.start();
    Form->TimerDataReaderTimer();
    // The tick waited at least 90 ms for the rest of the frame before giving up on it.
    EXPECT_GE(clock.elapsed(), 90);
    // The start byte and what had come, less the one byte left for the next pass.
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< FF 01"), QStringLiteral("<< 00")}));
    EXPECT_EQ(LitPanels(), QStringList{QStringLiteral("PanelFrameNotRecognized")});

    MarkLog();
    DeviceSends(Bytes("02 20 00 23"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< 02 20 00"), QStringLiteral("<< 23")}));
    // The later bytes are not joined to the earlier start byte, so no Pelco-D frame is seen.
    EXPECT_FALSE(Lit(Form->PanelFramePelcoD));
}

TEST_F(Receive, UnrecognisedBytesBeforeAFrameTakeItsBytesWithThem)
{
    // The bytes from FF on make a valid frame (checksum 01), but the leading 00 11 makes the whole
    // run one unrecognised chunk.
    DeviceSends(Bytes("00 11 FF 01 00 00 00 00 01"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(),
              (QStringList{QStringLiteral("<< 00 11 FF 01 00 00 00 00"), QStringLiteral("<< 01")}));
    EXPECT_EQ(LitPanels(), QStringList{QStringLiteral("PanelFrameNotRecognized")});
}

TEST_F(Receive, MoreThanABufferOfUnrecognisedDataIsReadInSeveralPasses)
{
    DeviceSends(std::vector<uint8_t>(1500, 0x11));
    Form->TimerDataReaderTimer();
    const QStringList lines = NewLogLines();
    ASSERT_EQ(lines.size(), 3);
    // "<<" and " 11" for each byte.
    EXPECT_EQ(lines[0].size(), 2 + 3 * 1024);
    // 1500 bytes come out as 1024, 475 and 1: 1500 - 1024 - 1 = 475.
    EXPECT_EQ(lines[1].size(), 2 + 3 * 475);
    EXPECT_EQ(lines[2].toStdString(), "<< 11");
    EXPECT_EQ(BytesWaiting(), 0u);
}

TEST_F(Receive, FaultsAreReportedOnlyWhileTheAnalyzerShows)
{
    // The Pelco-D checksum should be 23, and byte 6 of the Pelco-P frame is 00 where the footer AF
    // belongs.
    DeviceSends(Bytes("FF 01 00 02 20 00 24 A0 00 00 02 20 00 00 2D"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(),
              (QStringList{QStringLiteral("<< FF 01 00 02 20 00 24"), QStringLiteral("Frame checksum incorrect"),
                           QStringLiteral("<< A0 00 00 02 20 00 00 2D"), QStringLiteral("Pelco-P footer not exists")}));
    EXPECT_EQ(LitPanels(), (QStringList{QStringLiteral("PanelFrameNotRecognized"), QStringLiteral("PanelFramePelcoD"),
                                        QStringLiteral("PanelFramePelcoP")}));
    // The fault message does not bring the log forward.
    EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetSettings);

    Form->PageControlTop->SetActivePage(Form->TabSheetPTZDriver);
    Form->PageControlTopChange();
    MarkLog();
    // On the PTZ Driver page the same bad frame is only echoed: no fault lines and no panels.
    DeviceSends(Bytes("FF 01 00 02 20 00 24 33"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< FF 01 00 02 20 00 24"), QStringLiteral("<< 33")}));
    EXPECT_TRUE(LitPanels().isEmpty());
}

TEST_F(Receive, WithoutShowCommandsNothingIsEchoedButTheAnalyzerWorks)
{
    // Echo off hides the log lines, yet the valid frame still lights Right and the trailing 55
    // lights Not Recognized.
    Form->CheckBoxShowCmd->setChecked(false);
    DeviceSends(Bytes("FF 01 00 02 20 00 23 55"));
    Form->TimerDataReaderTimer();
    EXPECT_TRUE(NewLogLines().isEmpty());
    EXPECT_TRUE(Lit(Form->PanelAnalyzerRight));
    EXPECT_TRUE(Lit(Form->PanelFrameNotRecognized));
}

TEST_F(Receive, TheTimerReadsWhileConnected)
{
    // With the timer running, the tick fires by itself; command byte 04 is left, checksum 01+04+20
    // = 25.
    Form->TimerDataReader->start();
    Pty.WriteMaster(Bytes("FF 01 00 04 20 00 25"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return NewLogLines().contains(QStringLiteral("<< FF 01 00 04 20 00 25")); }, 3000));
    EXPECT_TRUE(Lit(Form->PanelAnalyzerLeft));
}

// Pelco-D "right" frames for device 1 whose two speed bytes count `index`,
// with their checksum: each one different, each one valid.
std::vector<uint8_t> NumberedFrame(int index)
{
    const auto high = static_cast<uint8_t>(index >> 8);
    const auto low = static_cast<uint8_t>(index & 0xFF);
    // The sum is taken in int and cast, so it wraps mod 256; index 300 gives high 01, low 2C and
    // checksum 01+02+01+2C = 30.
    return {0xFF, 0x01, 0x00, 0x02, high, low, static_cast<uint8_t>(0x01 + 0x02 + high + low)};
}

int IndexOfNumberedFrame(std::span<const uint8_t> frame)
{
    // Rebuilds the index from the two speed bytes; a piece that is not 7 bytes long gives -1,
    // which never matches a count.
    return frame.size() == 7 ? frame[4] << 8 | frame[5] : -1;
}

TEST_F(Receive, ATickOfHundredsOfFramesWritesTheLogInOneEdit)
{
    std::vector<uint8_t> bytes;
    QStringList expected;
    for (int i = 0; i < 500; ++i) {
        const std::vector<uint8_t> frame = NumberedFrame(i);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        expected.append(QString::fromStdString("<< " + Hex(frame)));
    }
    DeviceSends(bytes);
    int edits = 0;
    // The count lives only as long as the test; the window, torn down later,
    // still edits its log.
    const QObject scope;
    QObject::connect(Form->Memo->document(), &QTextDocument::contentsChange, &scope, [&] { ++edits; });
    Form->TimerDataReaderTimer();
    // All 500 echoes reach the log in a single document change.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(NewLogLines(), expected);
    EXPECT_TRUE(Lit(Form->PanelAnalyzerRight));
    EXPECT_FALSE(Lit(Form->PanelFrameNotRecognized));
}

TEST_F(Receive, AFloodIsReadToTheLastByteAndAWebCommandStillGetsThrough)
{
    // 20000 frames of 7 bytes are written in bursts of 100, i.e. 700 bytes per write.
    constexpr int kFrames = 20000;
    // What the tick cut, frame by frame, in the order it came.
    int framesSeen = 0;
    int outOfOrder = 0;
    int chunks = 0;
    const QObject scope;
    // Every piece that is not a frame counts as a chunk, and each frame must carry the next index
    // in sequence.
    QObject::connect(&Form->Station, &TStation::PieceReceived, &scope, [&](const TReceivedPiece& piece) {
        if (piece.Kind != TReceivedPiece::TKind::Frame) {
            ++chunks;
            return;
        }
        if (IndexOfNumberedFrame(piece.Bytes) != framesSeen)
            ++outOfOrder;
        ++framesSeen;
    });
    int mostLines = 0;
    QObject::connect(Form->TimerDataReader, &QTimer::timeout, Form.get(),
                     [&] { mostLines = std::max(mostLines, Form->Memo->Count()); });

    // The positioner writes as fast as the line takes it; halfway through,
    // a browser's command is queued from another thread.
    std::atomic<bool> queued{false};
    std::atomic<bool> writerFailed{false};
    std::atomic<bool> writerDone{false};
    std::thread device([&] {
        try {
            for (int first = 0; first < kFrames; first += 100) {
                std::vector<uint8_t> burst;
                for (int i = first; i < first + 100; ++i) {
                    const std::vector<uint8_t> frame = NumberedFrame(i);
                    burst.insert(burst.end(), frame.begin(), frame.end());
                }
                Pty.WriteMaster(burst);
                // At burst 10000 of 20000 the web command is queued while the line is still
                // flooded.
                if (first == kFrames / 2)
                    queued = Form->WebCommandQueue->Add(
                        std::make_unique<TPelcoCommandItem>(TPelcoCommandItem{cmdPresetGoto, 1, 5}));
            }
        } catch (const std::exception&) {
            // A failed write ends the main wait at once instead of letting it run the full two
            // minutes.
            writerFailed = true;
        }
        writerDone = true;
    });
    Form->TimerDataReader->start();
    // Stops on either outcome; whether the writer failed is checked after the join.
    const bool allSeen = QTest::qWaitFor([&] { return framesSeen >= kFrames || writerFailed; }, 120000);
    // Waits for the writer to finish before the join, so the join cannot hang the test.
    const bool writerFinished = QTest::qWaitFor([&] { return writerDone.load(); }, 5000);
    device.join();
    ASSERT_TRUE(writerFinished);
    ASSERT_FALSE(writerFailed);
    ASSERT_TRUE(queued);
    ASSERT_TRUE(allSeen) << framesSeen;

    EXPECT_EQ(framesSeen, kFrames);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(chunks, 0);
    EXPECT_EQ(BytesWaiting(), 0u);
    EXPECT_LE(mostLines, kMemoLineLimit);
    EXPECT_LE(Form->Memo->Count(), kMemoLineLimit);
    // The log ends with the newest frames' echo, none missing between them.
    const QStringList echoes = Form->Memo->Lines().filter(QRegularExpression(QStringLiteral("^<< ")));
    ASSERT_GT(echoes.size(), kMemoLineLimit / 2);
    for (qsizetype i = 0; i < echoes.size(); ++i) {
        // With n echo lines kept, line i must be frame 20000 - n + i, so the last one is frame
        // 19999 and none is skipped.
        const int index = kFrames - static_cast<int>(echoes.size()) + static_cast<int>(i);
        ASSERT_EQ(echoes[i].toStdString(), "<< " + Hex(NumberedFrame(index))) << i;
    }
    // The queued preset goto 5 for device 1 was still sent after the flood: checksum 01+07+05 =
    // 0D.
    EXPECT_EQ(Received(7), "FF 01 00 07 00 05 0D");
}

// Drives the window over a TCP connection to a loopback listener, keeping the accepted end as the
// peer that sends to it.
class ReceiveTCP : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsTCP);
        Form->EditRemoteHost->setText(QStringLiteral("127.0.0.1"));
        Form->EditRemotePort->setText(QString::number(Remote.Port()));
        // Checking the box opens the client socket, as asserted on the next line.
        Form->CheckBoxConnect->setChecked(true);
        ASSERT_TRUE(Form->TCPClientSocket.IsOpen());
        Peer = Remote.Accept();
        ASSERT_NE(Peer, nullptr);
        Form->TimerDataReader->stop();
        Form->CheckBoxShowCmd->setChecked(true);
        Form->PageControlTop->SetActivePage(Form->TabSheetPelcoAnalyzer);
        Form->PageControlTopChange();
        // Only lines logged after the connection is made are compared.
        MarkLog();
    }

    void PeerSends(const std::vector<uint8_t>& bytes)
    {
        // Waits until the window's socket has all the bytes, so a single hand-run tick reads
        // everything that was sent.
        ASSERT_EQ(Peer->Send(bytes.data(), bytes.size(), 2000), bytes.size());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Form->TCPClientSocket.BytesAvailable() >= static_cast<int>(bytes.size()); }, 2000));
    }

    // A closed connection unchecks and reddens the Connect box, brings the messages tab forward,
    // stops the reader timer and frees the port settings again.
    void ExpectClosedAndReported() const
    {
        EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
        EXPECT_EQ(Form->CheckBoxConnect->Color(), QColor(Qt::red));
        EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetMessages);
        EXPECT_FALSE(Form->TimerDataReader->isActive());
        EXPECT_TRUE(Form->PageControlPortSettings->isEnabled());
    }

    TLoopbackListener Remote;
    std::unique_ptr<TIPSocket> Peer;
};

TEST_F(ReceiveTCP, FramesAndOtherDataFromTheRemoteHost)
{
    // The leading 00 11 carries the valid Pelco-P and Pelco-D frames into one unrecognised chunk,
    // with only the last byte split off.
    PeerSends(Bytes("00 11 A0 00 00 04 20 00 AF 2B FF 01 00 02 20 00 23"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< 00 11 A0 00 00 04 20 00 AF 2B FF 01 00 02 20 00"),
                                          QStringLiteral("<< 23")}));
    MarkLog();
    // Without the leading junk the same bytes are cut into a Pelco-P left frame (XOR checksum 2B)
    // and a Pelco-D right frame.
    PeerSends(Bytes("A0 00 00 04 20 00 AF 2B FF 01 00 02 20 00 23"));
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< A0 00 00 04 20 00 AF 2B"),
                                          QStringLiteral("<< FF 01 00 02 20 00 23")}));
    EXPECT_EQ(Form->HighlightedPanels.IndexOf(Form->PanelAnalyzerLeft) >= 0, true);
    EXPECT_EQ(Form->HighlightedPanels.IndexOf(Form->PanelAnalyzerRight) >= 0, true);
    EXPECT_TRUE(Form->CheckBoxConnect->isChecked());
}

TEST_F(ReceiveTCP, APeerThatNeverFallsSilentDoesNotHoldTheWindow)
{
    // With the echo on, each pass takes longer than the peer needs to send
    // the next chunk, so the line is never quiet while the peer talks. The
    // peer talks for a minute unless stopped: the tick must end long before.
    std::atomic<bool> stop{false};
    std::atomic<bool> peerFellSilent{false};
    std::thread device([&] {
        // 16 KiB chunks of 0x11, so each pass has a large unrecognised echo to write.
        const std::vector<uint8_t> chunk(16384, 0x11);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < end) {
            // A send that moves nothing means the connection no longer takes data, which ends the
            // talking.
            if (Peer->WaitWritable(20) && Peer->Send(chunk.data(), chunk.size(), 100) == 0)
                break;
        }
        // True only when the loop ended by itself, either after a minute or on a failed send, and
        // not because the test stopped it.
        peerFellSilent = !stop;
    });
    // More than one chunk is already waiting before the tick begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->TCPClientSocket.BytesAvailable() > 16384; }, 2000));
    Form->TimerDataReaderTimer();
    // Read before stop is set; after that the thread always ends with this flag false.
    const bool peerStillTalking = !peerFellSilent;
    stop = true;
    device.join();
    EXPECT_TRUE(peerStillTalking) << "the tick ended only when the peer fell silent";
    EXPECT_FALSE(NewLogLines().isEmpty());
    EXPECT_TRUE(Form->CheckBoxConnect->isChecked());
}

TEST_F(ReceiveTCP, ThePeerClosingEndsTheConnectionWithAWarning)
{
    Peer->Close();
    // Gives the close time to reach the window's socket before the tick runs.
    QTest::qWait(50);
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("Remote host closed the connection."), QString(),
                                          QStringLiteral("Port not connected.")}));
    ExpectClosedAndReported();
}

TEST_F(ReceiveTCP, ThePeerClosingInTheMiddleOfAFrameIsReportedToo)
{
    // The partial frame is echoed and marked unrecognised before the close is reported.
    PeerSends(Bytes("FF 01"));
    Peer->Close();
    QTest::qWait(50);
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NewLogLines(), (QStringList{QStringLiteral("<< FF 01"), QStringLiteral("Remote host closed the connection."),
                                          QString(), QStringLiteral("Port not connected.")}));
    ExpectClosedAndReported();
    EXPECT_TRUE(Form->HighlightedPanels.IndexOf(Form->PanelFrameNotRecognized) >= 0);
}

} // namespace
