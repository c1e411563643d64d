#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Walks a tool's arguments one option at a time, "--name value" and
// "--name=value" alike, and words what is wrong with one the same way in
// every tool: a missing or empty value, a repeated option, a value given to a
// flag. Each check returns false with `error` set.
class TCommandLine {
public:
    explicit TCommandLine(std::span<const std::string> args) : Args(args) {}

    // Whether --help or -h stands anywhere among `args`.
    [[nodiscard]] static bool AsksForHelp(std::span<const std::string> args);

    // Moves to the next argument; false when there is none.
    bool Next();
    // The option's name, without an "=value" given with it.
    [[nodiscard]] const std::string& Name() const { return CurrentName; }

    // The option's value, `what` naming it in the message when it is missing.
    bool Value(std::string_view what, std::string& out, std::string& error);
    // A value that may be left out: the one given with "=", or else the next
    // argument when it is not an option itself.
    [[nodiscard]] std::optional<std::string> OptionalValue();
    // The option may be given once: false when `given` already.
    bool Once(bool given, std::string& error) const;
    // A flag: no value, given once; sets `target`.
    bool Flag(bool& target, std::string& error) const;

private:
    std::span<const std::string> Args;
    size_t Index = 0;
    bool Started = false;
    std::string CurrentName;
    std::optional<std::string> InlineValue;
};

// Plain decimal digits for a value from `minimum` to `maximum`.
[[nodiscard]] bool ParseWholeNumber(std::string_view text, uint32_t minimum, uint32_t maximum, uint32_t& value);
