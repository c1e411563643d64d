// Asking a dome where it points and sending it somewhere: the three
// position queries and their replies, and the three set-position commands,
// all through the station's one send path.

#include <QDateTime>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "monitor/tformbusmonitor.h"
#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"

namespace {

const char* const kNotConnected = "Not connected: tick \"Connect\" on the Controller tab first.";

TFrame ExtendedFrame(uint8_t command, uint16_t value, uint8_t deviceId, bool pelcoD)
{
    TFrame frame{};
    BuildExtendedFrame(frame, pelcoD, command, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF),
                       deviceId);
    return frame;
}

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void TFormBusMonitor::ButtonQueryPositionClick()
{
    QueryPosition();
}

void TFormBusMonitor::CheckBoxQueryEverySecondClick()
{
    if (!CheckBoxQueryEverySecond->isChecked()) {
        TimerQueryPosition->stop();
        return;
    }
    TimerQueryPosition->start();
    QueryPosition();
}

void TFormBusMonitor::TimerQueryPositionTimer()
{
    // A round still waiting for its replies is not overtaken by the next;
    // its time-out ends it first.
    if (!Round.Pending())
        QueryPosition();
}

void TFormBusMonitor::QueryPosition()
{
    if (!Station.Connected()) {
        ShowStatus(QString::fromLatin1(kNotConnected));
        return;
    }
    const uint8_t id = Station.DeviceID();
    const bool pelcoD = Station.PelcoD();
    // The values shown belong to one device; another one's are not kept.
    if (id != Round.DeviceID()) {
        LabelPanValue->setText(QStringLiteral("-"));
        LabelTiltValue->setText(QStringLiteral("-"));
        LabelZoomValue->setText(QStringLiteral("-"));
    }
    LabelPositionDevice->setText(QStringLiteral("Device: %1").arg(id));
    // The replies come with a later data-reader tick; nothing here waits for them.
    Round.Start(id, pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP);
    const std::vector<TFrame> queries = {
        ExtendedFrame(extQueryPanPosition, 0, id, pelcoD),
        ExtendedFrame(extQueryTiltPosition, 0, id, pelcoD),
        ExtendedFrame(extQueryZoomPosition, 0, id, pelcoD),
    };
    if (!SendFrames(queries, pelcoD)) {
        Round.End();
        TimerPositionReply->stop();
        ShowStatus(QStringLiteral("Position query not sent."));
        return;
    }
    TimerPositionReply->start();
    ShowStatus(QStringLiteral("Position query sent to device %1.").arg(id));
}

bool TFormBusMonitor::SendFrames(const std::vector<TFrame>& frames, bool pelcoD)
{
    // A failed write has been reported and has disconnected; the rest is not sent.
    for (const TFrame& frame : frames) {
        if (!Station.Send(std::span<const uint8_t>(frame.data(), FrameLength(pelcoD))))
            return false;
    }
    return true;
}

void TFormBusMonitor::TakePositionReply(const TFrameDescription& frame)
{
    if (!Round.Take(frame))
        return;
    ShowPosition();
    if (!Round.Complete())
        return;
    TimerPositionReply->stop();
    ShowStatus(QStringLiteral("Device %1 replied at %2.")
                   .arg(Round.DeviceID())
                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))));
}

void TFormBusMonitor::ShowPosition()
{
    if (Round.Pan)
        LabelPanValue->setText(Utf8(DegreesText(*Round.Pan)));
    if (Round.Tilt)
        LabelTiltValue->setText(Utf8(DegreesText(*Round.Tilt)));
    if (Round.Zoom)
        LabelZoomValue->setText(Utf8(ZoomPercentText(*Round.Zoom)));
}

void TFormBusMonitor::TimerPositionReplyTimer()
{
    if (!Round.Pending())
        return;
    const std::string line = Round.MissingRepliesLine();
    Round.End();
    // A value whose reply did not come is not shown as if it had.
    if (!Round.Pan)
        LabelPanValue->setText(QStringLiteral("-"));
    if (!Round.Tilt)
        LabelTiltValue->setText(QStringLiteral("-"));
    if (!Round.Zoom)
        LabelZoomValue->setText(QStringLiteral("-"));
    ShowStatus(Utf8(line));
}

void TFormBusMonitor::ButtonGotoPositionClick()
{
    uint16_t pan = 0;
    uint16_t tilt = 0;
    uint16_t zoom = 0;
    // All three are checked before anything is sent: no half-made move.
    if (!ParseDegrees(EditGotoPan->text().toStdString(), pan)) {
        ShowStatus(QStringLiteral("Pan must be 0 to 359.99 degrees."));
        EditGotoPan->setFocus();
        return;
    }
    if (!ParseDegrees(EditGotoTilt->text().toStdString(), tilt)) {
        ShowStatus(QStringLiteral("Tilt must be 0 to 359.99 degrees."));
        EditGotoTilt->setFocus();
        return;
    }
    if (!ParseZoomPercent(EditGotoZoom->text().toStdString(), zoom)) {
        ShowStatus(QStringLiteral("Zoom must be 0 to 100 percent."));
        EditGotoZoom->setFocus();
        return;
    }
    if (!Station.Connected()) {
        ShowStatus(QString::fromLatin1(kNotConnected));
        return;
    }
    const uint8_t id = Station.DeviceID();
    const bool pelcoD = Station.PelcoD();
    const std::vector<TFrame> commands = {
        ExtendedFrame(extSetPanPosition, pan, id, pelcoD),
        ExtendedFrame(extSetTiltPosition, tilt, id, pelcoD),
        ExtendedFrame(extSetZoomPosition, zoom, id, pelcoD),
    };
    if (!SendFrames(commands, pelcoD)) {
        ShowStatus(QStringLiteral("Position not sent."));
        return;
    }
    ShowStatus(QStringLiteral("Position sent to device %1: pan %2, tilt %3, zoom %4.")
                   .arg(id)
                   .arg(Utf8(DegreesText(pan)), Utf8(DegreesText(tilt)), Utf8(ZoomPercentText(zoom))));
}
