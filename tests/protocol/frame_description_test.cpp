/*
 * Tests DescribeFrame and DescriptionLine. DescribeFrame reads one whole Pelco-D or Pelco-P frame
 * into a TFrameDescription with protocol, device ID, raw address byte, checksum and footer flags,
 * command kind, name, text and named parameters. DescriptionLine renders that description as one
 * line. Most frames come from the real builders; Raw writes any four command bytes with a correct
 * checksum, to reach bit patterns the builders never emit. Further tests cover unnamed commands,
 * frames with a bad checksum or footer that still report protocol and address, byte strings that
 * are no frame at all, and the CommandKindKey and ProtocolName names.
 */
#include "protocol/frame_description.h"

#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Cuts the buffer to exactly FrameLength bytes, seven or eight, since DescribeFrame rejects any
// other length.
std::vector<uint8_t> Take(const TFrame& frame, bool pelcoD)
{
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(FrameLength(pelcoD))};
}

// The 0xEE pre-fill means any byte the builder skipped would reach DescribeFrame and spoil the
// round trip.
std::vector<uint8_t> Extended(bool pelcoD, uint8_t command2, uint8_t data1, uint8_t data2, uint8_t id)
{
    TFrame frame;
    frame.fill(0xEE);
    BuildExtendedFrame(frame, pelcoD, command2, data1, data2, id);
    return Take(frame, pelcoD);
}

// Any four command bytes, with a correct checksum (and footer).
std::vector<uint8_t> Raw(bool pelcoD, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t address = 1)
{
    // Zero-initialised, so any byte a protocol does not set stays zero.
    TFrame frame{};
    frame[0] = pelcoD ? kPelcoDStartByte : kPelcoPStartByte;
    frame[1] = address;
    frame[2] = b2;
    frame[3] = b3;
    frame[4] = b4;
    frame[5] = b5;
    if (pelcoD) {
        // The Pelco-D checksum sums bytes 1 to 5 into byte 6.
        frame[6] = PelcoDChecksum(frame);
    } else {
        // The footer goes in before the checksum because the Pelco-P XOR covers bytes 0 to 6,
        // footer included. Reversing the two steps would leave a wrong checksum.
        frame[6] = kPelcoPEndByte;
        frame[7] = PelcoPChecksum(frame);
    }
    return Take(frame, pelcoD);
}

using TParameters = std::vector<TFrameParameter>;

TFrameParameter P(std::string_view name, int value, std::string_view unit = {}) { return {name, value, unit}; }

// One extended code with its two data bytes, and the kind, name, text and parameters it must read
// back as.
struct TExtendedCase {
    uint8_t Code;
    uint8_t Data1;
    uint8_t Data2;
    TCommandKind Kind;
    std::string Name;
    std::string Text;
    TParameters Parameters;
};

// Names a failing row by its expected text.
void PrintTo(const TExtendedCase& c, std::ostream* os) { *os << c.Text; }

class ExtendedCommandTest : public ::testing::TestWithParam<TExtendedCase> {};

// Built with BuildExtendedFrame in both protocols and for several IDs, then
// described: the describer reads back every field the builder wrote.
TEST_P(ExtendedCommandTest, BuildsAndDescribesInBothProtocols)
{
    const TExtendedCase& c = GetParam();
    for (const bool pelcoD : {true, false}) {
        // IDs 0 and 1 are the two sides of the Pelco-P address wrap, 255 is the top byte, and 17
        // is an ordinary one.
        for (const int id : {1, 0, 255, 17}) {
            SCOPED_TRACE(::testing::Message() << (pelcoD ? "Pelco-D" : "Pelco-P") << " id " << id);
            const auto bytes = Extended(pelcoD, c.Code, c.Data1, c.Data2, static_cast<uint8_t>(id));
            if (pelcoD) {
                // Byte 2 of an extended frame is checked as zero only for Pelco-D.
                EXPECT_EQ(bytes[2], 0);
            }
            EXPECT_EQ(bytes[3], c.Code);
            EXPECT_EQ(bytes[4], c.Data1);
            EXPECT_EQ(bytes[5], c.Data2);

            const TFrameDescription d = DescribeFrame(bytes);
            EXPECT_EQ(d.Protocol, pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP);
            EXPECT_EQ(d.DeviceID, id);
            // Pelco-D sends the ID itself, while Pelco-P sends the ID minus one modulo 256. For
            // example, id 0 gives (0+255)%256 = 255, and id 17 gives 16.
            EXPECT_EQ(d.AddressByte, pelcoD ? id : (id + 255) % 256);
            EXPECT_TRUE(d.ChecksumOk);
            EXPECT_TRUE(d.FooterOk);
            EXPECT_TRUE(d.Valid());
            EXPECT_TRUE(d.Fault.empty()) << d.Fault;
            EXPECT_EQ(d.Kind, c.Kind);
            EXPECT_EQ(d.Name, c.Name);
            EXPECT_EQ(d.Text, c.Text);
            EXPECT_EQ(d.Parameters, c.Parameters);
            // The line is the protocol name, " id ", the ID, ": " and the text.
            EXPECT_EQ(DescriptionLine(d),
                      std::string(pelcoD ? "Pelco-D" : "Pelco-P") + " id " + std::to_string(id) + ": " + c.Text);
        }
    }
}

