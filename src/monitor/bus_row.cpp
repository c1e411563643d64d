/*
 * Builds monitor rows from raw bytes and renders their column texts. FrameRow and ChunkRow fill a
 * TBusRow from a span. AppendWriteRows scans one write, cuts out each whole frame by its start
 * byte's length and wraps the runs between frames as stray-byte rows, all marked with the write's
 * outcome. The text functions give the strings that the table and the CSV file share.
 */
#include "monitor/bus_row.h"

#include "common/hex_line.h"
#include "protocol/frame_builder.h"

TBusRow FrameRow(int64_t timeMs, TBusDirection direction, std::span<const uint8_t> frame,
                 TFrameDescription& description)
{
    // The description is assigned first, so the caller has it even when the bytes turn out to be
    // no frame.
    description = DescribeFrame(frame);
    TBusRow row;
    row.TimeMs = timeMs;
    row.Direction = direction;
    row.Bytes.assign(frame.begin(), frame.end());
    if (description.Protocol == TProtocol::None) {
        // Not a frame after all (the caller's length was off): shown as bytes.
        row.Command = "stray bytes (" + std::to_string(frame.size()) + ")";
        return row;
    }
    row.IsFrame = true;
    row.Protocol = description.Protocol;
    row.DeviceID = description.DeviceID;
    row.ChecksumOk = description.ChecksumOk;
    row.Kind = description.Kind;
    row.Command = description.Text;
    row.Fault = description.Fault;
    return row;
}

TBusRow ChunkRow(int64_t timeMs, TBusDirection direction, std::span<const uint8_t> chunk)
{
    TBusRow row;
    row.TimeMs = timeMs;
    row.Direction = direction;
    row.Bytes.assign(chunk.begin(), chunk.end());
    row.Command = "stray bytes (" + std::to_string(chunk.size()) + ")";
    return row;
}

void AppendWriteRows(int64_t timeMs, std::span<const uint8_t> bytes, bool written, std::vector<TBusRow>& rows)
{
    size_t chunkStart = 0;
    size_t at = 0;
    const auto flushChunk = [&](size_t end) {
        // An empty run makes no row: for example, between two adjacent frames or after a frame
        // that ends the write.
        if (end > chunkStart) {
            rows.push_back(ChunkRow(timeMs, TBusDirection::Sent, bytes.subspan(chunkStart, end - chunkStart)));
            rows.back().WriteFailed = !written;
        }
    };
    while (at < bytes.size()) {
        const size_t length = FrameLengthOf(bytes[at]);
        // A byte that starts no frame joins the current stray run, and so does a start byte whose
        // frame would run past the end of the write. For example, FF with only three bytes after
        // it at the end of a write stays stray bytes.
        if (length == 0 || bytes.size() - at < length) {
            ++at;
            continue;
        }
        flushChunk(at);
        TFrameDescription description;
        rows.push_back(FrameRow(timeMs, TBusDirection::Sent, bytes.subspan(at, length), description));
        rows.back().WriteFailed = !written;
        at += length;
        chunkStart = at;
    }
    flushChunk(bytes.size());
}

std::string DirectionText(TBusDirection direction)
{
    return direction == TBusDirection::Sent ? ">>" : "<<";
}

std::string ProtocolText(const TBusRow& row)
{
    return row.IsFrame ? std::string(ProtocolName(row.Protocol)) : std::string();
}

std::string DeviceIDText(const TBusRow& row)
{
    return row.IsFrame ? std::to_string(row.DeviceID) : std::string();
}

std::string CommandText(const TBusRow& row)
{
    return row.WriteFailed ? row.Command + " (not written)" : row.Command;
}

std::string ChecksumText(const TBusRow& row)
{
    if (!row.IsFrame)
        return {};
    return row.Fault.empty() ? "ok" : row.Fault;
}

std::string BytesText(const TBusRow& row)
{
    // The echo line's format without its prefix and leading blank.
    const std::string line = HexEchoLine("", row.Bytes.data(), row.Bytes.size());
    // The empty check keeps substr(1) from throwing std::out_of_range on an empty line.
    return line.empty() ? line : line.substr(1);
}
