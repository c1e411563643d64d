/*
 * Turns cut pieces of the line into output lines and keeps the counts for the summary.
 * TSniffOutput::Write describes each piece that is not stray with DescribeFrame. It formats the
 * piece as text or as JSON with a local time stamp, writes and flushes it, and only then adds it
 * to TSniffStats. LocalStamp breaks a clock reading into local fields once. StampText and StampIso
 * print that stamp in the text form and the ISO form.
 */
#include "sniff_output.h"

#include "common/hex_line.h"
#include "json_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// The width of an 8-byte frame in hex, so the descriptions line up.
constexpr size_t kHexColumn = 23;

std::string Format(const char* format, auto... args)
{
    char text[96];
    // snprintf returns the length it wanted, which can exceed the buffer; the min keeps the string
    // to the 95 characters actually written.
    const int length = std::snprintf(text, sizeof text, format, args...);
    return length <= 0 ? std::string() : std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

std::string HexText(const std::vector<uint8_t>& bytes)
{
    // The first character HexEchoLine puts before the bytes is dropped, so the hex starts at the
    // column.
    std::string text = HexEchoLine("", bytes.data(), bytes.size());
    if (!text.empty())
        text.erase(0, 1);
    return text;
}

// Spaces become underscores, so a name "x y" gives the key "x_y".
std::string JsonKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c == ' ')
            c = '_';
    return key;
}

void AddDescription(TJsonObject& json, const TFrameDescription& d)
{
    json.Boolean("valid", d.Valid())
        .Boolean("checksum_ok", d.ChecksumOk)
        .Boolean("footer_ok", d.FooterOk)
        .String("protocol", ProtocolName(d.Protocol))
        .Unsigned("id", d.DeviceID)
        .Unsigned("address", d.AddressByte)
        .String("command", CommandKindKey(d.Kind))
        .String("name", d.Name);
    // Parameters and their units go into separate nested objects inserted as raw text; "units"
    // appears only when some parameter has one, and "fault" only on an invalid frame.
    TJsonObject parameters;
    TJsonObject units;
    bool anyUnit = false;
    for (const TFrameParameter& parameter : d.Parameters) {
        parameters.Integer(JsonKey(parameter.Name), parameter.Value);
        if (!parameter.Unit.empty()) {
            units.String(JsonKey(parameter.Name), parameter.Unit);
            anyUnit = true;
        }
    }
    json.Raw("parameters", parameters.Text());
    if (anyUnit)
        json.Raw("units", units.Text());
    json.String("text", d.Text);
    if (!d.Valid())
        json.String("fault", d.Fault);
}

} // namespace

TStamp LocalStamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    // Whole seconds for localtime_r; the milliseconds are taken from the same duration below.
    const std::time_t seconds = static_cast<std::time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    std::tm local{};
    localtime_r(&seconds, &local);
    TStamp stamp;
    stamp.Year = local.tm_year + 1900;
    stamp.Month = local.tm_mon + 1;
    stamp.Day = local.tm_mday;
    stamp.Hour = local.tm_hour;
    stamp.Minute = local.tm_min;
    stamp.Second = local.tm_sec;
    // Example: 1234567 ms since the epoch gives second count 1234 and Millisecond 567.
    stamp.Millisecond = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
    // tm_gmtoff is in seconds east of UTC, so 7200 becomes 120 minutes.
    stamp.UtcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return stamp;
}

std::string StampText(const TStamp& s) { return Format("%02d:%02d:%02d.%03d", s.Hour, s.Minute, s.Second, s.Millisecond); }

std::string StampIso(const TStamp& s)
{
    // The sign is printed apart and the magnitude split, so -90 minutes prints "-01:30" rather
    // than "-1:-30".
    const int offset = s.UtcOffsetMinutes < 0 ? -s.UtcOffsetMinutes : s.UtcOffsetMinutes;
    return Format("%04d-%02d-%02dT", s.Year, s.Month, s.Day) + StampText(s) +
           Format("%c%02d:%02d", s.UtcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

void TSniffStats::Count(const TSniffPiece& piece, const TFrameDescription& description)
{
    switch (piece.Kind) {
    // Stray pieces count bytes, frames count pieces; a bad frame counts toward both bad checksums
    // and missing footers when both failed, and never as a frame.
    case TSniffPiece::TKind::Stray: StrayBytes += piece.Bytes.size(); break;
    case TSniffPiece::TKind::Frame:
        Frames++;
        (description.Protocol == TProtocol::PelcoD ? PelcoDFrames : PelcoPFrames)++;
        break;
    case TSniffPiece::TKind::BadFrame:
        if (!description.ChecksumOk)
            BadChecksums++;
        if (!description.FooterOk)
            MissingFooters++;
        break;
    }
}

std::string FormatPieceText(const TSniffPiece& piece, const TFrameDescription& description, const TStamp& stamp)
{
    std::string hex = HexText(piece.Bytes);
    // Pads to 23 characters, the width of eight bytes in hex (8 × 2 + 7 spaces); longer stray runs
    // push their description to the right.
    if (hex.size() < kHexColumn)
        hex.resize(kHexColumn, ' ');
    const std::string what = piece.Kind == TSniffPiece::TKind::Stray
                                 ? Format("stray bytes (%zu)", piece.Bytes.size())
                                 : DescriptionLine(description);
    return StampText(stamp) + "  " + hex + "  " + what;
}

std::string FormatPieceJson(const TSniffPiece& piece, const TFrameDescription& description, const TStamp& stamp)
{
    TJsonObject json;
    const bool stray = piece.Kind == TSniffPiece::TKind::Stray;
    // Every line carries type, time and bytes; a stray piece adds only its count.
    json.String("type", stray ? "stray" : "frame").String("time", StampIso(stamp)).String("bytes", HexText(piece.Bytes));
    if (stray)
        json.Unsigned("count", piece.Bytes.size());
    else
        AddDescription(json, description);
    return json.Text();
}

std::string FormatSummary(const TSniffStats& stats)
{
    // The counts are cast because %llu needs unsigned long long and uint64_t may be a different
    // type.
    const auto n = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    // The summary is split in two so that each part fits Format's 96-byte buffer even with large
    // counts.
    return Format("frames %llu (Pelco-D %llu, Pelco-P %llu), bad checksums %llu, missing footers %llu, ", n(stats.Frames),
                  n(stats.PelcoDFrames), n(stats.PelcoPFrames), n(stats.BadChecksums), n(stats.MissingFooters)) +
           Format("stray bytes %llu", n(stats.StrayBytes));
}

bool TSniffOutput::Write(const TSniffPiece& piece, const TStamp& stamp)
{
    // A stray piece gets an empty description; nothing below reads it for strays.
    const TFrameDescription description =
        piece.Kind == TSniffPiece::TKind::Stray ? TFrameDescription() : DescribeFrame(piece.Bytes);
    std::string line = Json ? FormatPieceJson(piece, description, stamp) : FormatPieceText(piece, description, stamp);
    line += '\n';
    // Cleared so the errno left after a failed write or flush belongs to this line.
    errno = 0;
    // Only what was shown is counted.
    if (std::fwrite(line.data(), 1, line.size(), Stream) != line.size() || std::fflush(Stream) != 0)
        return false;
    Counts.Count(piece, description);
    return true;
}
