// The data-reader tick: what arrives on the connected port is read in as
// few calls as it allows, cut into Pelco frames and other chunks, echoed,
// and handed to the analyzer.

#include <algorithm>

#include "common/tick.h"
#include "controller/tformtarvik.h"

namespace {

constexpr uint32_t kFrameTailWaitMs = 100;
constexpr uint32_t kFrameTailPollMs = 10;
constexpr uint32_t kTCPReceiveTimeoutMs = 5000;
// A line that never falls silent would otherwise hold the window for as
// long as it talks; what is left waits for the next tick.
constexpr uint32_t kTickReadBudgetMs = 200;
// A read shorter than this found the line's queue nearly empty: the tick has
// caught up and ends, and what arrives later waits in the kernel's queue for
// the next tick, so a saturated line cannot hold the window for the whole
// budget. A longer read may have more queued behind it.
constexpr size_t kBacklogBytes = 1024;
// After a read, the tty layer moves what its driver queued into reach in the
// background; a read right away can find nothing although more has come.
constexpr uint32_t kQueueRefillWaitMs = 10;
constexpr uint32_t kQueueRefillPollMs = 1;

bool BudgetSpent(uint32_t tickStart)
{
    return GetTickCount() - tickStart >= kTickReadBudgetMs;
}

} // namespace

void TFormTarvik::BindReceiveHandlers()
{
    connect(TimerDataReader, &QTimer::timeout, this, &TFormTarvik::TimerDataReaderTimer);
    connect(TimerAnalyzerButtonsDisabler, &QTimer::timeout, this, &TFormTarvik::TimerAnalyzerButtonsDisablerTimer);
    connect(PageControlTop, &TPageControl::Change, this, &TFormTarvik::PageControlTopChange);
}

bool TFormTarvik::AnalyzerShowing() const
{
    return PageControlTop->ActivePage() == TabSheetPelcoAnalyzer;
}

void TFormTarvik::TimerDataReaderTimer()
{
    // However many frames the tick brings, their echo is one edit of the log.
    const TLogBatch batch(*this);
    const bool connectionGoing = PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial
                                     ? ReadSerialPort()
                                     : ReadTCPPort();
    if (!connectionGoing)
        return;
    SendQueuedCommands();
}

void TFormTarvik::StartReceiving(TReceiveCutter::TLine line)
{
    ReceiveCutter = TReceiveCutter(line);
    ReceivedPieces.clear();
}

bool TFormTarvik::ReadSerialPort()
{
    if (!SerialPort.IsOpen())
        return true;
    const uint32_t start = GetTickCount();
    for (;;) {
        // Read takes at most what is waiting: a short read emptied the queue.
        // Nothing read at all also ends the tick, even when a device going
        // away reports bytes it never delivers.
        const size_t count = SerialPort.Read(ReceiveBuffer.data(), ReceiveBuffer.size());
        const bool caughtUp = count < kBacklogBytes;
        TakeReceived(count, caughtUp);
        if (caughtUp) {
            WaitForSerialFrameTail(start);
            break;
        }
        if (BudgetSpent(start))
            return true;
        (void)SerialPort.WaitForBytes(1, kQueueRefillWaitMs, nullptr, kQueueRefillPollMs);
    }
    // A pulled adapter reads as a quiet line; left alone, the connect box
    // would stay ticked on a dead line until something is sent.
    if (!SerialPort.DeviceGone())
        return true;
    CutWhatIsLeft();
    SerialDeviceGone();
    return false;
}

void TFormTarvik::WaitForSerialFrameTail(uint32_t tickStart)
{
    while (const size_t missing = ReceiveCutter.TailBytesMissing()) {
        if (BudgetSpent(tickStart))
            return;
        if (SerialPort.WaitForBytes(static_cast<uint32_t>(missing), kFrameTailWaitMs, nullptr, kFrameTailPollMs)) {
            // The tail alone; what follows it is the next read's.
            const size_t count = SerialPort.Read(ReceiveBuffer.data(), missing);
            TakeReceived(count, false);
            if (count == missing)
                continue;
            // A read that fails leaves the frame short: it is no frame.
            ReceiveCutter.TailWaitExpired(ReceivedPieces);
            ReceiveCutter.Cut(true, ReceivedPieces);
        } else {
            // The late frame's start byte makes a chunk of what is waiting
            // now; should the tail have come meanwhile, it is a frame after all.
            const size_t count = SerialPort.Read(ReceiveBuffer.data(), ReceiveBuffer.size());
            ReceiveCutter.Feed(std::span<const uint8_t>(ReceiveBuffer.data(), count));
            ReceiveCutter.TailWaitExpired(ReceivedPieces);
            ReceiveCutter.Cut(count < ReceiveBuffer.size(), ReceivedPieces);
        }
        HandOutReceived();
    }
}

bool TFormTarvik::ReadTCPPort()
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
    // operator is told rather than left with a ticked box and a dead line.
    if (TCPClientSocket.IsOpen())
        return true;
    CutWhatIsLeft();
    RemoteHostClosed();
    return false;
}

void TFormTarvik::WaitForTCPFrameTail(uint32_t tickStart)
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

void TFormTarvik::CutWhatIsLeft()
{
    while (ReceiveCutter.HeldBytes() > 0) {
        ReceiveCutter.Cut(true, ReceivedPieces);
        ReceiveCutter.TailWaitExpired(ReceivedPieces);
    }
    HandOutReceived();
}

void TFormTarvik::RemoteHostClosed()
{
    ShowMessagesPage();
    LogLine("Remote host closed the connection.");
    DisconnectWarning();
}

void TFormTarvik::SerialDeviceGone()
{
    ShowMessagesPage();
    LogLine(QStringLiteral("Serial port %1 disappeared.").arg(ComboBoxPort->currentText()));
    DisconnectWarning();
}

void TFormTarvik::TakeReceived(size_t count, bool lineDrained)
{
    ReceiveCutter.Feed(std::span<const uint8_t>(ReceiveBuffer.data(), count));
    ReceiveCutter.Cut(lineDrained, ReceivedPieces);
    HandOutReceived();
}

void TFormTarvik::HandOutReceived()
{
    for (const TReceivedPiece& piece : ReceivedPieces) {
        emit PieceReceived(piece);
        if (piece.Kind == TReceivedPiece::TKind::Frame)
            ReceivedFrame(piece.Bytes);
        else
            ReceivedOtherData(piece.Bytes);
    }
    ReceivedPieces.clear();
}

void TFormTarvik::ReceivedFrame(std::span<const uint8_t> frame)
{
    if (CheckBoxShowCmd->isChecked())
        LogHexLine("<<", frame.data(), static_cast<uint32_t>(frame.size()));
    if (!AnalyzerShowing())
        return;
    const TProtocol protocol = frame[0] == kPelcoDStartByte ? TProtocol::PelcoD : TProtocol::PelcoP;
    ShowFrameAnalysis(AnalyzeFrame(protocol, frame));
}

void TFormTarvik::ReceivedOtherData(std::span<const uint8_t> chunk)
{
    if (AnalyzerShowing())
        HighlightPanel(PanelFrameNotRecognized, true);
    if (!chunk.empty() && CheckBoxShowCmd->isChecked())
        LogHexLine("<<", chunk.data(), static_cast<uint32_t>(chunk.size()));
}
