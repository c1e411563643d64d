// The protocol core in process, with Google Benchmark: building a command
// frame, building a pan/tilt frame and decoding a received frame, in
// nanoseconds per frame. Each figure is the mean time of one repetition;
// the median, p99 and maximum are taken over the repetitions.

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <vector>

#include "harness/arguments.h"
#include "harness/report.h"
#include "protocol/frame_builder.h"
#include "protocol/frame_decoder.h"

namespace {

void BuildCommand(benchmark::State& state)
{
    TFrame frame{};
    uint8_t code = 0;
    for (auto _ : state) {
        BuildCommandFrame(frame, (code & 1) == 0, code % (kLastCommandCode + 1), 32, 1);
        benchmark::DoNotOptimize(frame);
        ++code;
    }
}

void BuildPanTilt(benchmark::State& state)
{
    TFrame frame{};
    int speed = -255;
    for (auto _ : state) {
        BuildPanTiltFrame(frame, (speed & 1) == 0, 1, speed, -speed / 2);
        benchmark::DoNotOptimize(frame);
        speed = speed == 255 ? -255 : speed + 1;
    }
}

// Every standard command in both protocols, so no branch always goes one way.
std::vector<std::pair<TProtocol, TFrame>> ReceivedFrames()
{
    std::vector<std::pair<TProtocol, TFrame>> frames;
    for (const bool pelcoD : {true, false}) {
        for (uint8_t code = 0; code <= kLastCommandCode; ++code) {
            TFrame frame{};
            BuildCommandFrame(frame, pelcoD, code, 40, 3);
            frames.emplace_back(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP, frame);
        }
    }
    return frames;
}

void Analyze(benchmark::State& state)
{
    const auto frames = ReceivedFrames();
    size_t i = 0;
    for (auto _ : state) {
        const auto& [protocol, frame] = frames[i];
        const std::span<const uint8_t> bytes(frame.data(), FrameLength(protocol == TProtocol::PelcoD));
        benchmark::DoNotOptimize(AnalyzeFrame(protocol, bytes));
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
}

BENCHMARK(BuildCommand)->Name("BuildCommandFrame");
BENCHMARK(BuildPanTilt)->Name("BuildPanTiltFrame");
BENCHMARK(Analyze)->Name("AnalyzeFrame");

// Prints as usual and keeps each repetition's time per frame.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            RealTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            CpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
    }

    // ns, the reporter's default unit. On a busy machine the wall-clock time
    // includes the waits for a core; the CPU time does not.
    std::map<std::string, std::vector<double>> RealTimes;
    std::map<std::string, std::vector<double>> CpuTimes;
};

int Protocol(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "protocol");
    const long repetitions = arguments.Number("repetitions", 20, 1, 1000);
    const std::string repetitionFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
    const std::string outFlag = "--benchmark_out=" + arguments.Text("raw") + "/protocol.json";
    // 0.2 s a repetition: each takes millions of frames, and 20 repetitions
    // of the three stay well under a minute.
    std::array<const char*, 6> flags = {"protocol_bench",     repetitionFlag.c_str(),        outFlag.c_str(),
                                        "--benchmark_out_format=json", "--benchmark_color=false", "--benchmark_min_time=0.2"};
    int count = static_cast<int>(flags.size());
    benchmark::Initialize(&count, const_cast<char**>(flags.data()));
    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BuildCommandFrame", "BuildPanTiltFrame", "AnalyzeFrame"}) {
        report.AddDistribution(std::string(name) + ", per frame, wall clock", "ns", reporter.RealTimes[name], 2);
        report.AddDistribution(std::string(name) + ", per frame, CPU time", "ns", reporter.CpuTimes[name], 2);
    }
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBench("protocol_bench", Protocol, argc, argv);
}
