#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_decoder.h"
#include "protocol/frame_description.h"

// One row of the bus monitor: a frame, or bytes that made no frame, written
// (">>") or read ("<<") at one moment. Plain data, no Qt, so the window's
// table, its filters and its CSV export share one description of the bus.

enum class TBusDirection : uint8_t { Sent, Received };

struct TBusRow {
    int64_t TimeMs = 0; // milliseconds since the epoch, when the station wrote or cut it
    TBusDirection Direction = TBusDirection::Received;
    bool IsFrame = false;
    // A write the transport did not take in full: the bytes never reached the line.
    bool WriteFailed = false;
    TProtocol Protocol = TProtocol::None;
    uint8_t DeviceID = 0; // as EditID numbers devices: a Pelco-P address plus one
    bool ChecksumOk = false;
    TCommandKind Kind = TCommandKind::None;
    std::vector<uint8_t> Bytes;
    std::string Command; // "go to preset 5", "stray bytes (3)"
    std::string Fault;   // why a frame is not valid; empty when it is

    [[nodiscard]] bool Valid() const { return IsFrame && Fault.empty(); }
};

// A whole frame: 7 bytes starting 0xFF or 8 starting 0xA0. Its description
// is kept in `description` for a caller that wants more than the row holds.
[[nodiscard]] TBusRow FrameRow(int64_t timeMs, TBusDirection direction, std::span<const uint8_t> frame,
                               TFrameDescription& description);
// Bytes that made no frame.
[[nodiscard]] TBusRow ChunkRow(int64_t timeMs, TBusDirection direction, std::span<const uint8_t> chunk);

// The rows one write makes: each whole frame where a start byte has its
// frame's length behind it, and the bytes between as rows of their own, in
// order. Nothing for an empty write.
void AppendWriteRows(int64_t timeMs, std::span<const uint8_t> bytes, bool written, std::vector<TBusRow>& rows);

// The texts of the table's columns, also written to the CSV file.
[[nodiscard]] std::string DirectionText(TBusDirection direction); // ">>" or "<<"
[[nodiscard]] std::string ProtocolText(const TBusRow& row);       // "Pelco-D", "Pelco-P", "" for no frame
[[nodiscard]] std::string DeviceIDText(const TBusRow& row);       // "1", "" for no frame
[[nodiscard]] std::string CommandText(const TBusRow& row);        // with "(not written)" for a failed write
[[nodiscard]] std::string ChecksumText(const TBusRow& row);       // "ok", the fault, "" for no frame
[[nodiscard]] std::string BytesText(const TBusRow& row);          // "FF 01 00 07 00 05 0D"
