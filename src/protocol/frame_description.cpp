/*
 * Turns one raw Pelco-D or Pelco-P frame into a TFrameDescription. DescribeFrame picks the
 * protocol from the length and start byte, copies bytes 1 to 5, and records footer and checksum
 * faults in CheckFrame, but still describes the command. DescribeCommand treats all-zero command
 * bytes as stop, sends an even byte 3 to DescribeStandard's bit decoding, and looks up an odd byte
 * 3 after a zero byte 2 in the extended table. Anything else, or a reserved bit, ends in
 * DescribeUnknown. Each path sets Kind, Name, Text and Parameters, which DescriptionLine and
 * CommandKindKey turn into a line or a script key.
 */
#include "protocol/frame_description.h"

#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// How an extended command's data 1 and data 2 read.
enum class TValueStyle : uint8_t {
    None,      // nothing
    Number,    // a number in data 2 (preset, auxiliary, zone, alarm, pattern)
    Character, // column in data 1, character in data 2
    LensSpeed, // 0 to 3 in data 2
    Mode,      // data 2: 0 auto, 1 on, 2 off
    OffOn,     // data 2: 1 off, 2 on
    OnOff,     // data 2: 1 on, 2 off
    Angle,     // data 1 and 2, hundredths of a degree
    Zoom,      // data 1 and 2, a fraction of 65535
};

// Code is compared with byte 3. Parameter names the value pushed into Parameters and is empty for
// the styles that add none or name their own.
struct TExtendedEntry {
    uint8_t Code;
    TCommandKind Kind;
    std::string_view Name;
    TValueStyle Style;
    std::string_view Parameter;
};

// Searched front to back by DescribeCommand, so a duplicated code would only ever match its first
// row, and an odd code missing here is described as unknown.
constexpr TExtendedEntry kExtendedCommands[] = {
    {extSetPreset, TCommandKind::PresetSet, "set preset", TValueStyle::Number, "preset"},
    {extClearPreset, TCommandKind::PresetClear, "clear preset", TValueStyle::Number, "preset"},
    {extGotoPreset, TCommandKind::PresetGoto, "go to preset", TValueStyle::Number, "preset"},
    {extSetAuxiliary, TCommandKind::AuxiliarySet, "set auxiliary", TValueStyle::Number, "auxiliary"},
    {extClearAuxiliary, TCommandKind::AuxiliaryClear, "clear auxiliary", TValueStyle::Number, "auxiliary"},
    {extRemoteReset, TCommandKind::RemoteReset, "remote reset", TValueStyle::None, ""},
    {extSetZoneStart, TCommandKind::ZoneStart, "set zone start", TValueStyle::Number, "zone"},
    {extSetZoneEnd, TCommandKind::ZoneEnd, "set zone end", TValueStyle::Number, "zone"},
    {extWriteCharacter, TCommandKind::WriteCharacter, "write character to screen", TValueStyle::Character, ""},
    {extClearScreen, TCommandKind::ClearScreen, "clear screen", TValueStyle::None, ""},
    {extAlarmAcknowledge, TCommandKind::AlarmAcknowledge, "alarm acknowledge", TValueStyle::Number, "alarm"},
    {extZoneScanOn, TCommandKind::ZoneScanOn, "zone scan on", TValueStyle::None, ""},
    {extZoneScanOff, TCommandKind::ZoneScanOff, "zone scan off", TValueStyle::None, ""},
    {extSetPatternStart, TCommandKind::PatternStart, "set pattern start", TValueStyle::Number, "pattern"},
    {extSetPatternStop, TCommandKind::PatternStop, "set pattern stop", TValueStyle::Number, "pattern"},
    {extRunPattern, TCommandKind::PatternRun, "run pattern", TValueStyle::Number, "pattern"},
    {extSetZoomSpeed, TCommandKind::ZoomSpeed, "set zoom speed", TValueStyle::LensSpeed, "speed"},
    {extSetFocusSpeed, TCommandKind::FocusSpeed, "set focus speed", TValueStyle::LensSpeed, "speed"},
    {extResetCamera, TCommandKind::ResetCamera, "reset camera to defaults", TValueStyle::None, ""},
    {extAutoFocus, TCommandKind::AutoFocus, "auto focus", TValueStyle::Mode, "mode"},
    {extAutoIris, TCommandKind::AutoIris, "auto iris", TValueStyle::Mode, "mode"},
    {extAgc, TCommandKind::Agc, "AGC", TValueStyle::Mode, "mode"},
    {extBacklightCompensation, TCommandKind::BacklightCompensation, "backlight compensation", TValueStyle::OffOn,
     "mode"},
    {extAutoWhiteBalance, TCommandKind::AutoWhiteBalance, "auto white balance", TValueStyle::OnOff, "mode"},
    {extSetZeroPosition, TCommandKind::SetZeroPosition, "set zero position", TValueStyle::None, ""},
    {extSetPanPosition, TCommandKind::SetPanPosition, "set pan position", TValueStyle::Angle, "pan position"},
    {extSetTiltPosition, TCommandKind::SetTiltPosition, "set tilt position", TValueStyle::Angle, "tilt position"},
    {extSetZoomPosition, TCommandKind::SetZoomPosition, "set zoom position", TValueStyle::Zoom, "zoom position"},
    {extQueryPanPosition, TCommandKind::QueryPanPosition, "query pan position", TValueStyle::None, ""},
    {extQueryTiltPosition, TCommandKind::QueryTiltPosition, "query tilt position", TValueStyle::None, ""},
    {extQueryZoomPosition, TCommandKind::QueryZoomPosition, "query zoom position", TValueStyle::None, ""},
    {extPanPositionReply, TCommandKind::PanPositionReply, "pan position reply", TValueStyle::Angle, "pan position"},
    {extTiltPositionReply, TCommandKind::TiltPositionReply, "tilt position reply", TValueStyle::Angle,
     "tilt position"},
    {extZoomPositionReply, TCommandKind::ZoomPositionReply, "zoom position reply", TValueStyle::Zoom,
     "zoom position"},
};

