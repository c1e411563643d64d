// The gestures on the picture, turned into the engine's calls as the main
// window's joystick pane and wheel make them; nothing moves while the
// station is not connected.

#include <algorithm>
#include <cmath>

#include "common/joystick_speed.h"
#include "common/lens_model.h"
#include "common/tick.h"
#include "protocol/frame_builder.h"
#include "protocol/position_units.h"
#include "video/tformvideo.h"
#include "video/video_view.h"

namespace {

// Turns gestures on the video view into commands to the selected device, and every gesture does
// nothing while Station is not connected. A drag sends at most one pan/tilt step per
// kDragSendIntervalMs and ends with a joystick stop. Each wheel notch starts a zoom and restarts
// TimerWheelStop, whose timeout sends one operator stop. A click or a chosen rectangle first asks
// the device where it points and arms TimerPositionReply; PositionReplied collects one reply per
// axis and then calls FinishCentring, which aims from that position and the lens. If the timer
// fires first, the request is abandoned. Centring holds at most one pending request, and a new one
// replaces it.
size_t AxisIndex(TPositionAxis axis)
{
    return static_cast<size_t>(axis);
}

} // namespace

void TFormVideo::ViewDragStarted()
{
    if (!Station.IsConnected())
        return;
    // Only a drag that starts while connected sets Dragging, so only such a drag sends moves or a
    // stop.
    Dragging = true;
    // The first step of a drag goes out at once.
    LastDragSendTick = GetTickCount() - kDragSendIntervalMs;
}

void TFormVideo::ViewDragMoved(QPoint delta)
{
    if (!Dragging || !Station.IsConnected())
        return;
    const uint32_t now = GetTickCount();
    // Moves that arrive inside the interval are dropped, not queued; the next move past the
    // interval sends the delta it carries.
    if (now - LastDragSendTick < kDragSendIntervalMs)
        return;
    LastDragSendTick = now;
    // x drives pan and y drives tilt, each mapped to a speed by JoystickAxis.
    const TJoystickAxis pan = JoystickAxis(delta.x());
    const TJoystickAxis tilt = JoystickAxis(delta.y());
    // A failed send ends the drag, so later moves and the release send nothing more.
    if (!Station.SendPanTilt(DeviceByte(), pan.Speed, tilt.Speed))
        Dragging = false;
}

void TFormVideo::ViewDragEnded()
{
    // std::exchange clears Dragging and returns its old value, so a release sends the stop once,
    // and only for a drag that is still live.
    if (!std::exchange(Dragging, false) || !Station.IsConnected())
        return;
    Station.SendJoystickStop(DeviceByte());
}

void TFormVideo::ViewWheelNotch(int delta)
{
    if (!Station.IsConnected())
        return;
    // A notch while the last one still zooms carries on; the stop follows
    // the last notch, not each one.
    WheelDevice = DeviceByte();
    // The configured speed is clamped into a byte; for example 300 becomes 255 and -5 becomes 0.
    const auto speed = static_cast<uint8_t>(std::clamp(Station.Options().Speed, 0, 255));
    // The command goes to WheelDevice, so the delayed stop reaches the device that zooms even if
    // DeviceByte changes before the timer fires. A failed send leaves the timer as it was.
    if (!Station.SendCommand(WheelDevice, delta > 0 ? cmdZoomTele : cmdZoomWide, speed))
        return;
    TimerWheelStop->start();
}

void TFormVideo::TimerWheelStopTimer()
{
    if (Station.IsConnected())
        Station.SendOperatorStop(WheelDevice);
}

void TFormVideo::ViewClicked(TPicturePoint point)
{
    // A click centres on the point and leaves the zoom alone.
    StartCentring(point, std::nullopt);
}

void TFormVideo::ViewRectangleChosen(TPicturePoint a, TPicturePoint b)
{
    // A rectangle centres on its middle and also zooms so the rectangle fills the view.
    StartCentring(a, b);
}

