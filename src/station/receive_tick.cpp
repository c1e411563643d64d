// The data-reader tick: what arrived on the connected line is cut into
// Pelco frames and other chunks, echoed and handed out; then the web
// commands queued since the last tick are sent.

#include <algorithm>

#include "common/tick.h"
#include "station/station.h"

namespace {

constexpr uint32_t kFrameTailWaitMs = 100;
constexpr uint32_t kTCPReceiveTimeoutMs = 5000;
// A line that never falls silent would otherwise hold the station for as
// long as it talks; what is left waits for the next tick.
constexpr uint32_t kTickReadBudgetMs = 200;
// A read shorter than this found the line's queue nearly empty: the tick has
// caught up and ends. A longer read may have more queued behind it.
constexpr size_t kBacklogBytes = 1024;
// Bytes still on their way into the reader's buffer get this long to come.
constexpr uint32_t kQueueRefillWaitMs = 10;

bool BudgetSpent(uint32_t tickStart)
{
    return GetTickCount() - tickStart >= kTickReadBudgetMs;
}

} // namespace

void TStation::TimerDataReaderTimer()
{
    // However many frames the tick brings, their echo is one edit of the log.
    const TLogBatch batch(*this);
    const bool connectionGoing = ConnectedLine.Kind == TLineKind::Serial ? ReadSerialPort() : ReadTCPPort();
    if (!connectionGoing)
        return;
    SendQueuedCommands();
}

void TStation::SendQueuedCommands()
{
    DrainCommandQueue(*WebCommandQueue, [this](const TPelcoCommandItem& item) {
        // A failed send disconnects; what is left goes the way of every
        // command queued while no port is connected.
        if (Connected)
            SendCommand(item.DeviceID, item.Code, item.Parameter);
    });
}

void TStation::StartReceiving(TReceiveCutter::TLine line)
{
    ReceiveCutter = TReceiveCutter(line);
    ReceivedPieces.clear();
}

bool TStation::ReadSerialPort()
{
    if (!SerialPort.IsOpen())
        return true;
    const uint32_t start = GetTickCount();
    (void)SerialReader.CatchUp(kQueueRefillWaitMs);
    for (;;) {
        const size_t count = SerialReader.Take(ReceiveBuffer.data(), ReceiveBuffer.size());
        const bool caughtUp = count < kBacklogBytes;
        TakeReceived(count, caughtUp);
        if (caughtUp) {
            WaitForSerialFrameTail(start);
            break;
        }
        if (BudgetSpent(start))
            return true;
        (void)SerialReader.WaitForBytes(1, kQueueRefillWaitMs);
    }
    // A pulled adapter reads as a quiet line; left alone, the connect box
    // would stay ticked on a dead line until something is sent.
    if (!SerialReader.DeviceGone() || SerialReader.Available() > 0)
        return true;
    CutWhatIsLeft();
    SerialDeviceGone();
    return false;
}

void TStation::WaitForSerialFrameTail(uint32_t tickStart)
{
    while (const size_t missing = ReceiveCutter.TailBytesMissing()) {
        if (BudgetSpent(tickStart))
            return;
        if (SerialReader.WaitForBytes(missing, kFrameTailWaitMs)) {
            // The tail alone; what follows it is the next read's.
            TakeReceived(SerialReader.Take(ReceiveBuffer.data(), missing), false);
            continue;
        }
        // The late frame's start byte makes a chunk of what is waiting now;
        // should the tail have come meanwhile, it is a frame after all.
        const size_t count = SerialReader.Take(ReceiveBuffer.data(), ReceiveBuffer.size());
        ReceiveCutter.Feed(std::span<const uint8_t>(ReceiveBuffer.data(), count));
        ReceiveCutter.TailWaitExpired(ReceivedPieces);
        ReceiveCutter.Cut(count < ReceiveBuffer.size(), ReceivedPieces);
        HandOutReceived();
    }
}

bool TStation::ReadTCPPort()
{
    const uint32_t start = GetTickCount();
    while (TCPClientSocket.IsOpen()) {
        size_t count = 0;
        if (TCPClientSocket.WaitReadable(0)) {
            // Readable with nothing to read is the peer's close, which the
            // one-byte receive then finds.
            const int available = TCPClientSocket.BytesAvailable();
            const size_t wanted = available > 0 ? std::min(static_cast<size_t>(available), ReceiveBuffer.size()) : 1;
            count = TCPClientSocket.Receive(ReceiveBuffer.data(), wanted, kTCPReceiveTimeoutMs);
            if (count == 0) {
                CutWhatIsLeft();
                RemoteHostClosed();
                return false;
            }
        }
        const bool caughtUp = count < kBacklogBytes;
        TakeReceived(count, caughtUp);
        if (caughtUp) {
            WaitForTCPFrameTail(start);
            break;
        }
        if (BudgetSpent(start))
            break;
    }
    // A peer that goes away in the middle of a frame leaves the socket closed
    // by the socket layer; the connection is over then as well, and the
    // operator is told rather than left with a live-looking dead line.
    if (TCPClientSocket.IsOpen())
        return true;
    CutWhatIsLeft();
    RemoteHostClosed();
    return false;
}

void TStation::WaitForTCPFrameTail(uint32_t tickStart)
{
    while (const size_t missing = ReceiveCutter.TailBytesMissing()) {
        if (BudgetSpent(tickStart) || !TCPClientSocket.IsOpen())
            return;
        // Each wait for more of the tail lasts up to 100 ms; a receive that
        // comes back short met silence or the end of the connection.
        const size_t count = TCPClientSocket.Receive(ReceiveBuffer.data(), missing, kFrameTailWaitMs);
        TakeReceived(count, false);
        if (count < missing) {
            ReceiveCutter.TailWaitExpired(ReceivedPieces);
            HandOutReceived();
        }
    }
}

void TStation::CutWhatIsLeft()
{
    while (ReceiveCutter.HeldBytes() > 0) {
        ReceiveCutter.Cut(true, ReceivedPieces);
        ReceiveCutter.TailWaitExpired(ReceivedPieces);
    }
    HandOutReceived();
}

void TStation::TakeReceived(size_t count, bool lineDrained)
{
    ReceiveCutter.Feed(std::span<const uint8_t>(ReceiveBuffer.data(), count));
    ReceiveCutter.Cut(lineDrained, ReceivedPieces);
    HandOutReceived();
}

void TStation::HandOutReceived()
{
    for (const TReceivedPiece& piece : ReceivedPieces) {
        if (OptionsValue.Echo && !piece.Bytes.empty())
            LogHexLine("<<", piece.Bytes.data(), static_cast<uint32_t>(piece.Bytes.size()));
        emit PieceReceived(piece);
        TakePositionReply(piece);
    }
    ReceivedPieces.clear();
}