// Indexed by the numeric value of TCommandKind, so the keys must stay in enum order. The size ties
// the array to Unknown, and a kind left without a key would read as an empty string.
constexpr std::array<std::string_view, static_cast<size_t>(TCommandKind::Unknown) + 1> kKindKeys = {
    "none",
    "stop",
    "standard",
    "preset_set",
    "preset_clear",
    "preset_goto",
    "aux_set",
    "aux_clear",
    "remote_reset",
    "zone_start",
    "zone_end",
    "write_character",
    "clear_screen",
    "alarm_acknowledge",
    "zone_scan_on",
    "zone_scan_off",
    "pattern_start",
    "pattern_stop",
    "pattern_run",
    "zoom_speed",
    "focus_speed",
    "reset_camera",
    "auto_focus",
    "auto_iris",
    "agc",
    "backlight_compensation",
    "auto_white_balance",
    "set_zero_position",
    "set_pan_position",
    "set_tilt_position",
    "set_zoom_position",
    "query_pan_position",
    "query_tilt_position",
    "query_zoom_position",
    "pan_position_reply",
    "tilt_position_reply",
    "zoom_position_reply",
    "unknown",
};

// Only a pan speed of exactly 0x40 is marked turbo in the text; the parameter keeps the raw
// number.
constexpr uint8_t kPanSpeedTurbo = 0x40;
constexpr uint8_t kMaxLensSpeed = 3;

