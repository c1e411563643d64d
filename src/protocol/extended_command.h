#pragma once

#include <cstdint>

// Command 2 of a Pelco-D extended command (command 1 zero), and data 2 of a
// Pelco-P one (data 1 zero). Every code is odd: bit 0 tells an extended
// command from a standard one.
enum TExtendedCommand : uint8_t {
    extSetPreset = 0x03,
    extClearPreset = 0x05,
    extGotoPreset = 0x07,
    extSetAuxiliary = 0x09,
    extClearAuxiliary = 0x0B,
    extRemoteReset = 0x0F,
    extSetZoneStart = 0x11,
    extSetZoneEnd = 0x13,
    extWriteCharacter = 0x15,
    extClearScreen = 0x17,
    extAlarmAcknowledge = 0x19,
    extZoneScanOn = 0x1B,
    extZoneScanOff = 0x1D,
    extSetPatternStart = 0x1F,
    extSetPatternStop = 0x21,
    extRunPattern = 0x23,
    extSetZoomSpeed = 0x25,
    extSetFocusSpeed = 0x27,
    extResetCamera = 0x29,
    extAutoFocus = 0x2B,
    extAutoIris = 0x2D,
    extAgc = 0x2F,
    extBacklightCompensation = 0x31,
    extAutoWhiteBalance = 0x33,
    extSetZeroPosition = 0x49,
    extSetPanPosition = 0x4B,
    extSetTiltPosition = 0x4D,
    extSetZoomPosition = 0x4F,
    extQueryPanPosition = 0x51,
    extQueryTiltPosition = 0x53,
    extQueryZoomPosition = 0x55,
    extPanPositionReply = 0x59,
    extTiltPositionReply = 0x5B,
    extZoomPositionReply = 0x5D,
};

// Go to these presets does something of its own on most domes.
constexpr uint8_t kFlipPreset = 33;
constexpr uint8_t kZeroPanPreset = 34;

// Positions travel as 16 bits, data 1 the high byte: pan and tilt in
// hundredths of a degree, zoom as a fraction of 65535 of the zoom range.
constexpr uint16_t kMaxPanPosition = 35999;
constexpr uint16_t kFullZoomPosition = 65535;
