// The bus monitor during a flood: the real window in process, connected to
// a pseudo-terminal at 921,600 baud, its monitor open and following the
// newest rows, while a positioner floods the line with valid frames. Per
// second: the frames the receive path cut and the rows the monitor's table
// took; throughout: how late a 10 ms single-shot timer fires, which is how
// long the window's event loop was held.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <unistd.h>
#include <stdexcept>

#include "harness/arguments.h"
#include "harness/flood_writer.h"
#include "harness/process_stats.h"
#include "harness/report.h"
#include "harness/window_on_pty.h"
#include "monitor/tformbusmonitor.h"

namespace {

// 921,600 baud with 8N1 framing: ten bits a byte.
constexpr double kLineBytesPerSecond = 92160.0;
constexpr int kProbeMs = 10;
constexpr int kSampleMs = 1000;
// After the flood the window may still read what was queued.
constexpr int kSettleMs = 2000;
constexpr double kLatenessGoalMs = 50.0;

// A 10 ms single-shot timer, started again each time it fires; each firing
// records how much later than 10 ms it came.
class TLatenessProbe {
public:
    TLatenessProbe()
    {
        Timer.setSingleShot(true);
        Timer.setTimerType(Qt::PreciseTimer);
        Timer.setInterval(kProbeMs);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            Lateness.push_back(std::max(0.0, static_cast<double>(Clock.nsecsElapsed()) / 1e6 - kProbeMs));
            Arm();
        });
    }

    void Arm()
    {
        Clock.start();
        Timer.start();
    }
    void Stop() { Timer.stop(); }

    std::vector<double> Lateness;

private:
    QTimer Timer;
    QElapsedTimer Clock;
};

int Monitor(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "monitor");
    const long seconds = arguments.Number("seconds", 30, 1, 3600);

    TWindowOnPty window;
    TFormTarvik& form = window.Form();
    TFormBusMonitor& monitor = *form.BusMonitor;
    monitor.Open();
    if (!QTest::qWaitForWindowExposed(&monitor))
        throw std::runtime_error("the bus monitor did not show itself");

    uint64_t frames = 0;
    uint64_t chunks = 0;
    QObject::connect(&form.Station, &TStation::PieceReceived, &form, [&](const TReceivedPiece& piece) {
        ++(piece.Kind == TReceivedPiece::TKind::Frame ? frames : chunks);
    });

    std::vector<double> framesPerSecond;
    std::vector<double> rowsPerSecond;
    uint64_t lastFrames = 0;
    uint64_t lastRows = monitor.Model().RowsTaken();
    QTimer sampler;
    sampler.setInterval(kSampleMs);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const uint64_t rows = monitor.Model().RowsTaken();
        framesPerSecond.push_back(static_cast<double>(frames - lastFrames));
        rowsPerSecond.push_back(static_cast<double>(rows - lastRows));
        lastFrames = frames;
        lastRows = rows;
    });

    TLatenessProbe probe;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);

    const std::optional<long> rssBefore = StatusKiB(::getpid(), "VmRSS");
    const std::optional<double> cpuBefore = CpuSeconds(::getpid());
    TFloodWriter flood(window.Pty().MasterFd(), window.Pty().SlaveFd(), kLineBytesPerSecond);
    probe.Arm();
    sampler.start();
    end.start(static_cast<int>(seconds * 1000));
    loop.exec();
    sampler.stop();
    probe.Stop();
    flood.Stop();
    const TFloodWriter::TStatus status = flood.Status();
    const std::optional<long> rssAfter = StatusKiB(::getpid(), "VmRSS");
    const std::optional<double> cpuAfter = CpuSeconds(::getpid());
    end.start(kSettleMs);
    loop.exec();

    const uint64_t rowsTaken = monitor.Model().RowsTaken();
    const uint64_t piecesReceived = frames + chunks;
    report.AddValue("Bytes offered at 92,160 B/s / taken by the pseudo-terminal over " + std::to_string(seconds) + " s",
                    std::to_string(status.Offered) + " / " + std::to_string(status.Written));
    report.AddValue("Frames received (and stray chunks) / rows the monitor took, whole run",
                    std::to_string(frames) + " (" + std::to_string(chunks) + ") / " + std::to_string(rowsTaken), "all",
                    rowsTaken == piecesReceived,
                    piecesReceived == 0 ? std::nullopt
                                        : std::optional<double>(static_cast<double>(rowsTaken) /
                                                                static_cast<double>(piecesReceived)));
    report.AddDistribution("Frames received per second", "frames/s", framesPerSecond, 0);
    report.AddDistribution("Rows shown per second", "rows/s", rowsPerSecond, 0);
    report.AddValue("Rows in the table at the end (the bound is " + std::to_string(TFormBusMonitor::kRowLimit) + ")",
                    std::to_string(monitor.Model().StoredRows()));
    if (rssBefore && rssAfter)
        report.AddValue("RSS before / after the flood (VmRSS; the window and the flood writer)",
                        Fixed(*rssBefore / 1024.0, 1) + " / " + Fixed(*rssAfter / 1024.0, 1) + " MiB");
    if (cpuBefore && cpuAfter)
        report.AddValue("CPU over the flood (the window's thread and the flood writer; 100 % is one core)",
                        Fixed((*cpuAfter - *cpuBefore) * 100.0 / static_cast<double>(seconds), 1) + " %");
    const TSummary lateness = Summarize(probe.Lateness);
    report.AddDistribution("Lateness of a 10 ms single-shot timer (event loop held)", "ms", probe.Lateness, 1,
                           "p99 under 50 ms", lateness.Count > 0 && lateness.P99 < kLatenessGoalMs);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunInApplication("monitor_bench", Monitor, argc, argv);
}