// snprintf returns the length it wanted, so a longer result is cut to the 159 characters the
// 160-byte buffer holds. A negative or zero return gives an empty string.
std::string Format(const char* format, auto... args)
{
    char text[160];
    const int length = std::snprintf(text, sizeof text, format, args...);
    return length <= 0 ? std::string() : std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

std::string HexByte(unsigned byte) { return Format("%02X", byte); }

// Example: 12345 reads 123.45 deg. Values above 35999 are flagged whether the angle is a pan or a
// tilt.
std::string AngleText(unsigned hundredths)
{
    std::string text = Format("%u.%02u deg", hundredths / 100, hundredths % 100);
    if (hundredths > kMaxPanPosition)
        text += " (out of range)";
    return text;
}

// Example: 32768 reads 32768 (50.0%).
std::string ZoomText(unsigned position)
{
    return Format("%u (%.1f%%)", position, position * 100.0 / kFullZoomPosition);
}

// 0x41 shows as 'A', while the quote 0x27 and control bytes show in hex.
std::string CharacterText(unsigned character)
{
    // The screen takes any byte; only plain printable ASCII is shown as itself.
    if (character >= 0x20 && character < 0x7F && character != '\'')
        return Format("'%c'", static_cast<char>(character));
    return Format("0x%02X", character);
}

// words gives the name of each mode number, and an empty word marks a number with no meaning. With
// the OffOn words, mode 0 reads "backlight compensation mode 0 (unknown)", as does any mode of 3
// or more.
std::string ModeText(std::string_view name, unsigned mode, const std::array<std::string_view, 3>& words)
{
    if (mode < words.size() && !words[mode].empty())
        return std::string(name) + " " + std::string(words[mode]);
    return std::string(name) + Format(" mode %u (unknown)", mode);
}

void DescribeExtended(TFrameDescription& d, const TExtendedEntry& entry)
{
    d.Kind = entry.Kind;
    d.Name = entry.Name;
    const unsigned data2 = d.Data2;
    // Data 1 is the high byte: 30 39 gives 12345 for the Angle and Zoom styles.
    const unsigned word = d.Data1 * 256u + d.Data2;
    const auto add = [&d](std::string_view name, unsigned value, std::string_view unit = {}) {
        d.Parameters.push_back({name, static_cast<int>(value), unit});
    };
    switch (entry.Style) {
    case TValueStyle::None: d.Text = d.Name; break;
    case TValueStyle::Number:
        add(entry.Parameter, data2);
        d.Text = d.Name + Format(" %u", data2);
        // Presets 33 and 34 are marked only on go to preset; setting or clearing them reads as a
        // plain number.
        if (entry.Kind == TCommandKind::PresetGoto && data2 == kFlipPreset)
            d.Text += " (flip)";
        else if (entry.Kind == TCommandKind::PresetGoto && data2 == kZeroPanPreset)
            d.Text += " (go to zero pan)";
        break;
    case TValueStyle::Character:
        add("column", d.Data1);
        add("character", data2);
        d.Text = "write character " + CharacterText(data2) + Format(" to screen column %u", unsigned{d.Data1});
        break;
    case TValueStyle::LensSpeed:
        add(entry.Parameter, data2);
        d.Text = d.Name + Format(" %u", data2);
        // The value is still reported as received; only the text flags it.
        if (data2 > kMaxLensSpeed)
            d.Text += " (out of range 0-3)";
        break;
    case TValueStyle::Mode:
        add(entry.Parameter, data2);
        d.Text = ModeText(d.Name, data2, {"auto", "on", "off"});
        break;
    case TValueStyle::OffOn:
        add(entry.Parameter, data2);
        d.Text = ModeText(d.Name, data2, {"", "off", "on"});
        break;
    case TValueStyle::OnOff:
        add(entry.Parameter, data2);
        d.Text = ModeText(d.Name, data2, {"", "on", "off"});
        break;
    case TValueStyle::Angle:
        add(entry.Parameter, word, "0.01 deg");
        d.Text = d.Name + " " + AngleText(word);
        break;
    case TValueStyle::Zoom:
        add(entry.Parameter, word, "1/65535");
        d.Text = d.Name + " " + ZoomText(word);
        break;
    }
}

// Reached for reserved bits, for an odd byte 3 after a nonzero byte 2, or for an extended code not
// in the table. It reports bytes 2 to 5 raw, e.g. "unknown command 01 03 00 05".
void DescribeUnknown(TFrameDescription& d)
{
    d.Kind = TCommandKind::Unknown;
    d.Name = "unknown command";
    const uint8_t bytes[] = {d.Command1, d.Command2, d.Data1, d.Data2};
    constexpr std::string_view kNames[] = {"byte 2", "byte 3", "byte 4", "byte 5"};
    d.Text = d.Name;
    for (size_t i = 0; i < 4; ++i) {
        d.Parameters.push_back({kNames[i], bytes[i], {}});
        d.Text += " " + HexByte(bytes[i]);
    }
}

// The bits of a standard frame. Pelco-D: command 1 holds focus near, iris,
// camera and scan with the sense bit 7 telling on from off; Pelco-P keeps the
// lens bits one place up in data 1 and has its own camera and scan bits.
struct TStandardBits {
    uint8_t FocusFar1, FocusFar2; // (byte 2 mask, byte 3 mask)
    uint8_t FocusNear, IrisOpen, IrisClose; // byte 2 masks
    uint8_t Camera, Scan, Sense;            // byte 2 masks
    uint8_t Reserved2, Reserved3;           // bits that must be clear
};

// Example: Pelco-D's focus far is byte 3 bit 7 with no byte 2 bit. Pelco-P's focus far is byte 2
// bit 0, and its byte 3 bit 7 is reserved.
constexpr TStandardBits kPelcoDBits{0x00, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x80, 0x60, 0x00};
constexpr TStandardBits kPelcoPBits{0x01, 0x00, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x80};

// Lists every action whose bit is set, in a fixed order, joined by commas. Pelco-D 00 0A 20 10
// gives Name "right, up", Text "right 32, up 16", and pan and tilt speed parameters. Contradicting
// bits such as left and right are both listed.
void DescribeStandard(TFrameDescription& d)
{
    const bool pelcoD = d.Protocol == TProtocol::PelcoD;
    const TStandardBits& bits = pelcoD ? kPelcoDBits : kPelcoPBits;
    const uint8_t c1 = d.Command1;
    const uint8_t c2 = d.Command2;
    // A reserved bit makes the whole frame unknown instead of a partial standard description.
    if ((c1 & bits.Reserved2) != 0 || (c2 & bits.Reserved3) != 0) {
        DescribeUnknown(d);
        return;
    }
    d.Kind = TCommandKind::Standard;
    std::string text;
    // Name gets only the action names and Text the names with their values; the first action gets
    // no leading comma because Name starts empty.
    const auto add = [&d, &text](bool present, std::string_view name, std::string value = {}) {
        if (!present)
            return;
        if (!d.Name.empty()) {
            d.Name += ", ";
            text += ", ";
        }
        d.Name += name;
        text += name;
        if (!value.empty())
            text += " " + value;
    };
    const std::string panSpeed =
        Format("%u", unsigned{d.Data1}) + (d.Data1 == kPanSpeedTurbo ? std::string(" (turbo)") : std::string());
    const std::string tiltSpeed = Format("%u", unsigned{d.Data2});
    // Speed parameters are added only for a set direction bit; zoom, lens, camera and scan actions
    // carry none.
    const bool pan = (c2 & 0x06) != 0;
    const bool tilt = (c2 & 0x18) != 0;
    add((c2 & 0x02) != 0, "right", panSpeed);
    add((c2 & 0x04) != 0, "left", panSpeed);
    add((c2 & 0x08) != 0, "up", tiltSpeed);
    add((c2 & 0x10) != 0, "down", tiltSpeed);
    add((c2 & 0x20) != 0, "zoom tele");
    add((c2 & 0x40) != 0, "zoom wide");
    add((c1 & bits.FocusFar1) != 0 || (c2 & bits.FocusFar2) != 0, "focus far");
    add((c1 & bits.FocusNear) != 0, "focus near");
    add((c1 & bits.IrisOpen) != 0, "iris open");
    add((c1 & bits.IrisClose) != 0, "iris close");
    // Sense only changes the wording of camera and scan; on Pelco-D a camera bit without it reads
    // camera off.
    const bool sense = (c1 & bits.Sense) != 0;
    add((c1 & bits.Camera) != 0, sense ? "camera on" : "camera off");
    // Pelco-P's scan bit only ever turns auto scan on.
    add((c1 & bits.Scan) != 0, (sense || !pelcoD) ? "auto scan" : "manual scan");
    if (pan)
        d.Parameters.push_back({"pan speed", d.Data1, {}});
    if (tilt)
        d.Parameters.push_back({"tilt speed", d.Data2, {}});
    if (d.Name.empty()) {
        // The sense bit alone: a well-formed frame that asks for nothing.
        d.Name = "no action";
        text = "no action (command " + HexByte(c1) + " " + HexByte(c2) + ")";
    }
    d.Text = std::move(text);
}

void DescribeCommand(TFrameDescription& d)
{
    // Checked before the bit tests, since all-zero command bytes would otherwise decode as a
    // standard frame with no action.
    if (d.Command1 == 0 && d.Command2 == 0) {
        d.Kind = TCommandKind::Stop;
        d.Name = "stop";
        d.Text = "stop";
        return;
    }
    // Bit 0 of byte 3 separates the two kinds: every extended code is odd, and the standard
    // decoding reads no meaning from that bit.
    if ((d.Command2 & 0x01) == 0) {
        DescribeStandard(d);
        return;
    }
    if (d.Command1 == 0) {
        for (const TExtendedEntry& entry : kExtendedCommands) {
            if (entry.Code == d.Command2) {
                DescribeExtended(d, entry);
                return;
            }
        }
    }
    DescribeUnknown(d);
}

// Both checks run independently, so Fault can hold two reasons joined by a comma, such as a wrong
// footer whose checksum then fails too.
void CheckFrame(TFrameDescription& d, std::span<const uint8_t> frame)
{
    const bool pelcoD = d.Protocol == TProtocol::PelcoD;
    d.FooterOk = pelcoD || frame[6] == kPelcoPEndByte;
    const uint8_t expected = pelcoD ? PelcoDChecksum(frame) : PelcoPChecksum(frame);
    const uint8_t sent = frame[pelcoD ? 6 : 7];
    d.ChecksumOk = sent == expected;
    if (!d.FooterOk)
        d.Fault = "no Pelco-P footer (byte 6 is " + HexByte(frame[6]) + ", not AF)";
    if (!d.ChecksumOk) {
        if (!d.Fault.empty())
            d.Fault += ", ";
        d.Fault += "bad checksum (" + HexByte(sent) + ", expected " + HexByte(expected) + ")";
    }
}

} // namespace