using K = TCommandKind;

// The rows show how data becomes text. Counts such as a preset, zone or pattern come from data 2.
// Positions read data 1 as the high byte, so 0x30 0x39 is 12345, or 123.45 deg, and 36000 gets
// "(out of range)". Zoom 0x8000 is 32768, 50.0% of 65535. Mode bytes map to words, or to "mode n
// (unknown)" otherwise. A printable character is quoted, while 0x07 is shown in hex. Zoom speed 4
// is flagged as outside 0-3, and presets 33 and 34 gain a note.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, ExtendedCommandTest,
    ::testing::Values(
        TExtendedCase{0x03, 0, 5, K::PresetSet, "set preset", "set preset 5", {P("preset", 5)}},
        TExtendedCase{0x05, 0, 5, K::PresetClear, "clear preset", "clear preset 5", {P("preset", 5)}},
        TExtendedCase{0x07, 0, 5, K::PresetGoto, "go to preset", "go to preset 5", {P("preset", 5)}},
        TExtendedCase{0x07, 0, 33, K::PresetGoto, "go to preset", "go to preset 33 (flip)", {P("preset", 33)}},
        TExtendedCase{0x07, 0, 34, K::PresetGoto, "go to preset", "go to preset 34 (go to zero pan)",
                      {P("preset", 34)}},
        TExtendedCase{0x09, 0, 2, K::AuxiliarySet, "set auxiliary", "set auxiliary 2", {P("auxiliary", 2)}},
        TExtendedCase{0x0B, 0, 2, K::AuxiliaryClear, "clear auxiliary", "clear auxiliary 2", {P("auxiliary", 2)}},
        TExtendedCase{0x0F, 0, 0, K::RemoteReset, "remote reset", "remote reset", {}},
        TExtendedCase{0x11, 0, 3, K::ZoneStart, "set zone start", "set zone start 3", {P("zone", 3)}},
        TExtendedCase{0x13, 0, 3, K::ZoneEnd, "set zone end", "set zone end 3", {P("zone", 3)}},
        TExtendedCase{0x15, 5, 0x41, K::WriteCharacter, "write character to screen",
                      "write character 'A' to screen column 5", {P("column", 5), P("character", 0x41)}},
        TExtendedCase{0x15, 40, 0x07, K::WriteCharacter, "write character to screen",
                      "write character 0x07 to screen column 40", {P("column", 40), P("character", 7)}},
        TExtendedCase{0x17, 0, 0, K::ClearScreen, "clear screen", "clear screen", {}},
        TExtendedCase{0x19, 0, 4, K::AlarmAcknowledge, "alarm acknowledge", "alarm acknowledge 4", {P("alarm", 4)}},
        TExtendedCase{0x1B, 0, 0, K::ZoneScanOn, "zone scan on", "zone scan on", {}},
        TExtendedCase{0x1D, 0, 0, K::ZoneScanOff, "zone scan off", "zone scan off", {}},
        TExtendedCase{0x1F, 0, 1, K::PatternStart, "set pattern start", "set pattern start 1", {P("pattern", 1)}},
        TExtendedCase{0x21, 0, 1, K::PatternStop, "set pattern stop", "set pattern stop 1", {P("pattern", 1)}},
        TExtendedCase{0x23, 0, 1, K::PatternRun, "run pattern", "run pattern 1", {P("pattern", 1)}},
        TExtendedCase{0x25, 0, 2, K::ZoomSpeed, "set zoom speed", "set zoom speed 2", {P("speed", 2)}},
        TExtendedCase{0x25, 0, 4, K::ZoomSpeed, "set zoom speed", "set zoom speed 4 (out of range 0-3)",
                      {P("speed", 4)}},
        TExtendedCase{0x27, 0, 3, K::FocusSpeed, "set focus speed", "set focus speed 3", {P("speed", 3)}},
        TExtendedCase{0x29, 0, 0, K::ResetCamera, "reset camera to defaults", "reset camera to defaults", {}},
        TExtendedCase{0x2B, 0, 0, K::AutoFocus, "auto focus", "auto focus auto", {P("mode", 0)}},
        TExtendedCase{0x2B, 0, 1, K::AutoFocus, "auto focus", "auto focus on", {P("mode", 1)}},
        TExtendedCase{0x2B, 0, 2, K::AutoFocus, "auto focus", "auto focus off", {P("mode", 2)}},
        TExtendedCase{0x2B, 0, 3, K::AutoFocus, "auto focus", "auto focus mode 3 (unknown)", {P("mode", 3)}},
        TExtendedCase{0x2D, 0, 0, K::AutoIris, "auto iris", "auto iris auto", {P("mode", 0)}},
        TExtendedCase{0x2F, 0, 2, K::Agc, "AGC", "AGC off", {P("mode", 2)}},
        TExtendedCase{0x31, 0, 1, K::BacklightCompensation, "backlight compensation", "backlight compensation off",
                      {P("mode", 1)}},
        TExtendedCase{0x31, 0, 2, K::BacklightCompensation, "backlight compensation", "backlight compensation on",
                      {P("mode", 2)}},
        TExtendedCase{0x31, 0, 0, K::BacklightCompensation, "backlight compensation",
                      "backlight compensation mode 0 (unknown)", {P("mode", 0)}},
        TExtendedCase{0x33, 0, 1, K::AutoWhiteBalance, "auto white balance", "auto white balance on", {P("mode", 1)}},
        TExtendedCase{0x33, 0, 2, K::AutoWhiteBalance, "auto white balance", "auto white balance off",
                      {P("mode", 2)}},
        TExtendedCase{0x49, 0, 0, K::SetZeroPosition, "set zero position", "set zero position", {}},
        TExtendedCase{0x4B, 0x30, 0x39, K::SetPanPosition, "set pan position", "set pan position 123.45 deg",
                      {P("pan position", 12345, "0.01 deg")}},
        TExtendedCase{0x4B, 0x8C, 0x9F, K::SetPanPosition, "set pan position", "set pan position 359.99 deg",
                      {P("pan position", 35999, "0.01 deg")}},
        TExtendedCase{0x4B, 0x8C, 0xA0, K::SetPanPosition, "set pan position",
                      "set pan position 360.00 deg (out of range)", {P("pan position", 36000, "0.01 deg")}},
        TExtendedCase{0x4D, 0x03, 0xE8, K::SetTiltPosition, "set tilt position", "set tilt position 10.00 deg",
                      {P("tilt position", 1000, "0.01 deg")}},
        TExtendedCase{0x4F, 0x80, 0x00, K::SetZoomPosition, "set zoom position", "set zoom position 32768 (50.0%)",
                      {P("zoom position", 32768, "1/65535")}},
        TExtendedCase{0x4F, 0xFF, 0xFF, K::SetZoomPosition, "set zoom position",
                      "set zoom position 65535 (100.0%)", {P("zoom position", 65535, "1/65535")}},
        TExtendedCase{0x51, 0, 0, K::QueryPanPosition, "query pan position", "query pan position", {}},
        TExtendedCase{0x53, 0, 0, K::QueryTiltPosition, "query tilt position", "query tilt position", {}},
        TExtendedCase{0x55, 0, 0, K::QueryZoomPosition, "query zoom position", "query zoom position", {}},
        TExtendedCase{0x59, 0x00, 0x00, K::PanPositionReply, "pan position reply", "pan position reply 0.00 deg",
                      {P("pan position", 0, "0.01 deg")}},
        TExtendedCase{0x5B, 0x88, 0xB8, K::TiltPositionReply, "tilt position reply",
                      "tilt position reply 350.00 deg", {P("tilt position", 35000, "0.01 deg")}},
        TExtendedCase{0x5D, 0x00, 0x01, K::ZoomPositionReply, "zoom position reply",
                      "zoom position reply 1 (0.0%)", {P("zoom position", 1, "1/65535")}}));

