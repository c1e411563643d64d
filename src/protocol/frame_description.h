#pragma once

#include "protocol/frame_decoder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one frame asks for, standard or extended. Unlike AnalyzeFrame, which
// serves the analyzer's panels, this names every command the bus may carry,
// for people reading a bus and for scripts.
enum class TCommandKind : uint8_t {
    None, // not a frame of either protocol
    Stop,
    Standard, // the pan, tilt, lens, camera and scan bits of a standard frame
    PresetSet,
    PresetClear,
    PresetGoto,
    AuxiliarySet,
    AuxiliaryClear,
    RemoteReset,
    ZoneStart,
    ZoneEnd,
    WriteCharacter,
    ClearScreen,
    AlarmAcknowledge,
    ZoneScanOn,
    ZoneScanOff,
    PatternStart,
    PatternStop,
    PatternRun,
    ZoomSpeed,
    FocusSpeed,
    ResetCamera,
    AutoFocus,
    AutoIris,
    Agc,
    BacklightCompensation,
    AutoWhiteBalance,
    SetZeroPosition,
    SetPanPosition,
    SetTiltPosition,
    SetZoomPosition,
    QueryPanPosition,
    QueryTiltPosition,
    QueryZoomPosition,
    PanPositionReply,
    TiltPositionReply,
    ZoomPositionReply,
    Unknown,
};

// One number a command carries. `Unit` is empty for a plain number, "0.01 deg"
// for a pan or tilt position, "1/65535" for a zoom position.
struct TFrameParameter {
    std::string_view Name;
    int Value = 0;
    std::string_view Unit;

    friend bool operator==(const TFrameParameter&, const TFrameParameter&) = default;
};

struct TFrameDescription {
    TProtocol Protocol = TProtocol::None;
    uint8_t AddressByte = 0; // byte 1 as on the line
    uint8_t DeviceID = 0;    // as the station numbers it: a Pelco-P address plus one
    bool ChecksumOk = false;
    bool FooterOk = false; // Pelco-D has no footer: always true there
    // Bytes 2 to 5: Pelco-D command 1, command 2, data 1, data 2; Pelco-P data 1 to 4.
    uint8_t Command1 = 0;
    uint8_t Command2 = 0;
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;
    TCommandKind Kind = TCommandKind::None;
    std::string Name; // "go to preset", "right, up", "unknown command"
    std::vector<TFrameParameter> Parameters;
    std::string Text;  // the command with its values: "go to preset 5", "set pan position 123.45 deg"
    std::string Fault; // why the frame is not valid; empty when it is

    [[nodiscard]] bool Valid() const { return ChecksumOk && FooterOk; }
};

// Describes one whole frame: 7 bytes starting 0xFF (Pelco-D) or 8 starting
// 0xA0 (Pelco-P). A frame with a bad checksum or footer is still described,
// with the fault; anything else is Protocol None.
[[nodiscard]] TFrameDescription DescribeFrame(std::span<const uint8_t> frame);

// The description on one line: "Pelco-D id 1: go to preset 5", or for a bad
// frame "Pelco-D id 1: bad checksum (24, expected 23); unchecked: right 32".
[[nodiscard]] std::string DescriptionLine(const TFrameDescription& description);

// "Pelco-D", "Pelco-P", "none".
[[nodiscard]] std::string_view ProtocolName(TProtocol protocol);

// A stable key for scripts: "preset_goto", "set_pan_position", "unknown"...
[[nodiscard]] std::string_view CommandKindKey(TCommandKind kind);
