// A ".macro" file as a person may have edited it: split into steps, each
// step's delay and bytes read as playback reads them, the frames among them
// decoded as the analyzer would, and the steps saved and loaded again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/macro_step.h"
#include "fuzz/fuzz_check.h"
#include "protocol/frame_builder.h"
#include "protocol/frame_decoder.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void CheckTimeText(uint32_t milliseconds)
{
    const std::string text = MacroTimeText(milliseconds);
    const bool hours = milliseconds >= 3'600'000;
    FUZZ_CHECK(text.size() == (hours ? 8U : 5U), "mm:ss, or hh:mm:ss from one hour on");
    for (size_t i = 0; i < text.size(); ++i)
        FUZZ_CHECK(i % 3 == 2 ? text[i] == ':' : IsDigit(text[i]), "two digits between colons");
}

void CheckStep(const std::string& step)
{
    const uint32_t delay = MacroStepDelay(step);
    FUZZ_CHECK(delay >= 1, "every step waits at least 1 ms");
    const std::vector<uint8_t> bytes = MacroStepBytes(step);
    const size_t blank = step.find(' ');
    const size_t rest = blank == std::string::npos ? step.size() : step.size() - blank - 1;
    FUZZ_CHECK(bytes.size() == (rest + 2) / 3, "one byte per three characters after the delay");

    // What the recorder writes for these bytes reads back as the same step
    // (it records only writes of at least one byte).
    if (!bytes.empty()) {
        const std::string recorded = MakeMacroStep(delay, bytes.data(), bytes.size());
        FUZZ_CHECK(MacroStepDelay(recorded) == delay, "a recorded delay reads back");
        FUZZ_CHECK(MacroStepBytes(recorded) == bytes, "recorded bytes read back");
    }

    // Playback shows the frames among the steps on the analyzer.
    if (bytes.size() == kPelcoDFrameLength && bytes[0] == kPelcoDStartByte)
        FUZZ_CHECK(AnalyzeFrame(TProtocol::PelcoD, bytes).Protocol == TProtocol::PelcoD, "a Pelco-D step");
    else if (bytes.size() == kPelcoPFrameLength && bytes[0] == kPelcoPStartByte)
        FUZZ_CHECK(AnalyzeFrame(TProtocol::PelcoP, bytes).Protocol == TProtocol::PelcoP, "a Pelco-P step");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> steps = SplitMacroLines(text);
    uint64_t duration = 0;
    for (const std::string& step : steps) {
        FUZZ_CHECK(step.find_first_of("\r\n") == std::string::npos, "a step holds no line end");
        CheckStep(step);
        duration += MacroStepDelay(step);
    }
    CheckTimeText(static_cast<uint32_t>(duration));

    // Saving the loaded steps and loading the file again changes nothing.
    FUZZ_CHECK(SplitMacroLines(MacroFileText(steps)) == steps, "a saved macro loads as it was");
    return 0;
}
