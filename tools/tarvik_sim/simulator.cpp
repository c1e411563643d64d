/*
 * Turns the station's bytes into events and counts. TSimulator passes what arrives through a
 * TFrameCutter and turns each cut piece into an event. It applies frames addressed to this device
 * to a TPositioner and collects the bytes to send back. Receive and EndOfStream share Pieces and
 * TakePieces, but EndOfStream flushes the cutter and passes no back buffer, so nothing is echoed
 * or replied at the end. The free functions map a frame's decoded flags and extended kind onto the
 * TSimCommand counts.
 */
#include "simulator.h"

#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"

// An invalid frame gives an empty list, not NotRecognised. A valid frame with Left and ZoomIn set
// gives {Left, ZoomIn}, in enum order.
std::vector<TSimCommand> CommandsOf(const TFrameAnalysis& a)
{
    std::vector<TSimCommand> commands;
    if (!a.Valid)
        return commands;
    const auto add = [&commands](bool present, TSimCommand command) {
        if (present)
            commands.push_back(command);
    };
    add(a.Stop, TSimCommand::Stop);
    add(a.Left, TSimCommand::Left);
    add(a.Right, TSimCommand::Right);
    add(a.Up, TSimCommand::Up);
    add(a.Down, TSimCommand::Down);
    add(a.ZoomIn, TSimCommand::ZoomIn);
    add(a.ZoomOut, TSimCommand::ZoomOut);
    add(a.FocusNear, TSimCommand::FocusNear);
    add(a.FocusFar, TSimCommand::FocusFar);
    add(a.IrisOpen, TSimCommand::IrisOpen);
    add(a.IrisClose, TSimCommand::IrisClose);
    add(a.PresetAction == TPresetAction::Set, TSimCommand::PresetSet);
    add(a.PresetAction == TPresetAction::Clear, TSimCommand::PresetClear);
    add(a.PresetAction == TPresetAction::Goto, TSimCommand::PresetGoto);
    if (commands.empty())
        commands.push_back(TSimCommand::NotRecognised);
    return commands;
}

// The preset kinds give nothing here because CommandsOf already counts them from PresetAction. Any
// kind not listed falls to OtherExtended.
std::optional<TSimCommand> ExtendedCommandOf(TCommandKind kind)
{
    switch (kind) {
    case TCommandKind::None:
    case TCommandKind::Stop:
    case TCommandKind::Standard:
    case TCommandKind::PresetSet:
    case TCommandKind::PresetClear:
    case TCommandKind::PresetGoto:
    case TCommandKind::Unknown: return std::nullopt;
    case TCommandKind::AuxiliarySet: return TSimCommand::AuxiliarySet;
    case TCommandKind::AuxiliaryClear: return TSimCommand::AuxiliaryClear;
    case TCommandKind::PatternStart: return TSimCommand::PatternStart;
    case TCommandKind::PatternStop: return TSimCommand::PatternStop;
    case TCommandKind::PatternRun: return TSimCommand::PatternRun;
    case TCommandKind::SetZeroPosition: return TSimCommand::SetZeroPosition;
    case TCommandKind::SetPanPosition: return TSimCommand::SetPanPosition;
    case TCommandKind::SetTiltPosition: return TSimCommand::SetTiltPosition;
    case TCommandKind::SetZoomPosition: return TSimCommand::SetZoomPosition;
    case TCommandKind::QueryPanPosition: return TSimCommand::QueryPanPosition;
    case TCommandKind::QueryTiltPosition: return TSimCommand::QueryTiltPosition;
    case TCommandKind::QueryZoomPosition: return TSimCommand::QueryZoomPosition;
    default: return TSimCommand::OtherExtended;
    }
}

// Replaces only a lone NotRecognised. An invalid frame's empty list stays empty, and recognised
// commands are kept as they are.
std::vector<TSimCommand> CommandsOf(const TFrameAnalysis& analysis, std::span<const uint8_t> frame)
{
    std::vector<TSimCommand> commands = CommandsOf(analysis);
    if (commands.size() == 1 && commands[0] == TSimCommand::NotRecognised) {
        if (const auto extended = ExtendedCommandOf(DescribeFrame(frame).Kind))
            commands[0] = *extended;
    }
    return commands;
}

uint8_t DeviceIdOf(const TFrameAnalysis& analysis)
{
    // The uint8_t cast wraps, so a Pelco-P address of 255 gives device 0.
    return analysis.Protocol == TProtocol::PelcoP ? static_cast<uint8_t>(analysis.Address + 1) : analysis.Address;
}

TSimulator::TSimulator(const TSimSettings& settings, uint32_t startTick)
    : Settings(settings), StartTick(startTick), Positioner(startTick)
{
}

bool TSimulator::IsForMe(const TFrameAnalysis& analysis) const
{
    // With no address set, every frame is taken as this device's.
    return !Settings.Address || DeviceIdOf(analysis) == *Settings.Address;
}

void TSimulator::Receive(std::span<const uint8_t> bytes, uint32_t nowTick, std::vector<TSimEvent>& events,
                         std::vector<uint8_t>& back)
{
    // The cutter keeps an incomplete tail between calls; only this call's pieces are left in
    // Pieces.
    Pieces.clear();
    Cutter.Feed(bytes, Pieces);
    TakePieces(nowTick, events, &back);
}

void TSimulator::EndOfStream(uint32_t nowTick, std::vector<TSimEvent>& events)
{
    Pieces.clear();
    Cutter.Flush(Pieces);
    TakePieces(nowTick, events, nullptr);
}

