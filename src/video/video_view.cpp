/*
 * Paints the newest frame, scaled into a letterboxed rect on black, with a crosshair, the overlay
 * text and a Shift rubber band on top, and turns left-button gestures into signals in picture
 * coordinates. A press starts as Pending. Moving it past the platform's drag distance makes it a
 * drag, while Shift makes it a rectangle; the release then decides which signal goes out. Wheel
 * deltas are gathered into whole notches of 120. The painted image shares the held frame's pixels.
 */
#include "video/video_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One notch of a classic wheel; finer wheels add up to it.
constexpr int kWheelNotch = 120;
constexpr int kCrossArm = 12;
constexpr int kTextMargin = 6;

// Text readable on any picture: light on a dark shadow.
void DrawShadowedText(QPainter& painter, const QRect& box, int flags, const QString& text)
{
    // The shadow goes first, one pixel down and right, so the white text drawn next lies over it.
    painter.setPen(Qt::black);
    painter.drawText(box.translated(1, 1), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(box, flags, text);
}

// A pixel stands for its centre; a corner dragged onto a bar is held at
// the picture's edge.
std::optional<TPicturePoint> ClampedPicturePoint(const TViewRect& picture, QPoint point)
{
    // PictureRect gives an empty rect without a frame, and then there is no point to give.
    if (picture.Width <= 0)
        return std::nullopt;
    // With the picture's Left at 40, a press at x 5 becomes 40 and a press at x 45 becomes 45.5.
    const double x = std::clamp<double>(point.x() + 0.5, picture.Left, picture.Left + picture.Width);
    const double y = std::clamp<double>(point.y() + 0.5, picture.Top, picture.Top + picture.Height);
    return PicturePointAt(picture, x, y);
}

} // namespace

TVideoView::TVideoView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills every pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive only while a button is held, which is all the gesture code uses.
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

void TVideoView::SetFrame(std::shared_ptr<const TVideoFrame> frame)
{
    FrameShown = std::move(frame);
    // Painted now rather than at the window system's next update slot (up
    // to a refresh period later); the frames come newest-only, so a slow
    // paint means fewer frames, never a queue of them.
    repaint();
}

void TVideoView::ClearFrame()
{
    FrameShown.reset();
    // Unlike SetFrame, this waits for the next update slot, since no frame is pending.
    update();
}

QImage TVideoView::FrameImage() const
{
    if (!FrameShown || FrameShown->Width <= 0)
        return {};
    // The image wraps the frame's buffer instead of copying it, so it is valid only while that
    // frame is held; Stride is the row length in bytes.
    return QImage(FrameShown->Pixels.data(), FrameShown->Width, FrameShown->Height, FrameShown->Stride,
                  QImage::Format_RGB32);
}

void TVideoView::SetOverlay(const TVideoOverlay& overlay)
{
    OverlayShown = overlay;
    update();
}

TViewRect TVideoView::PictureRect() const
{
    if (!FrameShown)
        return {};
    return LetterboxRect(width(), height(), FrameShown->Width, FrameShown->Height);
}

double TVideoView::PictureAspect() const
{
    if (!FrameShown || FrameShown->Height <= 0)
        return 0.0;
    return static_cast<double>(FrameShown->Width) / FrameShown->Height;
}

void TVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The black fill gives the letterbox bars, and a black view when there is no frame.
    painter.fillRect(rect(), Qt::black);
    const QImage image = FrameImage();
    if (!image.isNull()) {
        const TViewRect picture = PictureRect();
        // Nearest-neighbour scaling keeps pixels sharp and cheap to draw.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(picture.Left, picture.Top, picture.Width, picture.Height), image);
    }
    PaintOverlay(painter);
}

