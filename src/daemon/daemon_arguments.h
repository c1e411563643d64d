#pragma once

#include <optional>
#include <span>
#include <string>

// What tarvikd was asked to do on its command line.
struct TDaemonArguments {
    std::string SettingsFile; // empty: the one an installed station uses
    bool SaveState = false;
    bool Help = false;
    bool Version = false;
};

// The arguments, or nothing with `error` one line on what is wrong.
[[nodiscard]] std::optional<TDaemonArguments> ParseDaemonArguments(std::span<char* const> arguments, std::string& error);

[[nodiscard]] std::string DaemonUsage();