void TSimulator::NoteSent(bool written)
{
    if (written)
        Stats.StepsSent++;
    else
        Stats.WriteFailures++;
}

TPositionerState TSimulator::State(uint32_t nowTick)
{
    // Advances the positioner to nowTick before reading it, which is why this is not const.
    Positioner.Advance(nowTick);
    return Positioner.State();
}

void TSimulator::TakePieces(uint32_t nowTick, std::vector<TSimEvent>& events, std::vector<uint8_t>* back)
{
    // Every piece of one batch gets the same time.
    const uint32_t timeMs = ElapsedMs(nowTick);
    for (TCutPiece& piece : Pieces) {
        switch (piece.Kind) {
        case TCutPiece::TKind::Garbage:
            Stats.GarbageBytes += piece.Bytes.size();
            events.emplace_back(TGarbageEvent{timeMs, std::move(piece.Bytes)});
            break;
        case TCutPiece::TKind::Fault:
            // The start byte is all a failed candidate takes from the stream;
            // the bytes after it are counted when they are scanned again.
            Stats.GarbageBytes += TFrameCutter::ConsumedBytes(piece);
            // Any fault other than a bad checksum is counted as a footer fault.
            if (piece.Analysis.Fault == TFrameFault::ChecksumIncorrect)
                Stats.ChecksumFaults++;
            else
                Stats.FooterFaults++;
            events.emplace_back(TFaultEvent{timeMs, std::move(piece.Bytes), piece.Analysis});
            break;
        case TCutPiece::TKind::Frame: TakeFrame(piece, nowTick, events, back); break;
        }
    }
}

// A frame for another device is still counted by protocol and advances the positioner, so its
// event shows the current state. Its commands are not counted or applied, and it is never echoed.
// For this device, the commands are counted, then either the extended or the standard path changes
// the head.
void TSimulator::TakeFrame(TCutPiece& piece, uint32_t nowTick, std::vector<TSimEvent>& events,
                           std::vector<uint8_t>* back)
{
    Stats.Frames++;
    (piece.Analysis.Protocol == TProtocol::PelcoD ? Stats.PelcoDFrames : Stats.PelcoPFrames)++;
    TFrameEvent event;
    event.TimeMs = ElapsedMs(nowTick);
    event.Analysis = piece.Analysis;
    event.ForMe = IsForMe(piece.Analysis);
    if (!event.ForMe) {
        Stats.NotForMe++;
        Positioner.Advance(nowTick);
        event.State = Positioner.State();
        event.Bytes = std::move(piece.Bytes);
        events.emplace_back(std::move(event));
        return;
    }
    for (const TSimCommand command : CommandsOf(piece.Analysis, piece.Bytes))
        Stats.Commands[static_cast<size_t>(command)]++;
    // The decoder's commands as they always were; the describer's only for
    // the extended ones it leaves unrecognised.
    const TFrameDescription description = DescribeFrame(piece.Bytes);
    // A frame takes the extended path only when the decoder did not recognise it and the
    // describer's kind maps to a counted extended command.
    const bool extended = !piece.Analysis.Recognised && ExtendedCommandOf(description.Kind).has_value();
    if (extended)
        event.Extended = Positioner.ApplyExtended(description, nowTick);
    else
        event.Preset = Positioner.Apply(piece.Analysis, nowTick);
    event.State = Positioner.State();
    // The echo goes in before any reply, so the station receives its own frame first. At
    // EndOfStream `back` is null and nothing is added.
    if (back && Settings.Echo)
        back->insert(back->end(), piece.Bytes.begin(), piece.Bytes.end());
    event.Bytes = std::move(piece.Bytes);
    // The state is copied before the event is moved into the list, because Reply needs it
    // afterwards.
    const TPositionerState state = event.State;
    events.emplace_back(std::move(event));
    if (back && extended)
        Reply(description, state, ElapsedMs(nowTick), events, *back);
}

// Only position queries get an answer; other kinds return at the default case. The position is
// split into a high and a low byte, e.g. 0x1234 gives 0x12 and 0x34, and the answer is built in
// the query's protocol for the device ID it named.
void TSimulator::Reply(const TFrameDescription& query, const TPositionerState& state, uint32_t timeMs,
                       std::vector<TSimEvent>& events, std::vector<uint8_t>& back)
{
    uint8_t code = 0;
    uint16_t value = 0;
    switch (query.Kind) {
    case TCommandKind::QueryPanPosition:
        code = extPanPositionReply;
        value = PanToLine(state.Pan);
        break;
    case TCommandKind::QueryTiltPosition:
        code = extTiltPositionReply;
        value = TiltToLine(state.Tilt);
        break;
    case TCommandKind::QueryZoomPosition:
        code = extZoomPositionReply;
        value = ZoomToLine(state.Zoom);
        break;
    default: return;
    }
    // In the query's protocol, from the device it asked.
    const bool pelcoD = query.Protocol == TProtocol::PelcoD;
    TFrame frame{};
    BuildExtendedFrame(frame, pelcoD, code, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF),
                       query.DeviceID);
    // Only the protocol's frame length is copied out of the fixed TFrame buffer.
    const std::vector<uint8_t> bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(FrameLength(pelcoD)));
    back.insert(back.end(), bytes.begin(), bytes.end());
    Stats.Replies++;
    events.emplace_back(TReplyEvent{timeMs, bytes, DescribeFrame(bytes)});
}