struct TStandardCase {
    std::string Name;
    std::vector<uint8_t> PelcoD;
    std::vector<uint8_t> PelcoP;
    TCommandKind Kind;
    std::string Text;
    TParameters Parameters;
};

// A command frame for the fixed device 9, cut to frame length.
std::vector<uint8_t> Command(bool pelcoD, uint8_t code, uint8_t value)
{
    TFrame frame;
    frame.fill(0xEE);
    BuildCommandFrame(frame, pelcoD, code, value, 9);
    return Take(frame, pelcoD);
}

// A joystick frame for device 9 from signed pan and tilt speeds, cut to frame length.
std::vector<uint8_t> PanTilt(bool pelcoD, int pan, int tilt)
{
    TFrame frame;
    BuildPanTiltFrame(frame, pelcoD, 9, pan, tilt);
    return Take(frame, pelcoD);
}

// Every standard code and several joystick frames, as the station builds
// them; codes 11 to 14 set different bits in the two protocols and read the
// same.
TEST(FrameDescriptionTest, DescribesEveryFrameTheStationBuilds)
{
    // Pairs the Pelco-D and Pelco-P frames of one command, so each row is checked in both
    // protocols.
    const auto both = [](uint8_t code, uint8_t value) {
        return std::pair{Command(true, code, value), Command(false, code, value)};
    };
    const auto joystick = [](int pan, int tilt) { return std::pair{PanTilt(true, pan, tilt), PanTilt(false, pan, tilt)}; };
    struct TCase {
        std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Frames;
        TCommandKind Kind;
        std::string Text;
        TParameters Parameters;
    };
    // Direction codes carry their speed as a named parameter. The zoom, focus and iris rows expect
    // none, since their value is not read.
    const TParameters pan32 = {P("pan speed", 32)};
    const TParameters tilt32 = {P("tilt speed", 32)};
    const TParameters both32 = {P("pan speed", 32), P("tilt speed", 32)};
    // Value 0x40 on a pan code adds "(turbo)". The joystick rows show that negative pan reads as
    // left and positive tilt as down. Zero speeds read as Stop, just like cmdStop.
    const TCase cases[] = {
        {both(cmdStop, 32), K::Stop, "stop", {}},
        {both(cmdLeft, 32), K::Standard, "left 32", pan32},
        {both(cmdRight, 32), K::Standard, "right 32", pan32},
        {both(cmdUp, 32), K::Standard, "up 32", tilt32},
        {both(cmdDown, 32), K::Standard, "down 32", tilt32},
        {both(cmdLeftUp, 32), K::Standard, "left 32, up 32", both32},
        {both(cmdLeftDown, 32), K::Standard, "left 32, down 32", both32},
        {both(cmdRightUp, 32), K::Standard, "right 32, up 32", both32},
        {both(cmdRightDown, 32), K::Standard, "right 32, down 32", both32},
        {both(cmdZoomTele, 32), K::Standard, "zoom tele", {}},
        {both(cmdZoomWide, 32), K::Standard, "zoom wide", {}},
        {both(cmdFocusFarBit, 32), K::Standard, "focus far", {}},
        {both(cmdFocusNearBit, 32), K::Standard, "focus near", {}},
        {both(cmdIrisOpen, 32), K::Standard, "iris open", {}},
        {both(cmdIrisClose, 32), K::Standard, "iris close", {}},
        {both(cmdPresetSet, 32), K::PresetSet, "set preset 32", {P("preset", 32)}},
        {both(cmdPresetClear, 32), K::PresetClear, "clear preset 32", {P("preset", 32)}},
        {both(cmdPresetGoto, 32), K::PresetGoto, "go to preset 32", {P("preset", 32)}},
        {both(cmdRight, 0x40), K::Standard, "right 64 (turbo)", {P("pan speed", 64)}},
        {joystick(-20, 10), K::Standard, "left 20, down 10", {P("pan speed", 20), P("tilt speed", 10)}},
        {joystick(255, -255), K::Standard, "right 255, up 255", {P("pan speed", 255), P("tilt speed", 255)}},
        {joystick(32, 0), K::Standard, "right 32", pan32},
        {joystick(0, 0), K::Stop, "stop", {}},
    };
    for (const TCase& c : cases) {
        for (const bool pelcoD : {true, false}) {
            SCOPED_TRACE(c.Text + (pelcoD ? " in Pelco-D" : " in Pelco-P"));
            const TFrameDescription d = DescribeFrame(pelcoD ? c.Frames.first : c.Frames.second);
            EXPECT_TRUE(d.Valid());
            // Device 9 is reported in both protocols, even though the Pelco-P address byte is 8.
            EXPECT_EQ(d.DeviceID, 9);
            EXPECT_EQ(d.Kind, c.Kind);
            EXPECT_EQ(d.Text, c.Text);
            EXPECT_EQ(d.Parameters, c.Parameters);
        }
    }
}

