/*
 * Runs one sniffing session: opens a serial port, standard input or a file, and watches it
 * together with the stop signals through poll. Bytes read go through a TStreamCutter, and each
 * piece is written by TSniffOutput. Bytes the cutter still holds are flushed after a silence, at
 * the end of the input, and once more before the summary goes to the error stream. With --baud
 * auto on a port, Probe first listens at each rate with a separate cutter, keeping what it read.
 * The chosen rate's capture is then replayed through the main cutter before Listen carries on.
 */
#include "sniff_runner.h"

#include "baud_probe.h"
#include "byte_source.h"
#include "common/tick.h"
#include "sniff_output.h"
#include "stop_signals.h"
#include "stream_cutter.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A sender never pauses this long inside a frame, so a held partial frame
// after such a silence is all there will be of it.
constexpr int kQuietMs = 500;
// Bytes kept from one rate while --baud auto listens, to show them once it
// settles on that rate.
constexpr size_t kMaxProbeCapture = 1024 * 1024;

// Exit statuses returned by Run; kExitCannotStart covers a source that cannot be opened and a port
// that accepts none of the probe rates.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCannotStart = 2;

// Bytes as read, with the moment they came.
struct TChunk {
    std::vector<uint8_t> Bytes;
    TStamp Stamp;
};

// Data: bytes were read; Quiet: the timeout passed with nothing; Stopped: a stop was requested;
// End: the source ended; Gone: the wait or the read failed, with the reason in SourceError.
enum class TWait : uint8_t { Data, Quiet, Stopped, End, Gone };

class TSniffer {
public:
    TSniffer(const TSniffOptions& options, std::FILE* out, std::FILE* err)
        : Options(options), Output(out, options.Json), Err(err)
    {
    }

    int Run();

private:
    [[nodiscard]] bool Open(std::string& error);
    // Waits up to `timeoutMs` (-1: until something happens) for the source.
    TWait WaitAndRead(int timeoutMs, std::vector<uint8_t>& data);
    // Cuts and writes; false once the output fails.
    [[nodiscard]] bool Deliver(const std::vector<uint8_t>& bytes, const TStamp& stamp);
    [[nodiscard]] bool DeliverHeld(const TStamp& stamp);
    [[nodiscard]] bool WritePieces(const TStamp& stamp);
    // --baud auto: listens at each rate until one gives valid frames and
    // shows what was read at it. The exit status when it cannot go on.
    [[nodiscard]] std::optional<int> Probe();
    [[nodiscard]] std::optional<int> ListenAt(uint32_t baud, TRateSample& sample, std::vector<TChunk>& capture);
    [[nodiscard]] std::optional<int> Settle(const TRateSample& sample, const std::vector<TChunk>& capture,
                                            bool rateChanged);
    [[nodiscard]] int Listen();
    [[nodiscard]] int OutputFailed();
    void Note(const std::string& text);

    const TSniffOptions& Options;
    TSniffOutput Output;
    std::FILE* Err;
    TStopSignals Signals;
    std::unique_ptr<TByteSource> Source;
    // Points into Source and does not own it; it stays null for stdin and files, which is how Run
    // and Open tell a port apart.
    TPortSource* Port = nullptr; // the source, when it is a serial port
    TStreamCutter Cutter;
    std::vector<TSniffPiece> Pieces; // reused between reads
    // The stamp of the last chunk delivered, so pieces flushed after a silence or at the end carry
    // the time their bytes arrived, not the time of the flush.
    TStamp LastStamp;
    std::string SourceError;
    int WriteErrno = 0; // why the output failed; 0 while it works
};

// The signal handlers are checked before anything is opened. The held bytes and the summary are
// handled after Probe or Listen, whichever status they returned, so a stop with Ctrl+C still shows
// the last partial frame and the counts.
int TSniffer::Run()
{
    std::string error;
    if (!Signals.IsInstalled()) {
        Note("cannot install the SIGINT and SIGTERM handlers");
        return kExitFailed;
    }
    if (!Open(error)) {
        Note(error);
        return kExitCannotStart;
    }
    int status = kExitOk;
    if (Port && Options.AutoBaud) {
        if (const std::optional<int> stop = Probe())
            status = *stop;
        else
            status = Listen();
    } else {
        status = Listen();
    }
    // What the line left unfinished is shown too, unless the output is what failed.
    if (WriteErrno == 0 && !DeliverHeld(LastStamp))
        status = OutputFailed();
    Note("summary: " + FormatSummary(Output.Stats()));
    return status;
}