void TVideoView::PaintOverlay(QPainter& painter) const
{
    // The crosshair marks the widget's centre, not the picture's.
    const QPoint centre = rect().center();
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(centre - QPoint(kCrossArm, 0), centre + QPoint(kCrossArm, 0));
    painter.drawLine(centre - QPoint(0, kCrossArm), centre + QPoint(0, kCrossArm));

    const QRect box = rect().adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
    DrawShadowedText(painter, box, Qt::AlignLeft | Qt::AlignTop, OverlayShown.Device + QLatin1Char('\n') +
                                                                       OverlayShown.Position);
    DrawShadowedText(painter, box, Qt::AlignRight | Qt::AlignTop, OverlayShown.Rate);
    DrawShadowedText(painter, box, Qt::AlignLeft | Qt::AlignBottom, OverlayShown.State);
    if (!OverlayShown.Message.isEmpty())
        DrawShadowedText(painter, box, Qt::AlignCenter | Qt::TextWordWrap, OverlayShown.Message);
    // The rubber band is drawn only during a Shift press.
    if (Press == TPress::Rectangle) {
        painter.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
        painter.drawRect(RubberBand());
    }
}

QRect TVideoView::RubberBand() const
{
    // Normalized, so a drag up or to the left still gives a positive size.
    return QRect(PressPoint, PointerPoint).normalized();
}

void TVideoView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    PressPoint = event->position().toPoint();
    PointerPoint = PressPoint;
    // Without Shift, the press waits to learn whether it is a click or a drag.
    Press = (event->modifiers() & Qt::ShiftModifier) != 0 ? TPress::Rectangle : TPress::Pending;
}

void TVideoView::mouseMoveEvent(QMouseEvent* event)
{
    PointerPoint = event->position().toPoint();
    switch (Press) {
    case TPress::Pending:
        // With a drag distance of 10, a move of (6, 3) sums to 9 and stays a click.
        if ((PointerPoint - PressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        Press = TPress::Dragging;
        emit DragStarted();
        // The first move reports the whole offset from the press, so the drag catches up at once.
        emit DragMoved(PointerPoint - PressPoint);
        return;
    case TPress::Dragging: emit DragMoved(PointerPoint - PressPoint); return;
    case TPress::Rectangle: update(); return;
    case TPress::None: return;
    }
}

void TVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || Press == TPress::None)
        return;
    PointerPoint = event->position().toPoint();
    // Reset before any signal, so a handler sees no gesture in progress; update then erases the
    // rubber band.
    const TPress press = std::exchange(Press, TPress::None);
    update();
    if (press == TPress::Dragging) {
        emit DragEnded();
        return;
    }
    const TViewRect picture = PictureRect();
    // A rectangle too small to mean one is a click.
    if (press == TPress::Rectangle &&
        (PointerPoint - PressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const auto a = ClampedPicturePoint(picture, PressPoint);
        const auto b = ClampedPicturePoint(picture, PointerPoint);
        // Corners that share an X or a Y after clamping, such as both on one bar, make no
        // rectangle.
        if (a && b && a->X != b->X && a->Y != b->Y)
            emit RectangleChosen(*a, *b);
        return;
    }
    // A Pending press, or a small Shift rectangle, is a click at the press point, not at the
    // release.
    if (const auto point = PicturePointAt(picture, PressPoint.x() + 0.5, PressPoint.y() + 0.5))
        emit Clicked(*point);
}

void TVideoView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // The view accepts every wheel event, even one too small to make a notch.
    event->accept();
    // A turn the other way forgets what was gathered toward a notch.
    if ((delta > 0 && WheelRemainder < 0) || (delta < 0 && WheelRemainder > 0))
        WheelRemainder = 0;
    WheelRemainder += delta;
    // Deltas of 60 and then 60 give one +120; a delta of 200 gives one notch and keeps 80.
    while (WheelRemainder >= kWheelNotch || WheelRemainder <= -kWheelNotch) {
        const int notch = WheelRemainder > 0 ? kWheelNotch : -kWheelNotch;
        WheelRemainder -= notch;
        emit WheelNotch(notch);
    }
}
