/*
 * Runs one simulator session from start-up to exit. TRunner opens the TCP or pty transport, loads
 * an optional macro and starts an optional camera. It then loops: it polls the transport, hands
 * the bytes to the simulator, writes the resulting events and plays any macro steps that are due,
 * until a stop signal arrives. Calls that feed or note things into the simulator take
 * SimulatorLock, because the camera's thread reads the head through PoseNow. On exit the camera is
 * stopped first, then the stream is flushed and the summary written.
 */
#include "sim_runner.h"

#include "common/tick.h"
#include "macro_player.h"
#include "protocol/frame_builder.h"
#include "pty_transport.h"
#include "sim_output.h"
#include "simulator.h"
#include "stop_signals.h"
#include "tcp_transport.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The longest the loop sleeps without looking at its macro and stop flag.
constexpr uint32_t kIdleWaitMs = 1000;

// Analyses a macro step for its sent event only when the step is exactly one frame long and opens
// with the Pelco-D or Pelco-P start byte; any other step, such as two frames joined, gets an empty
// analysis.
TFrameAnalysis AnalyzeStep(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() == kPelcoDFrameLength && bytes[0] == kPelcoDStartByte)
        return AnalyzeFrame(TProtocol::PelcoD, bytes);
    if (bytes.size() == kPelcoPFrameLength && bytes[0] == kPelcoPStartByte)
        return AnalyzeFrame(TProtocol::PelcoP, bytes);
    return {};
}

class TRunner {
public:
    // Members are set up in declaration order, so StartTick is taken before Simulator receives it.
    // Elapsed() and Simulator.ElapsedMs therefore count from the same tick. Player starts with no
    // steps until SetUp loads a macro.
    TRunner(const TSimOptions& options, std::FILE* out, const TCameraMaker& makeCamera)
        : Options(options), MakeCamera(makeCamera), StartTick(GetTickCount()),
          Output(out, {options.Json, options.Quiet}), Simulator({options.Address, options.Echo}, StartTick),
          Player({})
    {
    }

    int Run(std::FILE* err);

private:
    bool SetUp(std::string& error);
    bool StartCamera(std::string& error);
    // Called from the camera's thread; takes SimulatorLock.
    TCameraPose PoseNow();
    void Status(std::string kind, std::string message, std::vector<std::pair<std::string, std::string>> fields = {},
                bool setup = false);
    void HandleEvents(const TTransportEvents& events, const std::vector<uint8_t>& data);
    void PlayDueSteps();
    [[nodiscard]] uint32_t Now() const { return GetTickCount(); }
    [[nodiscard]] uint32_t Elapsed() const { return Now() - StartTick; }

    const TSimOptions& Options;
    const TCameraMaker& MakeCamera;
    const uint32_t StartTick;
    TSimOutput Output;
    // The camera's thread reads the head too. The tick is taken under the
    // lock, so the simulator never sees time go backwards.
    std::mutex SimulatorLock;
    TSimulator Simulator;
    TMacroPlayer Player;
    TStopSignals Signals;
    std::unique_ptr<TSimTransport> Transport;
    bool Pty = false;
    std::vector<TSimEvent> Events; // reused between reads
    std::vector<uint8_t> Back; // echoes and replies towards the station
    // Last, so that it goes first: its thread reads the simulator.
    std::unique_ptr<TSimCamera> Camera;
};

