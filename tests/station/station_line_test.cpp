// Connecting the line on a pseudo-terminal and on loopback TCP, failed
// connects, and lines that break under a connected station.

#include <cerrno>

#include "station_fixture.h"
#include "support/raw_listener.h"
#include "transport/system_error.h"

namespace {

using TEvents = std::vector<std::string>;

// Fixture for the line tests; the station, the pseudo-terminal Pty and the event Recorder come
// from TStationTest.
class StationLine : public TStationTest {
protected:
    void UseTCP(uint16_t port)
    {
        TLineSettings line;
        line.Kind = TLineKind::TCP;
        line.RemoteHost = QStringLiteral("127.0.0.1");
        line.RemotePort = QString::number(port);
        Station->SetLineSettings(line);
    }

    // The "host:port" text the station puts in its log for a TCP line.
    [[nodiscard]] static std::string Endpoint(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

    // A line found broken by the tick: said, shown, disconnected, warned.
    void ExpectBrokenLineReported(const std::string& why) const
    {
        EXPECT_EQ(Recorder.Of("log"), (TEvents{why, "", "Port not connected."}));
        EXPECT_EQ(Recorder.Count("messages"), 1);
        EXPECT_EQ(Recorder.Count("connected 0"), 1);
        EXPECT_EQ(Recorder.Count("warned"), 1);
    }

    // Queues a web command, as a connection thread does.
    void QueueWebCommand(uint8_t code, uint8_t parameter)
    {
        // An ASSERT inside a helper returns only from the helper, so a refused Add fails the test
        // but does not stop it there.
        ASSERT_TRUE(Station->WebCommandQueue->Add(
            std::make_unique<TPelcoCommandItem>(TPelcoCommandItem{code, 1, parameter})));
    }
};

TEST_F(StationLine, SerialConnectAndDisconnect)
{
    TLineSettings line;
    line.Port = QString::fromStdString(Pty.SlavePath());
    line.BaudRate = QStringLiteral("9600");
    Station->SetLineSettings(line);
    Station->SetConnected(true);

    // The "connected 1" signal comes before "Connected." is logged, and the port and baud rate
    // follow it.
    EXPECT_EQ(Recorder.Events, (TEvents{"log ", "log Connecting....", "connected 1", "log Connected.",
                                        "log Port: " + Pty.SlavePath() + ".", "log Baudrate: 9600."}));
    EXPECT_TRUE(Station->IsConnected());
    EXPECT_TRUE(Station->SerialPort.IsOpen());
    // The baud rate given as the text "9600" ends up as a number in the port's DCB.
    EXPECT_EQ(Station->SerialPort.DCB.BaudRate, 9600u);
    EXPECT_TRUE(Station->TimerDataReader->isActive());
    EXPECT_TRUE(Station->SerialReader.Running());

    // Cleared so that only what the disconnect produces is compared.
    Recorder.Clear();
    Station->SetConnected(false);
    EXPECT_EQ(Recorder.Events, (TEvents{"log ", "log Port not connected.", "connected 0"}));
    EXPECT_FALSE(Station->SerialPort.IsOpen());
    EXPECT_FALSE(Station->TimerDataReader->isActive());
    EXPECT_FALSE(Station->SerialReader.Running());
}

struct TRefusedPortCase {
    const char* Port;
    // With 0, the expected reason is the bare "?".
    int Reason; // 0: no system call was made, "?"
};

TEST_F(StationLine, APortThatCannotBeOpenedIsReportedAndDisconnects)
{
    // A missing path fails with ENOENT from the system; the two COM names are expected to fail
    // before any system call is made.
    const TRefusedPortCase cases[] = {{"/dev/tarvik-no-such-port", ENOENT}, {"COM0", 0}, {"com1", 0}};
    for (const TRefusedPortCase& test : cases) {
        SCOPED_TRACE(test.Port);
        // An error left over from an earlier call must not pass for the reason.
        SetLastSystemError(ECONNREFUSED);
        TLineSettings line;
        line.Port = QString::fromLatin1(test.Port);
        Station->SetLineSettings(line);
        Recorder.Clear();
        Station->SetConnected(true);

        // For ENOENT the expected text is the system's message for it; for the others it is "?",
        // so the ECONNREFUSED set above must not show up.
        const std::string reason = test.Reason != 0 ? GetSystemErrorText(test.Reason, "?") : "?";
        // After a failed serial open, "warned" comes before "messages"; a refused TCP connect puts
        // "messages" ahead of the disconnect.
        EXPECT_EQ(Recorder.Events, (TEvents{"log ", "log Connecting....", "log Error opening port - " + reason + ".",
                                            "log ", "log Port not connected.", "connected 0", "warned", "messages"}));
        EXPECT_FALSE(Station->IsConnected());
        EXPECT_FALSE(Station->SerialPort.IsOpen());
        EXPECT_FALSE(Station->TimerDataReader->isActive());
    }
}

TEST_F(StationLine, TCPConnectSendReceiveAndThePeerClosing)
{
    TRawListener remote;
    ASSERT_TRUE(remote.IsListening());
    UseTCP(remote.Port());
    Station->SetConnected(true);
    EXPECT_EQ(Recorder.Events, (TEvents{"log ", "log Connecting....", "connected 1",
                                        "log Connected to: " + Endpoint(remote.Port()) + "."}));
    ASSERT_TRUE(Station->TCPClientSocket.IsOpen());
    std::unique_ptr<TRawConnection> peer = remote.Accept(5000);
    ASSERT_NE(peer, nullptr);
    // With the tick stopped, the reply is read only when the test calls TimerDataReaderTimer
    // itself.
    Station->TimerDataReader->stop();

    ASSERT_TRUE(Station->SendCommand(1, cmdStop, 0));
    // A stop for address 01 has all-zero command and data bytes, so its checksum is just 01.
    EXPECT_EQ(Hex(peer->ReadFor(200)), "FF 01 00 00 00 00 01");
    // The length is given explicitly because the bytes contain NULs, which a plain C string would
    // end at.
    ASSERT_TRUE(peer->Send(std::string("\xA0\x00\x00\x04\x20\x00\xAF\x2B", 8)));
    // All 8 bytes must be waiting, so that one tick reads the whole frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Station->TCPClientSocket.BytesAvailable() >= 8; }, 5000));
    Recorder.Clear();
    Station->TimerDataReaderTimer();
    EXPECT_EQ(Recorder.Events, TEvents{"frame A0 00 00 04 20 00 AF 2B"});

    Recorder.Clear();
    // Dropping the peer closes its end; the restarted tick is what finds the line closed.
    peer.reset();
    Station->TimerDataReader->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Station->IsConnected(); }, 5000));
    ExpectBrokenLineReported("Remote host closed the connection.");
    EXPECT_FALSE(Station->TCPClientSocket.IsOpen());
    EXPECT_FALSE(Station->TimerDataReader->isActive());
}

