// Gamepad: a change of an SDL virtual game controller's left stick to its
// frame read on the far end of the line, 1000 movements; and the process's
// CPU while the window runs idle for 30 s, first with no controller (the
// anchor), then with the controller plugged in and left alone. There is no
// device node to fake a controller with, so the controller lives in this
// process, beside the window that reads it.

#include <sys/ioctl.h>
#include <sys/resource.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "gamepad/gamepad_mapper.h"
#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/report.h"
#include "harness/window_on_pty.h"
#include "protocol/frame_builder.h"
#include "support/virtual_gamepad.h"

namespace {

constexpr int kInUseMs = 10000;
constexpr int kFrameWaitMs = 5000;
constexpr int kSettleMs = 2000;
// After each frame, at least the mapper's spacing and up to this much more,
// drawn at random, so movements fall at every phase of the window's 10 ms
// poll instead of always the same one.
constexpr int kSpreadMs = 30;
constexpr double kStickGoalMs = 20;
constexpr double kIdleGoalPercent = 1;

// Runs the window's event loop as the program runs it, blocked until an
// event is due, for `ms`. QTest::qWait would sleep in 10 ms steps between
// turns and delay the window's poll by as much.
void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Calls `act`, then runs the window's event loop until `bytes` reached the
// line from byte `from` on, or `timeoutMs` passed; returns when the reader
// thread read their last byte. The watching thread starts before `act`, so
// starting it costs the measured time nothing.
template <typename TAct>
std::optional<TBenchClock::time_point> ActAndRunUntilOnLine(const TLineRecorder& line, const std::vector<uint8_t>& bytes,
                                                            size_t from, int timeoutMs, TAct act)
{
    QEventLoop loop;
    std::optional<TBenchClock::time_point> arrived;
    std::thread watcher([&] {
        arrived = line.WaitFor(bytes, from, timeoutMs);
        // Posted: it ends the loop even when it comes before exec() begins.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    act();
    loop.exec();
    watcher.join();
    return arrived;
}

struct TMovement {
    int X = 0; // the left stick's axes, -32768..32767
    int Y = 0;
    std::vector<uint8_t> Frame;
};

// Deflections in every direction and of every size up to the rim, each one
// giving a frame other than the one before it, so it cannot be mistaken for
// the repeater's repetition of the last. The same on every run: the seed is
// fixed.
std::vector<TMovement> MakeMovements(long count, bool pelcoD, uint8_t id)
{
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> size(0, 1);
    std::vector<TMovement> movements;
    int lastPan = 0;
    int lastTilt = 0;
    while (static_cast<long>(movements.size()) < count) {
        const double a = angle(random);
        const double r = size(random);
        TMovement movement;
        movement.X = std::clamp(static_cast<int>(std::lround(r * kAxisMax * std::cos(a))), -32768, 32767);
        movement.Y = std::clamp(static_cast<int>(std::lround(r * kAxisMax * std::sin(a))), -32768, 32767);
        // The default bindings: the left stick's right is pan, its down tilt.
        const int pan = StickSpeed(movement.X);
        const int tilt = StickSpeed(movement.Y);
        if ((pan == 0 && tilt == 0) || (pan == lastPan && tilt == lastTilt))
            continue;
        TFrame frame{};
        BuildPanTiltFrame(frame, pelcoD, id, pan, tilt);
        movement.Frame.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(FrameLength(pelcoD)));
        movements.push_back(std::move(movement));
        lastPan = pan;
        lastTilt = tilt;
    }
    return movements;
}

// User plus system CPU time of the whole process, every thread: the
// window's, SDL's and Qt's. getrusage counts in microseconds; the 10 ms
// clock ticks of /proc/self/stat would be 1 % of a core in each second.
double ProcessCpuSeconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        throw std::runtime_error("getrusage failed");
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TIdleCpu {
    double Percent = 0;             // CPU time over wall time, the whole run; 100 is one core
    std::vector<double> EachSecond; // the same for each second
};

// Runs the window's event loop for `seconds` with nothing to do but its
// own timers, reading the process's CPU time once a second.
TIdleCpu MeasureIdleCpu(long seconds)
{
    TIdleCpu idle;
    QEventLoop loop;
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(1000);
    const auto startTime = TBenchClock::now();
    const double startCpu = ProcessCpuSeconds();
    auto lastTime = startTime;
    double lastCpu = startCpu;
    QObject::connect(&clock, &QTimer::timeout, &loop, [&] {
        const auto time = TBenchClock::now();
        const double cpu = ProcessCpuSeconds();
        idle.EachSecond.push_back(100 * (cpu - lastCpu) / (MsBetween(lastTime, time) / 1000));
        lastTime = time;
        lastCpu = cpu;
        if (static_cast<long>(idle.EachSecond.size()) >= seconds)
            loop.quit();
    });
    clock.start();
    loop.exec();
    idle.Percent = 100 * (lastCpu - startCpu) / (MsBetween(startTime, lastTime) / 1000);
    return idle;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Bytes the window wrote that nobody read yet.
int Unread(const TWindowOnPty& window)
{
    int queued = 0;
    return ::ioctl(window.Pty().MasterFd(), FIONREAD, &queued) == 0 ? queued : 0;
}

TIdleCpu IdlePhase(TReport& report, const TWindowOnPty& window, long seconds, const std::string& what)
{
    RunEventLoop(kSettleMs);
    (void)window.Pty().ReadMaster(1 << 16, 0);
    report.Note("idle " + what + " for " + std::to_string(seconds) + " s, load average " + LoadAverage());
    TIdleCpu idle = MeasureIdleCpu(seconds);
    if (const int unread = Unread(window); unread != 0)
        throw std::runtime_error("the line was not quiet while idle " + what + ": " + std::to_string(unread) +
                                 " bytes:\n" + window.Log());
    report.Note("idle " + what + ": " + Fixed(idle.Percent, 3) + " % of a core");
    return idle;
}

std::vector<double> StickToLine(TReport& report, TWindowOnPty& window, const TVirtualGamepad& pad, long count)
{
    TFormTarvik& form = window.Form();
    const bool pelcoD = form.IsPelcoD();
    const auto id = static_cast<uint8_t>(form.EditID->text().toInt());
    const std::vector<TMovement> movements = MakeMovements(count, pelcoD, id);
    std::mt19937 random(1801);
    std::uniform_int_distribution<int> spread(0, kSpreadMs - 1);

    (void)window.Pty().ReadMaster(1 << 16, 0);
    const TLineRecorder line(window.Pty().MasterFd());
    report.Note("moving the stick " + std::to_string(count) + " times, load average " + LoadAverage());
    std::vector<double> latencies;
    for (size_t i = 0; i < movements.size(); ++i) {
        const TMovement& movement = movements[i];
        TBenchClock::time_point moved;
        const auto arrived = ActAndRunUntilOnLine(line, movement.Frame, line.Size(), kFrameWaitMs, [&] {
            moved = TBenchClock::now();
            pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, movement.X);
            pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, movement.Y);
        });
        if (!arrived)
            throw std::runtime_error("movement " + std::to_string(i) + " did not bring its frame:\n" + window.Log());
        latencies.push_back(MsBetween(moved, *arrived));
        // The spacing counts from the frame's sending, which came before its arrival.
        RunEventLoop(static_cast<int>(TGamepadMapper::kPanTiltIntervalMs) + spread(random));
    }

    // Let go: the stick's stop ends the movement.
    TFrame stop{};
    BuildPanTiltFrame(stop, pelcoD, id, 0, 0);
    const std::vector<uint8_t> stopBytes(stop.begin(), stop.begin() + static_cast<std::ptrdiff_t>(FrameLength(pelcoD)));
    const auto stopped = ActAndRunUntilOnLine(line, stopBytes, line.Size(), kFrameWaitMs, [&] {
        pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    });
    if (!stopped)
        throw std::runtime_error("the centred stick brought no stop:\n" + window.Log());
    report.Note("done, load average " + LoadAverage());
    return latencies;
}

// Plugs in a virtual game controller with its sticks centred and its
// triggers let go, and waits until the window has taken it into use.
TVirtualGamepad PlugInController(TReport& report, const TFormTarvik& form)
{
    TVirtualGamepad pad = TVirtualGamepad::Controller("Bench Pad");
    // A virtual trigger rests at the axis's low end, not at 0, which reads
    // as half pressed; set before the window's next poll can see it.
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, TVirtualGamepad::kTriggerReleased);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TVirtualGamepad::kTriggerReleased);
    const bool inUse = QTest::qWaitFor(
        [&] {
            const auto opened = form.GamepadReader->Opened();
            return opened && opened->InstanceId == pad.InstanceId() && form.GamepadState;
        },
        kInUseMs);
    if (!inUse)
        throw std::runtime_error("the window did not take the controller into use");
    report.Note("controller in use, the window polls it every " + std::to_string(form.TimerGamepad->interval()) + " ms");
    return pad;
}

