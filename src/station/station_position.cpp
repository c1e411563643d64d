// Asking domes where they point and sending them to a position: the
// queries and set-position commands leave through the one send path, and
// the replies every tick cuts are kept per device.

#include "protocol/extended_command.h"
#include "protocol/frame_description.h"
#include "station/station.h"

namespace {

uint8_t SetCommandOf(TPositionAxis axis)
{
    switch (axis) {
    case TPositionAxis::Pan: return extSetPanPosition;
    case TPositionAxis::Tilt: return extSetTiltPosition;
    case TPositionAxis::Zoom: break;
    }
    return extSetZoomPosition;
}

} // namespace

bool TStation::QueryPosition(uint8_t id)
{
    const bool pelcoD = IsPelcoD();
    const auto length = FrameLength(pelcoD);
    for (const uint8_t query : {extQueryPanPosition, extQueryTiltPosition, extQueryZoomPosition}) {
        TFrame frame{};
        BuildExtendedFrame(frame, pelcoD, query, 0, 0, id);
        if (!SendRaw(std::span<const uint8_t>(frame.data(), length)))
            return false;
    }
    return true;
}

bool TStation::SendSetPosition(uint8_t id, TPositionAxis axis, uint16_t value)
{
    const bool pelcoD = IsPelcoD();
    TFrame frame{};
    BuildExtendedFrame(frame, pelcoD, SetCommandOf(axis), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value & 0xFF), id);
    return SendFrame(frame, pelcoD, false);
}

TDomePosition TStation::KnownPosition(uint8_t id) const
{
    return KnownPositions[id];
}

void TStation::TakePositionReply(const TReceivedPiece& piece)
{
    // Every frame of a flood passes here: only a reply's command byte is
    // worth a description.
    const std::span<const uint8_t> bytes = piece.Bytes;
    if (piece.Kind != TReceivedPiece::TKind::Frame || bytes.size() < 7 || bytes[2] != 0 ||
        (bytes[3] != extPanPositionReply && bytes[3] != extTiltPositionReply && bytes[3] != extZoomPositionReply))
        return;
    const TFrameDescription frame = DescribeFrame(bytes);
    if (!frame.Valid())
        return;
    TPositionAxis axis{};
    switch (frame.Kind) {
    case TCommandKind::PanPositionReply: axis = TPositionAxis::Pan; break;
    case TCommandKind::TiltPositionReply: axis = TPositionAxis::Tilt; break;
    case TCommandKind::ZoomPositionReply: axis = TPositionAxis::Zoom; break;
    default: return;
    }
    const auto value = static_cast<uint16_t>(frame.Data1 << 8 | frame.Data2);
    TDomePosition& known = KnownPositions[frame.DeviceID];
    (axis == TPositionAxis::Pan ? known.Pan : axis == TPositionAxis::Tilt ? known.Tilt : known.Zoom) = value;
    emit PositionReplied(frame.DeviceID, axis, value);
}
