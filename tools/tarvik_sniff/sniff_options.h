#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TSniffOptions {
    enum class TSource : uint8_t { None, Port, File, Stdin };

    TSource Source = TSource::None;
    std::string Port;      // --port: COM<n> or a device path
    std::string File;      // --file: a capture of raw line bytes
    uint32_t Baud = 2400;  // --baud, when not automatic
    bool AutoBaud = false; // --baud auto
    uint32_t ProbeSeconds = 3;
    bool Json = false;
    bool Help = false;

    static constexpr uint32_t kDefaultBaud = 2400;
    static constexpr uint32_t kMaxBaud = 4000000;
    static constexpr uint32_t kMaxProbeSeconds = 60;
};

// Reads the arguments after the program name. False with a one-line reason in
// `error` for anything it cannot take; `--help` anywhere wins.
[[nodiscard]] bool ParseSniffOptions(std::span<const std::string> args, TSniffOptions& options, std::string& error);

// The --help text.
[[nodiscard]] std::string SniffUsage();
