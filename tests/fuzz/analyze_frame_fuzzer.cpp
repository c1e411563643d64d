// AnalyzeFrame on any bytes, and on every frame the builder makes: the
// decoder's promises about its record, and builder and decoder agreeing.
//
// Input: byte 0 chooses the protocol (its value modulo 3: none, Pelco-D,
// Pelco-P), the rest is the frame. Bytes 1 to 4, when present, also choose a
// command code, value, device ID and pan/tilt for the frames built here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "protocol/frame_builder.h"
#include "protocol/frame_decoder.h"

namespace {

// Every field below Valid at its cleared value.
bool NothingDecoded(const TFrameAnalysis& a)
{
    // The record is compared with a default-built one, so nothing decoded means whatever address a
    // cleared record holds. Protocol and Fault are left out, since an invalid frame may still
    // report both.
    const TFrameAnalysis cleared;
    return a.Address == cleared.Address && !a.Stop && !a.Left && !a.Right && !a.Up && !a.Down && !a.LeftUp &&
           !a.RightUp && !a.LeftDown && !a.RightDown && !a.ZoomIn && !a.ZoomOut && !a.FocusNear && !a.FocusFar &&
           !a.IrisOpen && !a.IrisClose && a.PresetAction == TPresetAction::None && a.PresetNumber == 0 &&
           a.Pan == 0 && a.Tilt == 0 && a.Marker == TMarker::Keep && !a.Recognised;
}

// The diagonals are left out because each one is set only together with its two directions, as
// CheckAnyFrame checks.
bool AnyIndication(const TFrameAnalysis& a)
{
    return a.Stop || a.Left || a.Right || a.Up || a.Down || a.ZoomIn || a.ZoomOut || a.FocusNear || a.FocusFar ||
           a.IrisOpen || a.IrisClose || a.PresetAction != TPresetAction::None;
}

// These checks hold for any bytes, including an empty or one-byte frame. Frame bytes 1 to 5 are
// read only after the early return for invalid records.
void CheckAnyFrame(TProtocol protocol, std::span<const uint8_t> frame)
{
    const TFrameAnalysis a = AnalyzeFrame(protocol, frame);
    // The ±63 bound is checked on every record, valid or not, before the Valid test.
    FUZZ_CHECK(a.Pan >= -63 && a.Pan <= 63 && a.Tilt >= -63 && a.Tilt <= 63, "the vector stays within 63");
    FUZZ_CHECK(a.Protocol == TProtocol::None || a.Protocol == protocol, "only the protocol asked for is found");
    // Without a start byte the decoder reports neither a frame nor a fault. So a fault always
    // comes with a protocol that was found.
    if (a.Protocol == TProtocol::None)
        FUZZ_CHECK(a.Fault == TFrameFault::None && !a.Valid, "no fault and no frame without a start byte");
    if (a.Fault != TFrameFault::None)
        FUZZ_CHECK(!a.Valid, "a faulty frame is not valid");
    if (a.Fault == TFrameFault::FooterMissing)
        FUZZ_CHECK(protocol == TProtocol::PelcoP, "only Pelco-P has a footer");
    // An empty message stands exactly for no fault, so a message can be shown whenever it is not
    // empty.
    FUZZ_CHECK(FaultMessage(a.Fault).empty() == (a.Fault == TFrameFault::None), "every fault has its message");
    if (!a.Valid) {
        FUZZ_CHECK(NothingDecoded(a), "an invalid frame carries nothing");
        return;
    }
    // Byte 0 is the start byte, so the address is byte 1 and the command word is bytes 2 and 3.
    // Here a Pelco-P address is taken as received, with no adjustment.
    FUZZ_CHECK(a.Address == frame[1], "the address is byte 1 as received");
    FUZZ_CHECK(a.Recognised == AnyIndication(a), "recognised exactly when something was found");
    FUZZ_CHECK(a.Stop == (frame[2] == 0 && frame[3] == 0), "stop is the zero command word");
    FUZZ_CHECK(a.LeftUp == (a.Left && a.Up) && a.RightUp == (a.Right && a.Up) && a.LeftDown == (a.Left && a.Down) &&
                   a.RightDown == (a.Right && a.Down),
               "a diagonal is its two directions");
    // The preset number is byte 5 as received, whatever its value.
    if (a.PresetAction != TPresetAction::None)
        FUZZ_CHECK(a.PresetNumber == frame[5] && a.Marker == TMarker::Keep, "a preset command keeps the marker");
    FUZZ_CHECK((a.Marker == TMarker::Place) == (a.Left || a.Right || a.Up || a.Down),
               "the marker is placed exactly for a movement");
}

// What a frame that BuildCommandFrame made for `code` must decode to.
void CheckBuiltCommand(bool pelcoD, uint8_t code, uint8_t value, uint8_t deviceId)
{
    // Only the first FrameLength(pelcoD) bytes are decoded, so the analyzer sees just the frame of
    // the chosen protocol.
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, deviceId);
    const TFrameAnalysis a =
        AnalyzeFrame(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP, std::span(frame).first(FrameLength(pelcoD)));
    FUZZ_CHECK(a.Valid, "every built frame is valid");
    // The subtraction wraps in uint8_t: device ID 0 gives address 255, and ID 1 gives address 0.
    FUZZ_CHECK(a.Address == (pelcoD ? deviceId : static_cast<uint8_t>(deviceId - 1)),
               "Pelco-P carries the device ID less one");
    // Speed is capped, not wrapped. A value of 200 with cmdLeft gives pan -63, and a value of 10
    // gives pan -10.
    const int speed = std::min<int>(value, 63);
    const bool left = code == cmdLeft || code == cmdLeftUp || code == cmdLeftDown;
    const bool right = code == cmdRight || code == cmdRightUp || code == cmdRightDown;
    const bool up = code == cmdUp || code == cmdLeftUp || code == cmdRightUp;
    const bool down = code == cmdDown || code == cmdLeftDown || code == cmdRightDown;
    // A code above kLastCommandCode builds a frame whose command decodes as a stop. So even an
    // unknown code is recognised.
    FUZZ_CHECK(a.Stop == (code == cmdStop || code > kLastCommandCode), "stop, and any unknown code, decode as stop");
    FUZZ_CHECK(a.Left == left && a.Right == right && a.Up == up && a.Down == down, "the directions of the code");
    FUZZ_CHECK(a.Pan == (left ? -speed : right ? speed : 0), "the pan speed of the code");
    FUZZ_CHECK(a.Tilt == (up ? -speed : down ? speed : 0), "the tilt speed of the code");
    FUZZ_CHECK(a.ZoomIn == (code == cmdZoomTele) && a.ZoomOut == (code == cmdZoomWide), "zoom of the code");
    FUZZ_CHECK(a.FocusFar == (code == cmdFocusFarBit) && a.FocusNear == (code == cmdFocusNearBit),
               "focus of the code, in either protocol's bits");
    FUZZ_CHECK(a.IrisOpen == (code == cmdIrisOpen) && a.IrisClose == (code == cmdIrisClose), "iris of the code");
    const TPresetAction preset = code == cmdPresetSet     ? TPresetAction::Set
                                 : code == cmdPresetClear ? TPresetAction::Clear
                                 : code == cmdPresetGoto  ? TPresetAction::Goto
                                                          : TPresetAction::None;
    FUZZ_CHECK(a.PresetAction == preset, "the preset action of the code");
    // Unlike speed, the preset number is not capped: a value of 200 gives preset 200.
    if (preset != TPresetAction::None)
        FUZZ_CHECK(a.PresetNumber == value, "the preset number of the code");
    FUZZ_CHECK(a.Recognised, "every built command is recognised");
}

