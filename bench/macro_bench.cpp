// Macro playback: a 200-step macro with spacings of 20 to 500 ms, loaded
// through the window's "Load..." button (its file dialog answered through
// the desktop seam) and played by ticking "Play macro", to a
// pseudo-terminal; each step's actual spacing on the line against the one
// recorded in the file.

#include <QTest>

#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>

#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/report.h"
#include "harness/window_on_pty.h"
#include "protocol/frame_builder.h"

namespace {

struct TStep {
    uint32_t DelayMs;
    std::vector<uint8_t> Frame;
};

// The same macro on every run: the seed is fixed.
std::vector<TStep> MakeMacro(long steps, long minMs, long maxMs)
{
    std::mt19937 random(20111);
    std::uniform_int_distribution<long> spacing(minMs, maxMs);
    std::vector<TStep> macro;
    for (long i = 0; i < steps; ++i) {
        TFrame frame{};
        BuildCommandFrame(frame, true, static_cast<uint8_t>(1 + i % 8), static_cast<uint8_t>(1 + i % 63),
                          static_cast<uint8_t>(1 + i % 250));
        macro.push_back({static_cast<uint32_t>(spacing(random)), {frame.begin(), frame.begin() + kPelcoDFrameLength}});
    }
    return macro;
}

// The file as the station saves it: "delay XX XX ...", CR LF after each line.
std::string MacroFileText(const std::vector<TStep>& macro)
{
    std::ostringstream text;
    for (const TStep& step : macro) {
        text << step.DelayMs;
        for (const uint8_t byte : step.Frame) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            text << hex;
        }
        text << "\r\n";
    }
    return text.str();
}

int Macro(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "macro");
    const long steps = arguments.Number("steps", 200, 1, 100000);
    const long minMs = arguments.Number("min-ms", 20, 1, 60000);
    const long maxMs = arguments.Number("max-ms", 500, minMs, 60000);
    const std::vector<TStep> macro = MakeMacro(steps, minMs, maxMs);

    TWindowOnPty window;
    TFormTarvik& form = window.Form();
    const std::string path = window.Folder().Write("bench.macro", MacroFileText(macro));
    window.Desktop().FileAnswers.append(QString::fromStdString(path));
    form.ButtonMacroLoad->click();
    if (form.LabelMacroLength->text() != QString::number(steps) || !form.CheckBoxMacroPlay->isEnabled())
        throw std::runtime_error("the macro did not load: \"" + form.LabelMacroLength->text().toStdString() + "\" steps");

    TLineRecorder line(window.Pty().MasterFd());
    uint64_t totalMs = 0;
    for (const TStep& step : macro)
        totalMs += step.DelayMs;
    report.Note("playing " + std::to_string(steps) + " steps, " + std::to_string(totalMs) + " ms in all");
    const auto started = TBenchClock::now();
    form.CheckBoxMacroPlay->click();
    if (!QTest::qWaitFor([&] { return !form.CheckBoxMacroPlay->isChecked(); }, static_cast<int>(totalMs * 2 + 10000)))
        throw std::runtime_error("playback did not end");
    if (!line.WaitForFrames(macro.size(), 0, 5000))
        throw std::runtime_error("only " + std::to_string(line.Frames().size()) + " of " +
                                 std::to_string(macro.size()) + " steps reached the line:\n" + window.Log());

    const std::vector<TLineRecorder::TFrame> frames = line.Frames();
    std::vector<double> errors;
    std::vector<double> ratios;
    auto previous = started; // the first step's delay counts from the tick of "Play macro"
    for (size_t i = 0; i < macro.size(); ++i) {
        if (frames[i].Bytes != macro[i].Frame)
            throw std::runtime_error("step " + std::to_string(i) + " reached the line with other bytes");
        const double actual = MsBetween(previous, frames[i].Time);
        errors.push_back(std::fabs(actual - macro[i].DelayMs));
        ratios.push_back(actual / macro[i].DelayMs);
        previous = frames[i].Time;
    }
    report.AddDistribution("Spacing's deviation from the recorded one", "ms", errors, 2, "", std::nullopt, Summarize(ratios).Median);
    report.AddValue("Played in / recorded", Fixed(MsBetween(started, frames.back().Time), 0) + " ms / " +
                                                std::to_string(totalMs) + " ms");
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunInApplication("macro_bench", Macro, argc, argv);
}