TEST(FrameDescriptionTest, CameraAndScanBitsWithTheirSense)
{
    struct TCase {
        std::vector<uint8_t> Frame;
        std::string Text;
    };
    // 0x80 in Pelco-D, or 0x40 in Pelco-P, with neither a camera nor a scan bit set reads as no
    // action, with bytes 2 and 3 shown. All six lens bits together are listed in one fixed order.
    const TCase cases[] = {
        // Pelco-D command 1: bit 3 camera, bit 4 scan, bit 7 says on (auto) or off (manual).
        {Raw(true, 0x88, 0x00, 0, 0), "camera on"},
        {Raw(true, 0x08, 0x00, 0, 0), "camera off"},
        {Raw(true, 0x90, 0x00, 0, 0), "auto scan"},
        {Raw(true, 0x10, 0x00, 0, 0), "manual scan"},
        {Raw(true, 0x98, 0x00, 0, 0), "camera on, auto scan"},
        {Raw(true, 0x18, 0x02, 0x10, 0), "right 16, camera off, manual scan"},
        {Raw(true, 0x80, 0x00, 0, 0), "no action (command 80 00)"},
        {Raw(true, 0x07, 0xE0, 0, 0), "zoom tele, zoom wide, focus far, focus near, iris open, iris close"},
        // Pelco-P data 1: bit 4 camera on/off, bit 6 camera on, bit 5 auto scan.
        {Raw(false, 0x50, 0x00, 0, 0), "camera on"},
        {Raw(false, 0x10, 0x00, 0, 0), "camera off"},
        {Raw(false, 0x20, 0x00, 0, 0), "auto scan"},
        {Raw(false, 0x40, 0x00, 0, 0), "no action (command 40 00)"},
        {Raw(false, 0x0F, 0x60, 0, 0), "zoom tele, zoom wide, focus far, focus near, iris open, iris close"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Hex(c.Frame));
        const TFrameDescription d = DescribeFrame(c.Frame);
        // Raw always writes a correct checksum and footer, so each of these must be valid.
        EXPECT_TRUE(d.Valid());
        EXPECT_EQ(d.Kind, TCommandKind::Standard);
        EXPECT_EQ(d.Text, c.Text);
    }
}

