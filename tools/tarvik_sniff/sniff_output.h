#pragma once

#include "protocol/frame_description.h"
#include "stream_cutter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// A moment in local time, to the millisecond.
struct TStamp {
    int Year = 1970;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int UtcOffsetMinutes = 0;
};

[[nodiscard]] TStamp LocalStamp(std::chrono::system_clock::time_point when);
// "12:34:56.789"
[[nodiscard]] std::string StampText(const TStamp& stamp);
// "2024-05-01T12:34:56.789+02:00"
[[nodiscard]] std::string StampIso(const TStamp& stamp);

// What the summary counts. A frame that fails both its footer and its
// checksum counts under both.
struct TSniffStats {
    uint64_t Frames = 0; // valid ones
    uint64_t PelcoDFrames = 0;
    uint64_t PelcoPFrames = 0;
    uint64_t BadChecksums = 0;
    uint64_t MissingFooters = 0;
    uint64_t StrayBytes = 0;

    void Count(const TSniffPiece& piece, const TFrameDescription& description);
};

// "12:34:56.789  FF 01 00 07 00 05 0D     Pelco-D id 1: go to preset 5",
// "12:34:56.789  12 34                    stray bytes (2)".
[[nodiscard]] std::string FormatPieceText(const TSniffPiece& piece, const TFrameDescription& description,
                                          const TStamp& stamp);
// One JSON object, on one line.
[[nodiscard]] std::string FormatPieceJson(const TSniffPiece& piece, const TFrameDescription& description,
                                          const TStamp& stamp);
// "frames 12 (Pelco-D 10, Pelco-P 2), bad checksums 1, missing footers 0, stray bytes 5"
[[nodiscard]] std::string FormatSummary(const TSniffStats& stats);

// Writes each piece as one line, flushed at once so a script reading a pipe
// sees it as it happens, and counts what it wrote.
class TSniffOutput {
public:
    TSniffOutput(std::FILE* stream, bool json) : Stream(stream), Json(json) {}

    // False when the line could not be written; errno tells why.
    [[nodiscard]] bool Write(const TSniffPiece& piece, const TStamp& stamp);
    [[nodiscard]] const TSniffStats& Stats() const { return Counts; }

private:
    std::FILE* Stream;
    bool Json;
    TSniffStats Counts;
};