bool TSniffer::Open(std::string& error)
{
    using TSource = TSniffOptions::TSource;
    if (Options.Source == TSource::Port) {
        auto port = std::make_unique<TPortSource>();
        if (!port->Open(Options.Port, error))
            return false;
        // With --baud auto the rate is left alone here, because ListenAt sets each rate in turn.
        if (!Options.AutoBaud && !port->SetRate(Options.Baud, error))
            return false;
        Port = port.get();
        Source = std::move(port);
        if (!Options.AutoBaud)
            Note("listening on " + Port->Device() + " at " + std::to_string(Port->Rate()) + " baud (Ctrl+C to stop)");
        return true;
    }
    auto stream = std::make_unique<TStreamSource>();
    if (Options.Source == TSource::Stdin)
        stream->UseStandardInput();
    else if (!stream->Open(Options.File, error))
        return false;
    Source = std::move(stream);
    return true;
}

// Stop requests are checked before and after poll, so a stop that arrives during the wait wins
// over any data that came with it. An EINTR restarts the wait with the full timeout.
TWait TSniffer::WaitAndRead(int timeoutMs, std::vector<uint8_t>& data)
{
    for (;;) {
        if (Signals.StopRequested())
            return TWait::Stopped;
        pollfd fds[2] = {{Source->Fd(), POLLIN, 0}, {Signals.WakeFd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (Signals.StopRequested())
            return TWait::Stopped;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return TWait::Quiet;
        if (ready < 0) {
            SourceError = std::string("cannot wait for input: ") + std::strerror(errno);
            return TWait::Gone;
        }
        // Hang-up and error events also lead to Read, so the source itself reports End or Gone
        // instead of the loop spinning.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0)
            continue;
        switch (Source->Read(data, SourceError)) {
        case TByteSource::TRead::Data: return TWait::Data;
        case TByteSource::TRead::Nothing: continue;
        case TByteSource::TRead::End: return TWait::End;
        case TByteSource::TRead::Gone: return TWait::Gone;
        }
    }
}

// Feed appends to Pieces, so Pieces is emptied first, or the previous read's pieces would be
// written again.
bool TSniffer::Deliver(const std::vector<uint8_t>& bytes, const TStamp& stamp)
{
    LastStamp = stamp;
    Pieces.clear();
    Cutter.Feed(bytes, Pieces);
    return WritePieces(stamp);
}

bool TSniffer::DeliverHeld(const TStamp& stamp)
{
    Pieces.clear();
    Cutter.Flush(Pieces);
    return WritePieces(stamp);
}

bool TSniffer::WritePieces(const TStamp& stamp)
{
    for (const TSniffPiece& piece : Pieces) {
        if (!Output.Write(piece, stamp)) {
            // A failed write that left errno at 0 is recorded as EIO, so a nonzero WriteErrno
            // always marks the failure and OutputFailed has a reason to print.
            WriteErrno = errno != 0 ? errno : EIO;
            return false;
        }
    }
    return true;
}

int TSniffer::Listen()
{
    std::vector<uint8_t> data;
    for (;;) {
        data.clear();
        // With nothing held, the wait has no timeout. With held bytes, 500 ms of silence ends the
        // wait; for example, a lone FF 01 00 then goes out through DeliverHeld as stray bytes.
        switch (WaitAndRead(Cutter.HeldBytes() > 0 ? kQuietMs : -1, data)) {
        case TWait::Data:
            if (!Deliver(data, LocalStamp(std::chrono::system_clock::now())))
                return OutputFailed();
            break;
        case TWait::Quiet:
            if (!DeliverHeld(LastStamp))
                return OutputFailed();
            break;
        case TWait::Stopped:
        case TWait::End: return kExitOk;
        case TWait::Gone: Note(SourceError); return kExitFailed;
        }
    }
}

// A rate the port refuses is skipped. The first convincing sample settles at once, with no rate
// change because the port is still at that rate. Otherwise ChooseRate picks among the samples. The
// port was last set to samples.back().Baud, so rateChanged is true for any other choice. With no
// choice, the whole round repeats until a stop.
std::optional<int> TSniffer::Probe()
{
    for (;;) {
        std::vector<TRateSample> samples;
        std::vector<std::vector<TChunk>> captures;
        for (const uint32_t baud : kProbeRates) {
            TRateSample sample;
            std::vector<TChunk> capture;
            if (const std::optional<int> stop = ListenAt(baud, sample, capture))
                return stop;
            if (sample.Baud == 0)
                continue; // the port does not take this rate
            if (IsConvincing(sample))
                return Settle(sample, capture, false);
            samples.push_back(sample);
            captures.push_back(std::move(capture));
        }
        if (samples.empty()) {
            Note("the port takes none of the rates to try; give one with --baud RATE");
            return kExitCannotStart;
        }
        if (const std::optional<size_t> best = ChooseRate(samples))
            return Settle(samples[*best], captures[*best], samples[*best].Baud != samples.back().Baud);
        Note("no valid frames at any rate; trying them again (Ctrl+C to stop)");
    }
}

// Returns nullopt to mean "go on"; a value is the exit status. When SetRate fails, it returns
// before sample.Baud is assigned, which Probe reads as a refused rate.
std::optional<int> TSniffer::ListenAt(uint32_t baud, TRateSample& sample, std::vector<TChunk>& capture)
{
    std::string error;
    if (!Port->SetRate(baud, error)) {
        Note(error + "; skipped");
        return std::nullopt;
    }
    Port->DiscardInput();
    Note("trying " + std::to_string(Port->Rate()) + " baud on " + Port->Device());
    sample.Baud = baud;
    // A scratch cutter keeps the probe's counting out of the main Cutter, which only sees the
    // capture when Settle replays it.
    TStreamCutter scratch;
    size_t captured = 0;
    const auto count = [&sample](const std::vector<TSniffPiece>& pieces) {
        for (const TSniffPiece& piece : pieces) {
            if (piece.Kind == TSniffPiece::TKind::Frame) {
                sample.Frames++;
                sample.FrameBytes += piece.Bytes.size();
            }
        }
    };
    // The elapsed time is an unsigned difference, so it stays correct when the tick count wraps.
    // Each wait gets only the time left; for example, ProbeSeconds 3 gives a limit of 3000 ms.
    const uint32_t start = GetTickCount();
    const uint32_t limit = Options.ProbeSeconds * 1000;
    std::vector<uint8_t> data;
    std::vector<TSniffPiece> pieces;
    for (uint32_t elapsed = 0; elapsed < limit; elapsed = GetTickCount() - start) {
        data.clear();
        const TWait wait = WaitAndRead(static_cast<int>(limit - elapsed), data);
        if (wait == TWait::Stopped)
            return kExitOk;
        if (wait == TWait::Gone) {
            Note(SourceError);
            return kExitFailed;
        }
        if (wait != TWait::Data)
            continue;
        sample.Bytes += data.size();
        pieces.clear();
        scratch.Feed(data, pieces);
        count(pieces);
        // A chunk that would push the capture past 1 MiB is not kept, but a later smaller one
        // still can be. For example, with 1,048,000 bytes kept, a 600-byte chunk would reach
        // 1,048,600 > 1,048,576 and is left out.
        if (captured + data.size() <= kMaxProbeCapture) {
            captured += data.size();
            capture.push_back({data, LocalStamp(std::chrono::system_clock::now())});
        }
        if (IsConvincing(sample))
            return std::nullopt;
    }
    // Flushing the scratch cutter counts a frame it was still holding when time ran out. An early
    // return on a convincing sample skips this.
    pieces.clear();
    scratch.Flush(pieces);
    count(pieces);
    return std::nullopt;
}

// When the rate changed, the port is set back to the chosen rate first. The capture is replayed
// with its own stamps, so the lines show when those bytes arrived. Returning nullopt lets Run go
// on to Listen at this rate.
std::optional<int> TSniffer::Settle(const TRateSample& sample, const std::vector<TChunk>& capture, bool rateChanged)
{
    std::string error;
    if (rateChanged) {
        if (!Port->SetRate(sample.Baud, error)) {
            Note(error);
            return kExitFailed;
        }
        Port->DiscardInput();
    }
    Note("settled on " + std::to_string(Port->Rate()) + " baud: " + std::to_string(sample.Frames) +
         " valid frames in " + std::to_string(sample.Bytes) + " bytes (Ctrl+C to stop)");
    for (const TChunk& chunk : capture) {
        if (!Deliver(chunk.Bytes, chunk.Stamp))
            return OutputFailed();
    }
    // What comes after a change of rate does not continue what was read before it.
    if (rateChanged && !DeliverHeld(LastStamp))
        return OutputFailed();
    return std::nullopt;
}

// Returns the exit status that Listen, Settle and Run pass on once WritePieces has recorded a
// failure in WriteErrno.
int TSniffer::OutputFailed()
{
    // A reader that went away (`| head`) wanted no more: not a failure.
    if (WriteErrno == EPIPE)
        return kExitOk;
    Note(std::string("cannot write the output: ") + std::strerror(WriteErrno));
    return kExitFailed;
}

// Flushed at once, so messages interleave in order with the piece lines when both go to a
// terminal.
void TSniffer::Note(const std::string& text)
{
    std::fprintf(Err, "tarvik-sniff: %s\n", text.c_str());
    std::fflush(Err);
}

} // namespace

int RunSniffer(const TSniffOptions& options, std::FILE* out, std::FILE* err)
{
    TSniffer sniffer(options, out, err);
    return sniffer.Run();
}