// Length and start byte must both match: a 7-byte span starting A0, or an 8-byte one starting FF,
// is Protocol None and gets only a Fault.
TFrameDescription DescribeFrame(std::span<const uint8_t> frame)
{
    TFrameDescription d;
    if (frame.size() == kPelcoDFrameLength && frame[0] == kPelcoDStartByte)
        d.Protocol = TProtocol::PelcoD;
    else if (frame.size() == kPelcoPFrameLength && frame[0] == kPelcoPStartByte)
        d.Protocol = TProtocol::PelcoP;
    if (d.Protocol == TProtocol::None) {
        d.Fault = "not a Pelco-D or Pelco-P frame";
        return d;
    }
    d.AddressByte = frame[1];
    // Pelco-P's address 255 wraps to device 0.
    d.DeviceID = d.Protocol == TProtocol::PelcoP ? static_cast<uint8_t>(frame[1] + 1) : frame[1];
    d.Command1 = frame[2];
    d.Command2 = frame[3];
    d.Data1 = frame[4];
    d.Data2 = frame[5];
    // Checked before the command is decoded and independently of it, so an invalid frame still
    // gets Kind, Name and Text.
    CheckFrame(d, frame);
    DescribeCommand(d);
    return d;
}

// Example: a valid frame reads "Pelco-P id 2: zone scan on", and a frame of neither protocol gives
// only its fault text.
std::string DescriptionLine(const TFrameDescription& d)
{
    if (d.Protocol == TProtocol::None)
        return d.Fault;
    std::string line = std::string(ProtocolName(d.Protocol)) + Format(" id %u: ", unsigned{d.DeviceID});
    if (!d.Valid())
        line += d.Fault + "; unchecked: ";
    return line + d.Text;
}

std::string_view ProtocolName(TProtocol protocol)
{
    switch (protocol) {
    case TProtocol::PelcoD: return "Pelco-D";
    case TProtocol::PelcoP: return "Pelco-P";
    case TProtocol::None: break;
    }
    return "none";
}

// A value cast from outside the enum gives "unknown" instead of reading past the array.
std::string_view CommandKindKey(TCommandKind kind)
{
    const auto index = static_cast<size_t>(kind);
    return index < kKindKeys.size() ? kKindKeys[index] : "unknown";
}
