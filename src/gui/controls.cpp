/*
 * Implements the small widgets. Panels paint their own colour, bevels and caption and pass on raw
 * mouse events. Buttons and a label signal presses the stock classes keep to themselves, and a
 * combo box and a page control add one signal each. The log memo keeps one document block per
 * line: HoldsLines tells an empty log from one holding a single empty line, and each addition
 * trims to Limit by removing the oldest lines in one edit.
 */
#include "gui/controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

QColor ButtonFaceColor()
{
    return QApplication::palette().color(QPalette::Button);
}

namespace {

// Draws a one-pixel frame: top and left light and the other sides dark when raised, the reverse
// when lowered. It then shrinks rect by one pixel on every side, so the inner bevel lands inside
// the outer one and the caption is centred in what remains.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut bevel, const QPalette& palette)
{
    if (bevel == bvNone)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = bevel == bvRaised ? light : dark;
    const QColor bottomRight = bevel == bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(bottomRight);
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    rect.adjust(1, 1, -1, -1);
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent), PanelColor(ButtonFaceColor()) {}

void TPanel::SetColor(const QColor& color)
{
    // Each setter repaints only when the value really changes.
    if (color == PanelColor)
        return;
    PanelColor = color;
    update();
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    if (bevel == Outer)
        return;
    Outer = bevel;
    update();
}

void TPanel::SetBevelInner(TBevelCut bevel)
{
    if (bevel == Inner)
        return;
    Inner = bevel;
    update();
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == CaptionText)
        return;
    CaptionText = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, PanelColor);
    DrawBevel(painter, rect, Outer, palette());
    DrawBevel(painter, rect, Inner, palette());
    if (!CaptionText.isEmpty()) {
        painter.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                                   : palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect, Qt::AlignCenter, CaptionText);
    }
}

void TPanel::mousePressEvent(QMouseEvent* event)
{
    // Positions are relative to the panel and rounded to whole pixels.
    emit MouseDown(event->button(), event->position().toPoint());
}

void TPanel::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->position().toPoint());
}

void TPanel::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button(), event->position().toPoint());
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    // With NoFocus, clicking the button leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
}

void TSpeedButton::mousePressEvent(QMouseEvent* event)
{
    // The press is signalled before the base handler runs, so every mouse button is reported
    // before any click handling.
    emit MouseDown(event->button());
    QToolButton::mousePressEvent(event);
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button());
    QToolButton::mouseReleaseEvent(event);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

void TButton::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button());
    QPushButton::mousePressEvent(event);
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

QColor TCheckBox::Color() const
{
    return autoFillBackground() ? palette().color(QPalette::Window) : ButtonFaceColor();
}

void TCheckBox::SetColor(const QColor& color)
{
    // In its normal colour the box lets its parent show through, as it
    // would on a button-face page; only another colour is painted.
    const bool normal = color == ButtonFaceColor();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    // autoFillBackground also records that a colour other than the normal one is set, and Color
    // reads it back from there.
    setAutoFillBackground(!normal);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press on the label and a left release inside its rectangle, so dragging
    // out before releasing cancels it. Click is emitted only after the base handler has finished.
    const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit Click();
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {}

void TComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->setUsesScrollButtons(false);
    tabBar()->setElideMode(Qt::ElideNone);
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        // SettingFromCode is true only while SetActivePageIndex calls setCurrentIndex, so only the
        // operator's switches emit Change.
        if (!SettingFromCode)
            emit Change();
    });
}

void TPageControl::SetActivePage(QWidget* page)
{
    SetActivePageIndex(indexOf(page));
}

void TPageControl::SetActivePageIndex(int index)
{
    SettingFromCode = true;
    setCurrentIndex(index);
    SettingFromCode = false;
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The painter exists only for this paint event, so handlers must draw during the emission.
    emit Paint(this, painter);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
}

void TMemo::Add(const QString& line)
{
    // Makes room for the new line first: with Limit 3 and 3 lines, 1 line goes, and after the
    // append the log holds 3 again.
    if (Limit > 0)
        DropOldest(Count() + 1 - Limit);
    AppendText(line);
}

void TMemo::AddLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (Limit > 0 && lines.size() >= Limit) {
        // Lines the limit would drop at once are not worth laying out.
        QScrollBar* scroll = verticalScrollBar();
        const bool atBottom = scroll->value() == scroll->maximum();
        SetLines(lines.mid(lines.size() - Limit));
        if (atBottom)
            scroll->setValue(scroll->maximum());
        return;
    }
    if (Limit > 0)
        DropOldest(Count() + static_cast<int>(lines.size()) - Limit);
    AppendText(lines.join(QLatin1Char('\n')));
}

void TMemo::AppendText(const QString& text)
{
    QScrollBar* scroll = verticalScrollBar();
    // This is checked before inserting: a view at the newest line follows the new text, while one
    // the operator scrolled back stays where it is.
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One insertion is one edit of the document, however many lines it
    // brings; the first line of an empty log fills its one empty block.
    cursor.insertText(HoldsLines ? QLatin1Char('\n') + text : text);
    HoldsLines = true;
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

int TMemo::Count() const
{
    // Without HoldsLines, the lone empty block of an empty document would count as a line.
    return HoldsLines ? document()->blockCount() : 0;
}

QString TMemo::Line(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return document()->findBlockByNumber(index).text();
}

QStringList TMemo::Lines() const
{
    QStringList lines;
    lines.reserve(Count());
    for (QTextBlock block = document()->firstBlock(); HoldsLines && block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

void TMemo::SetLines(const QStringList& lines)
{
    // Only the newest Limit lines are kept. HoldsLines is set even for a single empty line, so
    // Count then reports 1.
    const qsizetype skipped = Limit > 0 && lines.size() > Limit ? lines.size() - Limit : 0;
    setPlainText(lines.mid(skipped).join(QLatin1Char('\n')));
    HoldsLines = !lines.isEmpty();
}

void TMemo::DropOldest(int count)
{
    if (count <= 0)
        return;
    // Dropping as many lines as there are, or more, clears the log and resets HoldsLines.
    if (count >= Count()) {
        SetLines({});
        return;
    }
    // Selected by position: a cursor stepping block by block lays out every
    // block it passes, which made dropping thousands of lines cost more
    // than adding them.
    QTextCursor cursor(document());
    // The selection runs from the start to the first block that stays, so the dropped lines'
    // breaks go with them: count 2 removes blocks 0 and 1.
    cursor.setPosition(document()->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TMemo::SetLineLimit(int limit)
{
    // A negative limit becomes 0, meaning no limit, and a lowered limit trims the log at once.
    Limit = std::max(limit, 0);
    if (Limit > 0)
        DropOldest(Count() - Limit);
}

void TMemo::ScrollToNewest()
{
    QScrollBar* scroll = verticalScrollBar();
    scroll->setValue(scroll->maximum());
}
