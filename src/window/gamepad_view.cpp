/*
 * Paints the Gamepad tab's live view from the snapshot held in Shown, or a centred message when
 * there is none. SetState and SetMessage switch between the two and call update() only when what
 * is shown changes. paintEvent then picks the controller layout or the joystick layout by the
 * snapshot's kind. Free helpers draw a stick box, a bar and a lamp, scaling the signed 16-bit axis
 * range onto pixels. ValueAt reads a missing axis or button as zero, so a short snapshot still
 * paints.
 */
#include "window/gamepad_view.h"

#include <QPainter>

#include <algorithm>

namespace {

// A stick's box is 44 pixels square; lamps are 17 pixels square and laid out 19 apart, leaving a
// 2-pixel gap.
constexpr int kStickBox = 44;
constexpr int kLamp = 17;
const QColor kHeldColor(255, 255, 0);
const QColor kMarkColor(0, 0, 160);

// Short labels of a game controller's buttons, in the layout's order.
constexpr const char* kButtonLabels[kControllerButtonCount] = {
    "A", "B", "X", "Y", "Bk", "G", "St", "LS", "RS", "LB", "RB", "\u2191", "\u2193", "\u2190", "\u2192",
    "M", "P1", "P2", "P3", "P4", "T",
};

// -32768..32767 as 0..length.
int Along(int value, int length)
{
    // Maps -32768 to 0 and 32767 to length. With length 43, a value of 0 gives 32768 * 43 / 65535
    // = 21, the middle pixel.
    return (value + 32768) * length / 65535;
}

// Draws the box with a cross through its centre and a dot at the stick's place. Screen y grows
// downward, so a negative y value puts the dot above the centre. Using width - 1 keeps a full push
// on the box's last pixel.
void PaintStick(QPainter& painter, const QRect& box, int x, int y)
{
    painter.setPen(QPalette().color(QPalette::Mid));
    painter.setBrush(QPalette().color(QPalette::Base));
    painter.drawRect(box);
    painter.drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());
    painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkColor);
    const QPoint mark(box.left() + Along(x, box.width() - 1), box.top() + Along(y, box.height() - 1));
    painter.drawEllipse(mark, 4, 4);
}

// A bar filled from its left end (a trigger) or from its middle (an axis).
void PaintBar(QPainter& painter, const QRect& bar, int value, bool fromMiddle)
{
    painter.setPen(QPalette().color(QPalette::Mid));
    painter.setBrush(QPalette().color(QPalette::Base));
    painter.drawRect(bar);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMarkColor);
    const int inner = bar.width() - 1;
    // From the middle, the fill runs to the value's point on whichever side it lies. With a
    // 72-wide bar, inner is 71 and the middle is 35 pixels in, so -32768 fills from the left end
    // to the middle.
    if (fromMiddle) {
        const int middle = bar.left() + inner / 2;
        const int end = bar.left() + Along(value, inner);
        painter.drawRect(QRect(QPoint(std::min(middle, end), bar.top() + 1), QPoint(std::max(middle, end), bar.bottom())));
    } else {
        // A trigger fills in proportion to its value clamped to 0..kAxisMax, so a negative reading
        // fills nothing.
        const int length = std::clamp(value, 0, kAxisMax) * inner / kAxisMax;
        if (length > 0)
            painter.drawRect(QRect(bar.left() + 1, bar.top() + 1, length, bar.height() - 1));
    }
}

void PaintLamp(QPainter& painter, const QRect& lamp, const QString& label, bool held)
{
    painter.setPen(QPalette().color(QPalette::Mid));
    painter.setBrush(held ? kHeldColor : QPalette().color(QPalette::Button));
    painter.drawRect(lamp);
    painter.setPen(QPalette().color(QPalette::ButtonText));
    painter.drawText(lamp, Qt::AlignCenter, label);
}

// A missing entry reads as T{}, which is zero, so a snapshot with fewer axes or buttons than the
// layout draws them at rest.
template <typename T>
T ValueAt(const std::vector<T>& values, size_t index)
{
    return index < values.size() ? values[index] : T{};
}

} // namespace

TGamepadView::TGamepadView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills its whole rect itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGamepadView::SetState(const TGamepadSnapshot& state)
{
    // Skips the repaint when the same snapshot is already shown. A message on display forces the
    // repaint, because the view must switch from text to the snapshot.
    if (Shown && *Shown == state && MessageText.isEmpty())
        return;
    Shown = state;
    MessageText.clear();
    update();
}

