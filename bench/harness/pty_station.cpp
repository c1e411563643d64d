/*
 * Runs the station as a separate process on a pseudo-terminal and drives it through its web
 * server. The constructor sets the line raw and starts the recorder on the master side. It then
 * writes the settings, starts the station, and waits for its HTTP listener and for a stop
 * command's frame on the line. CommandFrame gives the bytes a command should produce, to match
 * against the recorder.
 */
#include "harness/pty_station.h"

#include <termios.h>

#include <stdexcept>

#include "protocol/frame_builder.h"
#include "support/loopback_port.h"

namespace {

constexpr int kStartMs = 20000;
constexpr int kCommandRetryMs = 1000;

} // namespace

std::vector<uint8_t> CommandFrame(int code, int id, int speed)
{
    TFrame frame{};
    BuildCommandFrame(frame, true, static_cast<uint8_t>(code), static_cast<uint8_t>(speed), static_cast<uint8_t>(id));
    // Only the first kPelcoDFrameLength bytes of the buffer form the frame on the line.
    return {frame.begin(), frame.begin() + kPelcoDFrameLength};
}

TPtyStation::TPtyStation(const std::string& tarvik) : Station(tarvik), WebPort(FreeLoopbackPort())
{
    // Raw before the station opens it, so nothing written early is echoed back.
    termios raw{};
    ::tcgetattr(Pty.SlaveFd(), &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(Pty.SlaveFd(), TCSANOW, &raw);
    // Members are built in declaration order, so Pty already exists here and the recorder reads
    // from the very start.
    Recorder = std::make_unique<TLineRecorder>(Pty.MasterFd());

    Station.WriteSettings({
        {"Port", Pty.SlavePath()},
        {"PortSpeed", "921600"},
        {"ShowCmd", "1"},
        {"DoubleStop", "0"},
        {"Protocol", "0"},
        {"PageControlTopPageIndex", "1"},
        {"ServerHTTPLocalPort", std::to_string(WebPort)},
        {"Authenticate", "0"},
        {"ServerHTTPLocalAddress", "127.0.0.1"},
        {"ServerHTTP", "1"},
        {"SocketMode", "0"},
        {"Connected", "1"},
    });
    std::string error;
    if (!Station.Start(error))
        throw std::runtime_error("the station did not start: " + error);
    if (!e2e::WaitForListener(WebPort, kStartMs))
        throw std::runtime_error("the station's web server did not answer:\n" + Station.Diagnostics());
    // A stop command proves the port is connected and the queue drained.
    const auto deadline = TBenchClock::now() + std::chrono::milliseconds(kStartMs);
    while (TBenchClock::now() < deadline) {
        // The mark is taken before each send, so only a frame that came after it counts; each try
        // waits up to a second, within the 20 s deadline.
        const size_t mark = Recorder->Size();
        SendWebCommand(cmdStop, 1, 0);
        if (Recorder->WaitFor(CommandFrame(cmdStop, 1, 0), mark, kCommandRetryMs))
            return;
    }
    throw std::runtime_error("no web command reached the line:\n" + Station.Diagnostics());
}

TPtyStation::~TPtyStation()
{
    // The body runs before any member is destroyed, so the pseudo-terminal and the recorder still
    // exist while the station is terminated.
    Station.Terminate();
}

TBenchClock::time_point TPtyStation::SendWebCommand(int code, int id, int speed)
{
    // Taken before the request, so a latency measured from it includes the HTTP round trip.
    const auto sent = TBenchClock::now();
    const auto response = e2e::HttpGet(WebPort, "/?cmd=" + std::to_string(code) + "&id=" + std::to_string(id) +
                                                    "&speed=" + std::to_string(speed));
    if (!response || response->Status != 200)
        throw std::runtime_error(response ? "a web command got " + std::to_string(response->Status)
                                          : "a web command got no answer");
    return sent;
}
