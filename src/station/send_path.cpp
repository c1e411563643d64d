// The one send path: every frame the station writes leaves through
// WriteToPort, and a movement is kept going by the repeater.

#include <algorithm>

#include "common/macro_step.h"
#include "common/tick.h"
#include "station/station.h"

namespace {

// Stops and preset commands end a movement; everything else keeps it going.
bool EndsMovement(uint8_t code)
{
    return code == cmdStop || code == cmdPresetSet || code == cmdPresetClear || code == cmdPresetGoto;
}

} // namespace

bool TStation::SendCommand(uint8_t id, uint8_t code, uint8_t value)
{
    // A code the frame builder has no command bytes for would go out as a
    // stop in disguise and start the repeater; such a command is not sent.
    if (code > kLastCommandCode)
        return false;

    const bool pelcoD = IsPelcoD();
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, id);
    return SendFrame(frame, pelcoD, !EndsMovement(code));
}

bool TStation::SendPanTilt(uint8_t id, int pan, int tilt)
{
    const bool pelcoD = IsPelcoD();
    TFrame frame{};
    BuildPanTiltFrame(frame, pelcoD, id, pan, tilt);
    // Both speeds 0 is the stop frame.
    return SendFrame(frame, pelcoD, pan != 0 || tilt != 0);
}

bool TStation::SendFrame(const TFrame& frame, bool pelcoD, bool keepsMoving)
{
    const auto length = static_cast<uint32_t>(FrameLength(pelcoD));
    if (!WriteToPort(frame.data(), length)) {
        // The repeater is left as it was: a running one fails the same way next tick.
        ReportCommandNotSent();
        return false;
    }
    LastFrameLength = length;
    LastFrame = frame;
    if (!keepsMoving)
        TimerCommandRepeater->stop();
    else if (!TimerCommandRepeater->isActive())
        TimerCommandRepeater->start();
    return true;
}

bool TStation::SendRaw(std::span<const uint8_t> bytes)
{
    if (WriteToPort(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return true;
    ReportCommandNotSent();
    return false;
}

void TStation::ReportCommandNotSent()
{
    LogLine("");
    LogLine("Command not sent.");
    DisconnectWarning();
}

bool TStation::WriteToPort(const uint8_t* bytes, uint32_t count)
{
    // The echo and the recording come before the write, whatever its outcome.
    if (OptionsValue.Echo)
        LogHexLine(">>", bytes, count);
    if (Recording && count != 0)
        RecordMacroStep(bytes, count);

    size_t written = 0;
    if (LineSettingsValue.Kind == TLineKind::Serial)
        written = SerialPort.Write(bytes, count);
    else
        written = TCPClientSocket.Send(bytes, count, kTCPSendTimeoutMs);
    emit BytesWritten(std::span<const uint8_t>(bytes, count), written == count);
    return written == count;
}

void TStation::RecordMacroStep(const uint8_t* bytes, uint32_t count)
{
    const uint32_t now = GetTickCount();
    const uint32_t delay = now - MacroLastStepTick;
    MacroLastStepTick = now;
    MacroSteps.push_back(MakeMacroStep(delay, bytes, count));
    emit MacroListChanged();
}

void TStation::TimerCommandRepeaterTimer()
{
    if (WriteToPort(LastFrame.data(), LastFrameLength))
        return;
    TimerCommandRepeater->stop();
    ReportCommandNotSent();
}

std::optional<uint8_t> TStation::MovingDevice() const
{
    if (!TimerCommandRepeater->isActive() || LastFrameLength < 2)
        return std::nullopt;
    // Pelco-P numbers its addresses from 0, the station its IDs from 1.
    return LastFrame[0] == kPelcoDStartByte ? LastFrame[1] : static_cast<uint8_t>(LastFrame[1] + 1);
}

void TStation::SendOperatorStop(uint8_t id)
{
    SendCommand(id, cmdStop, 0);
    if (OptionsValue.DoubleStop)
        SendCommand(id, cmdStop, 0);
}

void TStation::SendJoystickStop(uint8_t id)
{
    SendPanTilt(id, 0, 0);
    if (OptionsValue.DoubleStop)
        SendPanTilt(id, 0, 0);
}

void TStation::SendCustomCommand(int index, uint8_t id)
{
    if (!Connected || index < 0 || index >= kCustomCommandCount)
        return;
    const TCustomCommand& command = CustomCommandList[static_cast<size_t>(index)];
    if (command.CommandType == ccUser) {
        // The operator typed the whole frame: it goes out as it is, whatever
        // the protocol, and neither the repeater nor the last frame is touched.
        const auto count = std::min<size_t>(command.ByteCount, kCustomCommandMaxBytes);
        (void)SendRaw(std::span<const uint8_t>(command.Bytes.data(), count));
        return;
    }
    const int code = PresetCommandCodeOf(command.CommandType);
    if (code >= 0)
        SendCommand(id, static_cast<uint8_t>(code), command.PresetNumber);
}
