/*
 * Walks a span of arguments by index, splitting "--name=value" into a name and an inline value on
 * each Next. Value and OptionalValue take that inline value or consume the following argument by
 * advancing the index, so the next Next steps past it. Once and Flag check repeats against a bool
 * the caller keeps.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>

bool TCommandLine::AsksForHelp(std::span<const std::string> args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

bool TCommandLine::Next()
{
    // The first call stays on the first argument; each later call steps past the current one, or
    // past a value already consumed.
    if (Started)
        ++Index;
    Started = true;
    if (Index >= Args.size())
        return false;
    CurrentName = Args[Index];
    InlineValue.reset();
    // Only "--" options split at the first '=': "--speed=9600" gives name "--speed" and value
    // "9600", while "-s=1" stays whole.
    if (const size_t equals = CurrentName.find('='); CurrentName.starts_with("--") && equals != std::string::npos) {
        InlineValue = CurrentName.substr(equals + 1);
        CurrentName.resize(equals);
    }
    return true;
}

bool TCommandLine::Value(std::string_view what, std::string& out, std::string& error)
{
    if (InlineValue) {
        out = *InlineValue;
    } else if (Index + 1 < Args.size()) {
        out = Args[++Index];
    } else {
        error = CurrentName + " needs a value (" + std::string(what) + ")";
        return false;
    }
    // "--name=" reaches here with an empty inline value and fails.
    if (out.empty()) {
        error = CurrentName + " needs a value (" + std::string(what) + "), not an empty text";
        return false;
    }
    return true;
}

std::optional<std::string> TCommandLine::OptionalValue()
{
    if (InlineValue)
        return InlineValue;
    // An argument starting with "-" is taken as the next option and left in place.
    if (Index + 1 < Args.size() && !Args[Index + 1].starts_with("-"))
        return Args[++Index];
    return std::nullopt;
}

bool TCommandLine::Once(bool given, std::string& error) const
{
    if (given)
        error = CurrentName + " is given twice";
    return !given;
}

bool TCommandLine::Flag(bool& target, std::string& error) const
{
    if (InlineValue) {
        error = CurrentName + " takes no value";
        return false;
    }
    if (!Once(target, error))
        return false;
    target = true;
    return true;
}

bool ParseWholeNumber(std::string_view text, uint32_t minimum, uint32_t maximum, uint32_t& value)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "12a"; from_chars refuses a sign and reports
    // overflow past 32 bits.
    return ec == std::errc() && end == text.data() + text.size() && value >= minimum && value <= maximum;
}
