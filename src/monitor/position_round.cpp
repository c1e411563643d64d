/*
 * Parses the position values an operator types and formats the ones a dome replies, and collects
 * one round of position replies. `TPositionRound::Take` accepts a reply only while the round
 * waits, only for the round's device and protocol, and only once per axis. `MissingRepliesLine` is
 * read before `End` on time-out. `ParseFixed` is the shared decimal reader behind both parsers,
 * which then range-check its result.
 */
#include "monitor/position_round.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "protocol/extended_command.h"

namespace {

// Digits, then optionally a point or a comma and 1 to `maxDecimals` digits,
// blanks around allowed; the value in units of 10^-maxDecimals.
bool ParseFixed(std::string_view text, int maxDecimals, uint32_t& units)
{
    // Trailing and leading blanks are trimmed first, so an all-blank text ends up empty and is
    // rejected further down.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    uint64_t whole = 0;
    size_t at = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        whole = whole * 10 + static_cast<uint64_t>(text[at] - '0');
        // Capping the whole part while reading keeps `whole * scale + fraction` well inside 32
        // bits for the two decimals both callers use.
        if (whole > 100000)
            return false;
        ++at;
    }
    const size_t wholeDigits = at;
    uint64_t fraction = 0;
    int decimals = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // A third decimal with `maxDecimals` 2 fails outright rather than being rounded.
            if (++decimals > maxDecimals)
                return false;
            fraction = fraction * 10 + static_cast<uint64_t>(text[at] - '0');
            ++at;
        }
        // A point with no digits after it, as in "5.", is rejected; ".5" passes and gives 50
        // hundredths.
        if (decimals == 0)
            return false;
    }
    // Any character left over fails the parse, as does a text with no digit at all, such as "" or
    // ".".
    if (at != text.size() || (wholeDigits == 0 && decimals == 0))
        return false;
    // The fraction is padded to `maxDecimals` places: "12,5" gives whole 12 and fraction 5 with
    // one decimal, padded to 50, so units = 12 * 100 + 50 = 1250.
    for (int i = decimals; i < maxDecimals; ++i)
        fraction *= 10;
    uint64_t scale = 1;
    for (int i = 0; i < maxDecimals; ++i)
        scale *= 10;
    units = static_cast<uint32_t>(whole * scale + fraction);
    return true;
}

} // namespace

void TPositionRound::Start(uint8_t deviceId, TProtocol protocol)
{
    Device = deviceId;
    Protocol = protocol;
    Pan.reset();
    Tilt.reset();
    Zoom.reset();
    Waiting = true;
}

bool TPositionRound::Take(const TFrameDescription& frame)
{
    // Once all three replies are in, `Pending` is false, so any further frame is refused here too.
    if (!Pending() || !frame.Valid() || frame.Protocol != Protocol || frame.DeviceID != Device)
        return false;
    std::optional<uint16_t>* slot = nullptr;
    switch (frame.Kind) {
    case TCommandKind::PanPositionReply: slot = &Pan; break;
    case TCommandKind::TiltPositionReply: slot = &Tilt; break;
    case TCommandKind::ZoomPositionReply: slot = &Zoom; break;
    default: return false;
    }
    // A second reply for an axis already answered is refused and the first value kept.
    if (slot->has_value())
        return false;
    *slot = static_cast<uint16_t>(frame.Data1 << 8 | frame.Data2);
    return true;
}

std::string TPositionRound::MissingRepliesLine() const
{
    const std::string device = " position reply from device " + std::to_string(Device) + ".";
    if (!Pan && !Tilt && !Zoom)
        return "No" + device;
    std::string names;
    int count = 0;
    // With pan present and tilt and zoom missing, the names become " tilt and zoom".
    for (const auto& [value, name] : {std::pair{&Pan, "pan"}, std::pair{&Tilt, "tilt"}, std::pair{&Zoom, "zoom"}}) {
        if (value->has_value())
            continue;
        names += count++ == 0 ? " " : " and ";
        names += name;
    }
    return count == 0 ? std::string() : "No" + names + device;
}

std::string DegreesText(uint16_t hundredths)
{
    char text[40];
    // 12345 hundredths prints as "123.45" followed by the degree sign in UTF-8.
    std::snprintf(text, sizeof text, "%u.%02u\u00B0", hundredths / 100u, hundredths % 100u);
    std::string result = text;
    // The value is shown even when it exceeds `kMaxPanPosition`, only marked.
    if (hundredths > kMaxPanPosition)
        result += " (out of range)";
    return result;
}

std::string ZoomPercentText(uint16_t position)
{
    char text[24];
    // The zoom value is shown as a percentage of `kFullZoomPosition` with one decimal.
    std::snprintf(text, sizeof text, "%.1f %%", position * 100.0 / kFullZoomPosition);
    return text;
}

bool ParseDegrees(std::string_view text, uint16_t& hundredths)
{
    uint32_t units = 0;
    if (!ParseFixed(text, 2, units) || units > kMaxPanPosition)
        return false;
    hundredths = static_cast<uint16_t>(units);
    return true;
}

bool ParseZoomPercent(std::string_view text, uint16_t& position)
{
    uint32_t hundredths = 0;
    // The typed percentage is kept in hundredths of a percent, so 100 percent is 10000.
    if (!ParseFixed(text, 2, hundredths) || hundredths > 10000)
        return false;
    // Scaled to the zoom range and rounded to nearest: "50" gives 5000, half of
    // `kFullZoomPosition`.
    position = static_cast<uint16_t>(std::lround(hundredths * static_cast<double>(kFullZoomPosition) / 10000.0));
    return true;
}
