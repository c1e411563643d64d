// Click to line: a press of the window's up button (SpeedButtonUp) to its
// frame read on the far end of the line, 1000 presses, each released and its
// stop frame read before the next.

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/report.h"
#include "harness/window_on_pty.h"
#include "protocol/frame_builder.h"

namespace {

constexpr int kFrameWaitMs = 5000;

int Click(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "click");
    const long presses = arguments.Number("presses", 1000, 1, 1000000);
    TWindowOnPty window;
    TFormTarvik& form = window.Form();
    const size_t stopFrames = form.CheckBoxDoubleStopCmd->isChecked() ? 2 : 1;
    const int id = form.EditID->text().toInt();
    const int speed = form.EditSpeed->text().toInt();
    TFrame up{};
    BuildCommandFrame(up, form.IsPelcoD(), cmdUp, static_cast<uint8_t>(speed), static_cast<uint8_t>(id));
    const size_t frameLength = FrameLength(form.IsPelcoD());
    const std::vector<uint8_t> expected(up.begin(), up.begin() + static_cast<std::ptrdiff_t>(frameLength));

    std::vector<double> latencies;
    for (long press = 0; press < presses; ++press) {
        const auto start = TBenchClock::now();
        QTest::mousePress(form.SpeedButtonUp, Qt::LeftButton);
        const std::vector<uint8_t> frame = window.Pty().ReadMaster(frameLength, kFrameWaitMs);
        const auto read = TBenchClock::now();
        if (frame != expected)
            throw std::runtime_error("press " + std::to_string(press) + " did not bring its frame:\n" + window.Log());
        latencies.push_back(MsBetween(start, read));
        QTest::mouseRelease(form.SpeedButtonUp, Qt::LeftButton);
        if (window.Pty().ReadMaster(frameLength * stopFrames, kFrameWaitMs).size() != frameLength * stopFrames)
            throw std::runtime_error("release " + std::to_string(press) + " brought no stop:\n" + window.Log());
        // The window's timers and painting run between presses, as between an operator's.
        QCoreApplication::processEvents();
    }
    report.AddDistribution("Press on SpeedButtonUp -> frame read on the line", "ms", latencies, 3);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunInApplication("click_bench", Click, argc, argv);
}
