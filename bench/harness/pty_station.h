#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness/line_recorder.h"
#include "station_harness.h"
#include "support/pty_pair.h"

// The real station as the flood and the repeater see it: a copy of the
// tarvik binary beside its own settings file, on the offscreen platform,
// connected at start to a pseudo-terminal at 921,600 baud with the echo on
// ("ShowCmd") and the analyzer tab showing, its web server on a loopback
// port. The bench plays the positioner on the master side.
class TPtyStation {
public:
    // Starts the station and returns once a web command reaches the line.
    // Throws std::runtime_error, with the station's output, when it does not.
    explicit TPtyStation(const std::string& tarvik);
    ~TPtyStation();
    TPtyStation(const TPtyStation&) = delete;
    TPtyStation& operator=(const TPtyStation&) = delete;

    // GET /?cmd=..&id=..&speed=.. on the control page; the moment it was
    // sent. Throws when the answer is not 200.
    TBenchClock::time_point SendWebCommand(int code, int id, int speed);

    [[nodiscard]] pid_t ProcessId() const { return Station.ProcessId(); }
    [[nodiscard]] int MasterFd() const { return Pty.MasterFd(); }
    [[nodiscard]] int SlaveFd() const { return Pty.SlaveFd(); }
    [[nodiscard]] TLineRecorder& Line() { return *Recorder; }
    [[nodiscard]] uint16_t HttpPort() const { return WebPort; }
    [[nodiscard]] std::string Diagnostics() { return Station.Diagnostics(); }

private:
    // Members go in reverse: the recorder stops reading before the station
    // ends, and the line goes last.
    TPtyPair Pty;
    e2e::TStation Station;
    uint16_t WebPort = 0;
    std::unique_ptr<TLineRecorder> Recorder;
};

// The Pelco-D frame a standard command becomes on the line.
[[nodiscard]] std::vector<uint8_t> CommandFrame(int code, int id, int speed);