TEST_F(StationLine, ARefusedTCPConnectIsReportedWithTheEndpoint)
{
    uint16_t port = 0;
    {
        // The listener only supplies a free port and closes at the end of this block, so a connect
        // to that port finds nothing listening.
        const TRawListener closed;
        port = closed.Port();
    }
    UseTCP(port);
    Station->SetConnected(true);
    EXPECT_EQ(Recorder.Events, (TEvents{"log ", "log Connecting....",
                                        "log Remote host not respond: " + Endpoint(port) + ".", "messages", "log ",
                                        "log Port not connected.", "connected 0", "warned"}));
    EXPECT_FALSE(Station->IsConnected());
}

// A client may change the settings while a line is up; the connect or
// disconnect that follows ends that line whatever kind the settings now name,
// rather than leaving the port held with the station disconnected.
TEST_F(StationLine, ConnectAndDisconnectEndTheLineThatIsUp)
{
    TRawListener remote;
    ASSERT_TRUE(remote.IsListening());
    ConnectSerial();
    // Kept so the settings can be switched back to serial later while TCP is up.
    const TLineSettings serial = Station->LineSettings();
    UseTCP(remote.Port());
    // The settings now say TCP, yet the disconnect has to close the serial port that is actually
    // open.
    Station->SetConnected(false);
    EXPECT_FALSE(Station->SerialPort.IsOpen());
    TCOMSocket other;
    ASSERT_TRUE(other.SetPortName(Pty.SlavePath()));
    // Opening the same slave a second time is expected to fail while the station holds it, so
    // success here shows the station let it go.
    EXPECT_TRUE(other.Open()) << "the station still holds the port";
    other.Close();

    ConnectSerial();
    UseTCP(remote.Port());
    // A connect under TCP settings while serial is up closes the serial port before it opens the
    // socket.
    Station->SetConnected(true);
    EXPECT_FALSE(Station->SerialPort.IsOpen());
    EXPECT_TRUE(Station->TCPClientSocket.IsOpen());
    EXPECT_EQ(Recorder.Of("log").back(), "Connected to: " + Endpoint(remote.Port()) + ".");

    Station->SetLineSettings(serial);
    // The reverse: the settings say serial, and the disconnect still closes the TCP socket.
    Station->SetConnected(false);
    EXPECT_FALSE(Station->TCPClientSocket.IsOpen());
}

// The positioner's end goes away while the station only listens: the tick
// finds it gone rather than leaving a dead line connected until a send.
TEST_F(StationLine, AVanishedDeviceIsFoundByTheTick)
{
    ConnectSerial(true);
    // Closing the master end removes the device from under the open slave.
    Pty.CloseMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Station->IsConnected(); }, 10000));
    ExpectBrokenLineReported("Serial port " + Pty.SlavePath() + " disappeared.");
    EXPECT_FALSE(Station->SerialPort.IsOpen());
    EXPECT_FALSE(Station->TimerDataReader->isActive());
}

TEST_F(StationLine, WebCommandsQueuedWhileDisconnectedAreDroppedAtConnect)
{
    // Both are queued before any line is up.
    QueueWebCommand(cmdPresetGoto, 1);
    QueueWebCommand(cmdPresetGoto, 2);
    ConnectSerial();
    // Connecting empties the queue, so the two earlier commands are gone.
    EXPECT_EQ(Station->WebCommandQueue->Count(), 0u);
    QueueWebCommand(cmdPresetGoto, 3);
    Station->TimerDataReaderTimer();
    // Preset goto 3 for address 01: 01 + 07 + 03 gives the checksum 0B.
    EXPECT_EQ(Received(7), "FF 01 00 07 00 03 0B");
    // Nothing from presets 1 or 2 ever reaches the device.
    EXPECT_EQ(NothingMore(), "");
}

} // namespace