// The directions follow only the signs of pan and tilt. A pan of -128 is clamped to -63 but still
// reads as left.
void CheckBuiltPanTilt(bool pelcoD, uint8_t deviceId, int pan, int tilt)
{
    TFrame frame{};
    BuildPanTiltFrame(frame, pelcoD, deviceId, pan, tilt);
    const TFrameAnalysis a =
        AnalyzeFrame(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP, std::span(frame).first(FrameLength(pelcoD)));
    FUZZ_CHECK(a.Valid, "every built frame is valid");
    FUZZ_CHECK(a.Left == (pan < 0) && a.Right == (pan > 0) && a.Up == (tilt < 0) && a.Down == (tilt > 0),
               "the directions of the vector");
    FUZZ_CHECK(a.Pan == std::clamp(pan, -63, 63) && a.Tilt == std::clamp(tilt, -63, 63),
               "the vector comes back, clamped to 63");
    FUZZ_CHECK(a.Stop == (pan == 0 && tilt == 0), "a zero vector is a stop");
}

} // namespace

// An empty input returns before byte 0 is read. Otherwise byte 0 picks the protocol, e.g. 5 % 3 =
// 2 picks Pelco-P, and the rest is checked as a received frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto protocol = static_cast<TProtocol>(data[0] % 3);
    const std::span<const uint8_t> frame(data + 1, size - 1);
    CheckAnyFrame(protocol, frame);

    // The built-frame checks need bytes 1 to 4. With fewer bytes, only the raw frame is checked.
    if (size < 5)
        return 0;
    // Protocol None also builds Pelco-D frames, so Pelco-D gets the built checks for two of the
    // three values of byte 0.
    const bool pelcoD = protocol != TProtocol::PelcoP;
    // Byte 3 is the device ID of both built frames, and byte 2 is both the command value and the
    // signed pan.
    CheckBuiltCommand(pelcoD, data[1], data[2], data[3]);
    // Speeds of the joystick pane: -128..127 covers the clamp on both sides.
    CheckBuiltPanTilt(pelcoD, data[3], static_cast<int8_t>(data[2]), static_cast<int8_t>(data[4]));
    return 0;
}