void TGamepadView::SetMessage(const QString& message)
{
    // Shown and MessageText exclude each other: each setter clears the other, and paintEvent shows
    // the text only when Shown is empty.
    if (!Shown && MessageText == message)
        return;
    Shown.reset();
    MessageText = message;
    update();
}

void TGamepadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // Adjusted by -1 so the one-pixel border's right and bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!Shown) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, MessageText);
        return;
    }
    if (Shown->Kind == TGamepadKind::Controller)
        PaintController(painter);
    else
        PaintJoystick(painter);
}

void TGamepadView::PaintController(QPainter& painter) const
{
    const std::vector<int16_t>& axes = Shown->Axes;
    const int top = 4;
    PaintStick(painter, QRect(4, top, kStickBox, kStickBox), ValueAt(axes, caLeftX), ValueAt(axes, caLeftY));
    PaintStick(painter, QRect(52, top, kStickBox, kStickBox), ValueAt(axes, caRightX), ValueAt(axes, caRightY));
    PaintBar(painter, QRect(4, top + kStickBox + 6, kStickBox, 8), ValueAt(axes, caLeftTrigger), false);
    PaintBar(painter, QRect(52, top + kStickBox + 6, kStickBox, 8), ValueAt(axes, caRightTrigger), false);

    // The buttons in rows right of the sticks.
    const int left = 104;
    // Lamps per row come from the width right of the sticks. At 320 wide, (320 - 104 - 4) / 19 =
    // 11, so 21 buttons take two rows.
    const int perRow = std::max(1, (width() - left - 4) / (kLamp + 2));
    for (int i = 0; i < kControllerButtonCount; ++i) {
        const QRect lamp(left + (i % perRow) * (kLamp + 2), top + (i / perRow) * (kLamp + 2), kLamp, kLamp);
        PaintLamp(painter, lamp, QString::fromUtf8(kButtonLabels[i]), ValueAt(Shown->Buttons, static_cast<size_t>(i)) != 0);
    }
}

void TGamepadView::PaintJoystick(QPainter& painter) const
{
    // Axes as bars down the left, as many as fit.
    const int barHeight = 7;
    // At the tab's height of 74, (74 - 6) / 9 = 7 bars fit; axes beyond those are not drawn.
    const int barsFit = std::max(1, (height() - 6) / (barHeight + 2));
    const int axes = std::min(static_cast<int>(Shown->Axes.size()), barsFit);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < axes; ++i) {
        const int y = 4 + i * (barHeight + 2);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(4, y - 2, 12, barHeight + 4), Qt::AlignCenter, QString::number(i));
        PaintBar(painter, QRect(18, y, 72, barHeight), Shown->Axes[static_cast<size_t>(i)], true);
    }

    // Hats as small crosses, then the buttons numbered from 1.
    int left = 98;
    // At most two hats are drawn, each a cross of four arm lamps, placed 28 pixels apart. An arm
    // lights when its bit is set in the hat's value.
    for (size_t h = 0; h < Shown->Hats.size() && h < 2; ++h) {
        const int held = Shown->Hats[h];
        const int x = left + 12;
        const int y = 16;
        const std::pair<int, QRect> arms[] = {{hatUp, QRect(x - 4, y - 12, 8, 8)},
                                              {hatDown, QRect(x - 4, y + 4, 8, 8)},
                                              {hatLeft, QRect(x - 12, y - 4, 8, 8)},
                                              {hatRight, QRect(x + 4, y - 4, 8, 8)}};
        for (const auto& [direction, arm] : arms)
            PaintLamp(painter, arm, QString(), (held & direction) != 0);
        left += 28;
    }
    // The buttons fill what space is left, in a grid. With two hats, left is 154, which gives 8
    // per row and 3 rows at the tab's 320 by 74, so at most 24 buttons show.
    const int perRow = std::max(1, (width() - left - 4) / (kLamp + 2));
    const int rows = std::max(1, (height() - 6) / (kLamp + 2));
    const int buttons = std::min(static_cast<int>(Shown->Buttons.size()), perRow * rows);
    for (int i = 0; i < buttons; ++i) {
        const QRect lamp(left + (i % perRow) * (kLamp + 2), 4 + (i / perRow) * (kLamp + 2), kLamp, kLamp);
        PaintLamp(painter, lamp, QString::number(i + 1), Shown->Buttons[static_cast<size_t>(i)] != 0);
    }
}
