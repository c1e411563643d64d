/*
 * Parses the command line into simulator options, prints the usage text when help is asked for,
 * and otherwise runs the simulator with a camera factory that builds a video server from the video
 * settings and a pose source.
 */
#include "sim_options.h"
#include "sim_runner.h"
#include "video_server.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    TSimOptions options;
    std::string error;
    if (!ParseSimOptions(args, options, error)) {
        // A parsing failure exits with status 2 and a hint, while help exits with 0.
        std::fprintf(stderr, "tarvik-sim: %s\nTry 'tarvik-sim --help' for the options.\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }
    const TCameraMaker makeCamera = [](const TVideoSettings& settings, TPoseSource pose) {
        return std::make_unique<TVideoServer>(settings, std::move(pose));
    };
    return RunSimulator(options, stdout, stderr, makeCamera);
}
