/*
 * Parses the arguments, then prints help or runs the sniffer; a bad option exits with 2 and a hint
 * on standard error.
 */
#include "sniff_options.h"
#include "sniff_runner.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    TSniffOptions options;
    std::string error;
    if (!ParseSniffOptions(args, options, error)) {
        std::fprintf(stderr, "tarvik-sniff: %s\nTry 'tarvik-sniff --help' for the options.\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(SniffUsage().c_str(), stdout);
        return 0;
    }
    return RunSniffer(options, stdout, stderr);
}