int Gamepad(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "gamepad");
    const long movements = arguments.Number("movements", 1000, 1, 1000000);
    const long idleSeconds = arguments.Number("idle-seconds", 30, 1, 86400);

    // The bench's own hold on SDL keeps its virtual controller plugged in
    // whatever the window does with its own.
    const TSdlForTests sdl;
    TWindowOnPty window;
    TFormTarvik& form = window.Form();
    if (!form.GamepadReader->IsUp())
        throw std::runtime_error("the window has no gamepad support: " + form.GamepadReader->StartError());

    const TIdleCpu anchor = IdlePhase(report, window, idleSeconds, "with no controller");
    const TVirtualGamepad pad = PlugInController(report, form);
    const TIdleCpu attached = IdlePhase(report, window, idleSeconds, "with the controller attached");
    const std::vector<double> latencies = StickToLine(report, window, pad, movements);

    const TSummary stick = Summarize(latencies);
    report.AddDistribution("Stick movement -> frame read on the line", "ms", latencies, 3, "p99 under 20 ms",
                           stick.P99 < kStickGoalMs);
    const std::string idleFor = "over " + std::to_string(idleSeconds) + " s";
    report.AddValue("Idle CPU " + idleFor + ", no controller (anchor)", Fixed(anchor.Percent, 2) + " % of a core");
    report.AddValue("Idle CPU " + idleFor + ", controller attached, idle", Fixed(attached.Percent, 2) + " % of a core",
                    "under 1 % of a core", attached.Percent < kIdleGoalPercent,
                    anchor.Percent > 0 ? std::optional<double>(attached.Percent / anchor.Percent) : std::nullopt);
    report.AddDistribution("Idle CPU in each second (of one core), no controller", "%", anchor.EachSecond, 2);
    report.AddDistribution("Idle CPU in each second (of one core), controller attached", "%", attached.EachSecond, 2);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunInApplication("gamepad_bench", Gamepad, argc, argv);
}
