/*
 * Parses `--name value` pairs from the command line into the Values map, which Text and Number
 * then read. Number also checks the value's range. RunBench builds the arguments and runs the
 * bench body. Any exception either one throws becomes a message and exit status 2.
 */
#include "harness/arguments.h"

#include <exception>
#include <iostream>
#include <stdexcept>

TArguments::TArguments(int argc, char** argv)
{
    // Steps over pairs; a name in the last slot with no value after it throws instead of reading
    // past argv.
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (!name.starts_with("--") || i + 1 >= argc)
            throw std::invalid_argument("expected --name value, got '" + name + "'");
        // The leading "--" is dropped; if a name is given twice, the later value replaces the
        // earlier one.
        Values[name.substr(2)] = argv[i + 1];
    }
}

std::string TArguments::Text(const std::string& name, const char* fallback) const
{
    const auto found = Values.find(name);
    if (found != Values.end())
        return found->second;
    // A null fallback marks the option as required.
    if (fallback == nullptr)
        throw std::invalid_argument("--" + name + " is required");
    return fallback;
}

long TArguments::Number(const std::string& name, long fallback, long minimum, long maximum) const
{
    const auto found = Values.find(name);
    if (found == Values.end())
        return fallback;
    size_t used = 0;
    long value = 0;
    try {
        // std::stol throws for "abc" or for an out-of-range value; either case is mapped to used
        // == 0 and reported below with the allowed range.
        value = std::stol(found->second, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // used != size rejects trailing text: "12ms" parses 12 with used 2, not 4, so it fails instead
    // of being read as 12.
    if (used == 0 || used != found->second.size() || value < minimum || value > maximum)
        throw std::invalid_argument("--" + name + " needs a whole number from " + std::to_string(minimum) + " to " +
                                    std::to_string(maximum) + ", got '" + found->second + "'");
    return value;
}

int RunBench(const char* program, int (*body)(const TArguments&), int argc, char** argv)
{
    try {
        const TArguments arguments(argc, argv);
        return body(arguments);
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << '\n';
        // Status 2 stays apart from the body's own 1 for a report that could not be written.
        return 2;
    }
}