int TRunner::Run(std::FILE* err)
{
    std::string error;
    if (!SetUp(error)) {
        std::fprintf(err, "tarvik-sim: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> data;
    while (!Signals.StopRequested()) {
        data.clear();
        // The wait lasts until the macro's next step is due, at most kIdleWaitMs, so steps go out
        // on time and the stop flag is checked at least once a second.
        const TTransportEvents events = Transport->Poll(Player.TimeUntilNext(Now(), kIdleWaitMs), data);
        HandleEvents(events, data);
        PlayDueSteps();
    }
    // Stopped first, so the simulator calls below, which take no lock, no longer share the head
    // with the camera's thread.
    if (Camera)
        Camera->Stop();
    const uint32_t now = Now();
    Events.clear();
    // Flushes a frame left incomplete in the cutter, so it is reported and counted before the
    // summary.
    Simulator.EndOfStream(now, Events);
    for (const TSimEvent& event : Events)
        Output.Write(event);
    // State(now) advances the positioner to this moment, so the summary shows where any motion had
    // got to.
    Output.WriteSummary(Simulator.Counts(), Simulator.State(now), Simulator.ElapsedMs(now));
    return 0;
}

// The camera calls PoseNow from its own thread. If Start fails, the camera is dropped, so Run does
// not stop a camera that never ran.
bool TRunner::StartCamera(std::string& error)
{
    if (!MakeCamera) {
        error = "this build has no video";
        return false;
    }
    // SetUp calls this only when Options.Video is set, so the dereference has a value.
    Camera = MakeCamera(*Options.Video, [this] { return PoseNow(); });
    if (!Camera->Start(error)) {
        Camera.reset();
        return false;
    }
    const std::string url = Camera->Url();
    Status("video", "Camera view at " + url, {{"url", url}}, true);
    return true;
}

TCameraPose TRunner::PoseNow()
{
    const std::lock_guard lock(SimulatorLock);
    const TPositionerState state = Simulator.State(Now());
    // Zoom is handed over as a fraction of 100, e.g. zoom 40 gives 0.4.
    return {state.Pan, state.Tilt, state.Zoom / 100.0};
}

// Steps run in order: signal handlers, macro file, transport, camera, macro status. The first
// failure leaves its text in `error`, and Run prints it and returns 1.
bool TRunner::SetUp(std::string& error)
{
    if (!Signals.IsInstalled()) {
        error = "cannot install the SIGINT and SIGTERM handlers";
        return false;
    }
    if (!Options.SendFile.empty()) {
        std::vector<TMacroStep> steps;
        if (!LoadMacroFile(Options.SendFile, steps, error))
            return false;
        Player = TMacroPlayer(std::move(steps));
    }
    if (Options.Transport == TSimOptions::TTransport::Tcp) {
        // The transport gets the stop signals' wake descriptor.
        auto tcp = std::make_unique<TTcpTransport>(Signals.WakeFd());
        if (!tcp->Open(Options.TcpEndpoint, error))
            return false;
        // The endpoint text comes from the opened transport, not from the options.
        const std::string endpoint = tcp->Endpoint().EndpointText();
        Transport = std::move(tcp);
        Status("listening", "Listening on " + endpoint + " for the station (Ctrl+C to stop)", {{"endpoint", endpoint}},
               true);
    } else {
        auto pty = std::make_unique<TPtyTransport>(Signals.WakeFd());
        if (!pty->Open(Options.LinkPath, error))
            return false;
        const std::string path = pty->DevicePath();
        Transport = std::move(pty);
        // Pty chooses the wording of the connect and disconnect messages.
        Pty = true;
        std::string message = "Serial port for the station: " + path;
        std::vector<std::pair<std::string, std::string>> fields = {{"path", path}};
        if (!Options.LinkPath.empty()) {
            message += " (also " + Options.LinkPath + ")";
            fields.emplace_back("link", Options.LinkPath);
        }
        Status("pty", message + " (Ctrl+C to stop)", std::move(fields), true);
    }
    if (Options.Video && !StartCamera(error))
        return false;
    if (!Options.SendFile.empty())
        Status("macro",
               "Macro " + Options.SendFile + ": " + std::to_string(Player.StepCount()) +
                   " steps, played each time the station connects",
               {{"file", Options.SendFile}, {"steps", std::to_string(Player.StepCount())}});
    return true;
}

void TRunner::Status(std::string kind, std::string message, std::vector<std::pair<std::string, std::string>> fields,
                     bool setup)
{
    // Status lines are stamped with the time since StartTick, the same clock the simulator's
    // events use.
    Output.Write(TStatusEvent{Elapsed(), std::move(kind), std::move(message), std::move(fields), setup});
}

// The order matters. A connection is noted and the macro started before any data, and data that
// arrives in the same poll as a disconnect is fed before EndOfStream flushes the cutter.
void TRunner::HandleEvents(const TTransportEvents& events, const std::vector<uint8_t>& data)
{
    const uint32_t now = Now();
    if (events.Connected) {
        {
            const std::lock_guard lock(SimulatorLock);
            Simulator.NoteConnection();
        }
        Status("connected", Pty ? "Station opened the port" : "Station connected from " + events.Peer,
               {{"peer", events.Peer}});
        // The macro restarts from its first step on every connection.
        Player.Start(now);
    }
    for (const std::string& peer : events.Refused)
        Status("refused", "Refused a second connection from " + peer + ": one station at a time", {{"peer", peer}});
    if (!data.empty()) {
        Events.clear();
        Back.clear();
        {
            const std::lock_guard lock(SimulatorLock);
            // Now() is read under the lock, so a PoseNow call on the camera's thread cannot
            // advance the head past this tick first.
            Simulator.Receive(data, Now(), Events, Back);
        }
        for (const TSimEvent& event : Events)
            Output.Write(event);
        // Back holds every echo and reply from this read, so it goes out in a single write.
        if (!Back.empty() && !Transport->Write(Back)) {
            {
                const std::lock_guard lock(SimulatorLock);
                Simulator.NoteWriteFailure();
            }
            // If this batch produced any reply event, the failed write is reported as a reply;
            // otherwise it held only echoes.
            const bool replies = std::any_of(Events.begin(), Events.end(), [](const TSimEvent& event) {
                return std::holds_alternative<TReplyEvent>(event);
            });
            Status("write_failed", replies ? "Reply not written: the station did not take it"
                                           : "Echo not written: the station did not take it");
        }
    }
    if (events.Disconnected) {
        Events.clear();
        {
            const std::lock_guard lock(SimulatorLock);
            Simulator.EndOfStream(Now(), Events);
        }
        for (const TSimEvent& event : Events)
            Output.Write(event);
        // A macro still playing is stopped, since its remaining steps would have nowhere to go.
        if (Player.IsPlaying()) {
            Player.Stop();
            Status("macro_stopped", "Macro stopped: the station went away");
        }
        Status("disconnected",
               Pty ? "Station closed the port; waiting for it to open again"
                   : "Station disconnected; waiting for the next connection");
    }
}

// Takes due steps one at a time until none is due or the station has gone. TakeDue sets `index` to
// the step's zero-based position, which is reported one-based: a failed write of the third of five
// steps reads "step 3 was not written". A step with no bytes sends nothing and produces no sent
// event.
void TRunner::PlayDueSteps()
{
    size_t index = 0;
    while (Transport->IsConnected()) {
        const uint32_t now = Now();
        const TMacroStep* step = Player.TakeDue(now, index);
        if (!step)
            return;
        if (!step->Bytes.empty()) {
            const bool written = Transport->Write(step->Bytes);
            {
                const std::lock_guard lock(SimulatorLock);
                Simulator.NoteSent(written);
            }
            Output.Write(TSentEvent{Simulator.ElapsedMs(now), step->Bytes, AnalyzeStep(step->Bytes), index + 1,
                                    Player.StepCount(), written});
            // As the station does: playback ends at the first write that fails.
            if (!written) {
                Player.Stop();
                Status("macro_stopped", "Macro stopped: step " + std::to_string(index + 1) + " was not written");
                return;
            }
        }
        // After the last step the player stops playing, so this reports once and the next TakeDue
        // returns null.
        if (!Player.IsPlaying())
            Status("macro_done", "Macro played: " + std::to_string(Player.StepCount()) + " steps",
                   {{"steps", std::to_string(Player.StepCount())}});
    }
}

} // namespace

int RunSimulator(const TSimOptions& options, std::FILE* out, std::FILE* err, const TCameraMaker& makeCamera)
{
    TRunner runner(options, out, makeCamera);
    return runner.Run(err);
}