TEST(FrameDescriptionTest, AnythingElseIsAnUnknownCommandWithItsBytes)
{
    // Each frame has a correct checksum, so all of them are Valid and only their command bytes
    // make them Unknown.
    const std::vector<uint8_t> frames[] = {
        Raw(true, 0x01, 0x03, 0x00, 0x05),  // command 1 set on an extended code
        Raw(true, 0x00, 0x45, 0x12, 0x34),  // an odd code nobody names
        Raw(true, 0x00, 0x01, 0x00, 0x00),  // the extended bit alone
        Raw(true, 0x20, 0x02, 0x10, 0x00),  // a reserved bit of command 1
        Raw(true, 0x40, 0x00, 0x00, 0x00),  // the other one
        Raw(false, 0x80, 0x00, 0x00, 0x00), // Pelco-P data 1 bit 7
        Raw(false, 0x00, 0x82, 0x10, 0x00), // Pelco-P data 2 bit 7
        Raw(false, 0x02, 0x07, 0x00, 0x05), // data 1 set on an extended code
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(Hex(frame));
        const TFrameDescription d = DescribeFrame(frame);
        EXPECT_TRUE(d.Valid());
        EXPECT_EQ(d.Kind, TCommandKind::Unknown);
        EXPECT_EQ(d.Name, "unknown command");
        // The text ends with bytes 2 to 5 in hex, the same four bytes the parameters carry.
        const std::string bytes = Hex(frame.data() + 2, 4);
        EXPECT_EQ(d.Text, "unknown command " + bytes);
        const TParameters expected = {
            P("byte 2", frame[2]), P("byte 3", frame[3]), P("byte 4", frame[4]), P("byte 5", frame[5])};
        EXPECT_EQ(d.Parameters, expected);
    }
}