void TFormVideo::StartCentring(TPicturePoint a, std::optional<TPicturePoint> b)
{
    if (!Station.IsConnected()) {
        ShowStatus(QStringLiteral("Not connected: the dome was not moved."));
        return;
    }
    const double aspect = View->PictureAspect();
    // A non-positive aspect means no picture to map from, so the gesture is dropped without a
    // status line.
    if (aspect <= 0.0)
        return;
    // This replaces any pending request, and Replied starts with every axis unset.
    Centring = TCentring{DeviceByte(), a, b, aspect, {}};
    // If the query cannot be sent, the request is dropped so that no reply or timeout acts on it.
    if (!Station.QueryPosition(Centring->Device)) {
        Centring.reset();
        return;
    }
    TimerPositionReply->start();
    ShowStatus(QStringLiteral("Asking device %1 where it points...").arg(Device));
}

void TFormVideo::PositionReplied(uint8_t id, TPositionAxis axis, uint16_t)
{
    // Any position reply from the current device refreshes the overlay, whether or not a centring
    // waits.
    if (id == DeviceByte())
        ShowOverlay();
    if (!Centring || Centring->Device != id)
        return;
    // Replied is indexed by the axis's enum value through AxisIndex.
    Centring->Replied[AxisIndex(axis)] = true;
    if (std::all_of(Centring->Replied.begin(), Centring->Replied.end(), [](bool replied) { return replied; }))
        FinishCentring();
}

void TFormVideo::TimerPositionReplyTimer()
{
    // Nothing to give up when the request already finished or was dropped.
    if (!Centring)
        return;
    const int device = Centring->Device;
    Centring.reset();
    ShowStatus(QStringLiteral("Click-to-centre needs position replies; device %1 did not answer within 2 s. "
                              "Drag to move it.")
                   .arg(device));
}

void TFormVideo::FinishCentring()
{
    // Stopping the timeout here keeps it from reporting a device that did answer.
    TimerPositionReply->stop();
    // The request is copied out because it is reset before the commands go out.
    const TCentring centring = *Centring;
    Centring.reset();
    // The connection may have dropped while the replies were awaited.
    if (!Station.IsConnected())
        return;
    const TDomePosition known = Station.KnownPosition(centring.Device);
    const auto found = SettingsValue.Devices.find(centring.Device);
    // A device with no stored settings is treated as having the TLens defaults.
    const TLens lens = found != SettingsValue.Devices.end() ? found->second.Lens() : TLens{};
    const TAim camera{PanDegreesFromLine(*known.Pan), TiltDegreesFromLine(*known.Tilt)};
    // The current field of view comes from the lens at the reported zoom; AimAtPoint needs it to
    // turn a picture point into an angle.
    const double fov = HorizontalFovAt(lens, ZoomFractionFromLine(*known.Zoom));

    TPicturePoint target = centring.A;
    std::optional<double> zoom;
    if (centring.B) {
        const TFraming framing = FramingOf(centring.A, *centring.B, fov);
        target = framing.Centre;
        // The rectangle's field of view becomes a zoom fraction for the same lens.
        zoom = ZoomForHorizontalFov(lens, framing.HorizontalFov);
    }
    const TAim aim = AimAtPoint(camera, fov, centring.Aspect, target.X, target.Y);
    // Short-circuit order: tilt is sent only if pan went out, and zoom only after both. A failed
    // send ends the request with no status line.
    if (!Station.SendSetPosition(centring.Device, TPositionAxis::Pan, PanLineValue(aim.Pan)) ||
        !Station.SendSetPosition(centring.Device, TPositionAxis::Tilt, TiltLineValue(aim.Tilt)))
        return;
    if (zoom && !Station.SendSetPosition(centring.Device, TPositionAxis::Zoom, ZoomLineValue(*zoom)))
        return;
    // %4 is the degree sign and serves both angles.
    QString text = QStringLiteral("Device %1 to pan %2%4, tilt %3%4")
                       .arg(centring.Device)
                       .arg(aim.Pan, 0, 'f', 2)
                       .arg(aim.Tilt, 0, 'f', 2)
                       .arg(QChar(0x00B0));
    if (zoom)
        text += QStringLiteral(", zoom %1%").arg(*zoom * 100.0, 0, 'f', 0);
    ShowStatus(text + QLatin1Char('.'));
}
