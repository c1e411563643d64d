#pragma once

#include <map>
#include <string>

// The options of a bench program, all of the form `--name value`. The
// runner passes every knob explicitly, so the command in RESULTS.md says
// exactly what ran.
class TArguments {
public:
    // Throws std::invalid_argument for a lone name or a stray word.
    TArguments(int argc, char** argv);

    // Throws std::invalid_argument when `name` is missing and has no fallback.
    [[nodiscard]] std::string Text(const std::string& name, const char* fallback = nullptr) const;
    // Throws std::invalid_argument when the value is no whole number in [minimum, maximum].
    [[nodiscard]] long Number(const std::string& name, long fallback, long minimum, long maximum) const;

private:
    std::map<std::string, std::string> Values;
};

// Runs `body` and turns an escaped exception into a message and exit status 2.
[[nodiscard]] int RunBench(const char* program, int (*body)(const TArguments&), int argc, char** argv);