TEST(FrameDescriptionTest, BadFramesStillTellProtocolAddressAndWhy)
{
    struct TCase {
        std::string Frame;
        TProtocol Protocol;
        int DeviceID;
        bool ChecksumOk;
        bool FooterOk;
        std::string Line;
    };
    // Expected checksums traced: 01+00+02+20+00 = 23, 05+00+59+30+39 = C7, and
    // A0^00^00^02^20^00^AF = 2D. The id 3 row XORs to A0 with byte 6 at 00, so only its footer
    // fails. The last row XORs to A0^FF = 5F. Faults are joined with ", ", footer first, then come
    // "; unchecked: " and the text read anyway.
    const TCase cases[] = {
        {"FF 01 00 02 20 00 24", TProtocol::PelcoD, 1, false, true,
         "Pelco-D id 1: bad checksum (24, expected 23); unchecked: right 32"},
        {"FF 05 00 59 30 39 00", TProtocol::PelcoD, 5, false, true,
         "Pelco-D id 5: bad checksum (00, expected C7); unchecked: pan position reply 123.45 deg"},
        {"A0 00 00 02 20 00 AF 2C", TProtocol::PelcoP, 1, false, true,
         "Pelco-P id 1: bad checksum (2C, expected 2D); unchecked: right 32"},
        // The checksum covers whatever byte 6 holds, so a frame may fail only its footer.
        {"A0 02 00 07 00 05 00 A0", TProtocol::PelcoP, 3, true, false,
         "Pelco-P id 3: no Pelco-P footer (byte 6 is 00, not AF); unchecked: go to preset 5"},
        {"A0 FF 00 00 00 00 00 00", TProtocol::PelcoP, 0, false, false,
         "Pelco-P id 0: no Pelco-P footer (byte 6 is 00, not AF), bad checksum (00, expected 5F); unchecked: stop"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        const TFrameDescription d = DescribeFrame(Bytes(c.Frame));
        EXPECT_EQ(d.Protocol, c.Protocol);
        EXPECT_EQ(d.DeviceID, c.DeviceID);
        // AddressByte is byte 1 as sent, whatever ID it maps to.
        EXPECT_EQ(d.AddressByte, Bytes(c.Frame)[1]);
        EXPECT_EQ(d.ChecksumOk, c.ChecksumOk);
        EXPECT_EQ(d.FooterOk, c.FooterOk);
        // A failed checksum or footer makes the frame invalid even when its command is still read.
        EXPECT_FALSE(d.Valid());
        EXPECT_FALSE(d.Fault.empty());
        EXPECT_EQ(DescriptionLine(d), c.Line);
    }
}

TEST(FrameDescriptionTest, OnlyWholeFramesAreDescribed)
{
    // The length must match the start byte exactly, seven after FF and eight after A0. Any other
    // start byte, such as FE, means no frame.
    const std::string notFrames[] = {
        "",
        "FF 01 00 00 00 00",          // one byte short
        "FF 01 00 00 00 00 01 00",    // a Pelco-D start with a Pelco-P length
        "A0 00 00 00 00 00 AF",       // one byte short
        "A0 00 00 00 00 00 AF 0F 00", // one byte over
        "FE 01 00 00 00 00 01",
    };
    for (const std::string& hex : notFrames) {
        SCOPED_TRACE(hex);
        const TFrameDescription d = DescribeFrame(Bytes(hex));
        // A non-frame gets no protocol and no kind, not Unknown, and DescriptionLine gives one
        // fixed sentence.
        EXPECT_EQ(d.Protocol, TProtocol::None);
        EXPECT_EQ(d.Kind, TCommandKind::None);
        EXPECT_FALSE(d.Valid());
        EXPECT_EQ(DescriptionLine(d), "not a Pelco-D or Pelco-P frame");
    }
}

TEST(FrameDescriptionTest, EveryKindHasItsOwnKey)
{
    std::set<std::string_view> keys;
    // Walks every enum value from 0 through Unknown. The set insert's second is false on a repeat,
    // so each key must be non-empty and distinct.
    for (int kind = 0; kind <= static_cast<int>(TCommandKind::Unknown); ++kind) {
        const std::string_view key = CommandKindKey(static_cast<TCommandKind>(kind));
        EXPECT_FALSE(key.empty());
        EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
    }
    // Keys are lower-case words joined by underscores, while ProtocolName gives the display form
    // used in description lines.
    EXPECT_EQ(CommandKindKey(TCommandKind::PresetGoto), "preset_goto");
    EXPECT_EQ(CommandKindKey(TCommandKind::SetPanPosition), "set_pan_position");
    EXPECT_EQ(ProtocolName(TProtocol::PelcoP), "Pelco-P");
}

} // namespace
