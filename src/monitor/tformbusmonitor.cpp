// The bus monitor's window: the rows it takes from the send and receive
// paths, the filters, pause and clear of its table, and its place.

#include "monitor/tformbusmonitor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace {

// The size a window gets before any saved geometry or screen placement; `PlaceOnScreen` can shrink
// it.
constexpr QSize kDefaultSize(860, 540);
constexpr QSize kMinimumSize(560, 300);

// `FilterChange` compares the status label with this exact text to know whether it may clear it.
const char* const kIDFilterMessage = "The ID filter takes a device ID from 0 to 255; it shows every device meanwhile.";

// True when the rectangle overlaps any screen, even by part of its area.
bool AnyScreenShows(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

} // namespace

TFormBusMonitor::TFormBusMonitor(TBusMonitorStation station, std::shared_ptr<TDesktop> desktop, QWidget* owner)
    : QWidget(owner, Qt::Window), Station(std::move(station)), DesktopServices(std::move(desktop))
{
    setObjectName(QStringLiteral("FormBusMonitor"));
    setWindowTitle(QStringLiteral("Bus monitor"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    // Parented to the window, so Qt deletes the model with it; it must exist before `BindHandlers`
    // connects to it.
    Rows = new TBusRowModel(kRowLimit, this);
    CreateControls();
    BindHandlers();
    ShowRowCount();
}

void TFormBusMonitor::BindHandlers()
{
    connect(EditFilterID, &QLineEdit::textChanged, this, &TFormBusMonitor::FilterChange);
    connect(ComboBoxFilterDirection, &QComboBox::currentIndexChanged, this, &TFormBusMonitor::FilterChange);
    connect(ComboBoxFilterCommand, &QComboBox::currentTextChanged, this, &TFormBusMonitor::FilterChange);
    connect(CheckBoxPause, &QCheckBox::toggled, this, &TFormBusMonitor::CheckBoxPauseClick);
    connect(ButtonClear, &QPushButton::clicked, this, &TFormBusMonitor::ButtonClearClick);
    connect(ButtonExport, &QPushButton::clicked, this, &TFormBusMonitor::ButtonExportClick);
    connect(ButtonQueryPosition, &QPushButton::clicked, this, &TFormBusMonitor::ButtonQueryPositionClick);
    connect(CheckBoxQueryEverySecond, &QCheckBox::toggled, this, &TFormBusMonitor::CheckBoxQueryEverySecondClick);
    connect(TimerQueryPosition, &QTimer::timeout, this, &TFormBusMonitor::TimerQueryPositionTimer);
    connect(TimerPositionReply, &QTimer::timeout, this, &TFormBusMonitor::TimerPositionReplyTimer);
    connect(ButtonGotoPosition, &QPushButton::clicked, this, &TFormBusMonitor::ButtonGotoPositionClick);
    // A model reset, such as `Clear`, changes the counts without passing through
    // `ShowPendingRows`.
    connect(Rows, &QAbstractItemModel::modelReset, this, &TFormBusMonitor::ShowRowCount);
}

bool TFormBusMonitor::Recording() const
{
    // Nothing is recorded while the window is hidden; the send and receive paths still call in.
    return isVisible();
}

void TFormBusMonitor::BytesWritten(std::span<const uint8_t> bytes, bool written)
{
    if (!Recording() || bytes.empty())
        return;
    std::vector<TBusRow> rows;
    // One write can become several rows, so they are gathered first and each one passes through
    // `Take`.
    AppendWriteRows(QDateTime::currentMSecsSinceEpoch(), bytes, written, rows);
    for (TBusRow& row : rows)
        Take(std::move(row));
}

void TFormBusMonitor::PieceReceived(const TReceivedPiece& piece)
{
    if (!Recording() || piece.Bytes.empty())
        return;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Bytes that formed no frame become a chunk row and are never matched as a position reply.
    if (piece.Kind != TReceivedPiece::TKind::Frame) {
        Take(ChunkRow(now, TBusDirection::Received, piece.Bytes));
        return;
    }
    TFrameDescription description;
    // `FrameRow` fills `description` with the decoded frame, which the reply matching then reads.
    TBusRow row = FrameRow(now, TBusDirection::Received, piece.Bytes, description);
    // Replies are matched even while the table is paused.
    TakePositionReply(description);
    Take(std::move(row));
}

void TFormBusMonitor::Take(TBusRow&& row)
{
    // A tick that brings more than the table keeps would only have its
    // oldest rows dropped again.
    if (PendingRows.size() >= 2 * kRowLimit)
        PendingRows.erase(PendingRows.begin(), PendingRows.begin() + static_cast<std::ptrdiff_t>(kRowLimit));
    PendingRows.push_back(std::move(row));
    // Only one queued `ShowPendingRows` is outstanding at a time, however many rows arrive before
    // it runs.
    if (PendingPosted)
        return;
    PendingPosted = true;
    QMetaObject::invokeMethod(this, &TFormBusMonitor::ShowPendingRows, Qt::QueuedConnection);
}

void TFormBusMonitor::ShowPendingRows()
{
    // The flag is cleared first, so a row taken after this point posts a fresh call.
    PendingPosted = false;
    if (PendingRows.empty())
        return;
    // The table follows the newest rows unless the operator scrolled away to read.
    const QScrollBar* bar = TableViewRows->verticalScrollBar();
    // This is read before `Append`, which moves the scroll bar's maximum.
    const bool following = bar->value() == bar->maximum();
    Rows->Append(std::move(PendingRows));
    // Clearing the moved-from vector leaves it in a known empty state for the next `Take`.
    PendingRows.clear();
    if (following && !Rows->Paused())
        TableViewRows->scrollToBottom();
    ShowRowCount();
}

void TFormBusMonitor::ShowRowCount()
{
    const auto shown = static_cast<qulonglong>(Rows->rowCount());
    const auto stored = static_cast<qulonglong>(Rows->StoredRows());
    const auto held = static_cast<qulonglong>(Rows->HeldRows());
    const auto rows = [](qulonglong count) { return count == 1 ? QStringLiteral("row") : QStringLiteral("rows"); };
    // With a filter active the count reads "3 of 10 rows", the noun following the stored count.
    QString text = Rows->Filter().ShowsAll() ? QStringLiteral("%1 %2").arg(shown).arg(rows(shown))
                                             : QStringLiteral("%1 of %2 %3").arg(shown).arg(stored).arg(rows(stored));
    // Once the model has reached its row limit, the note tells the operator that older rows are
    // being dropped.
    if (stored == Rows->RowLimit())
        text += QStringLiteral(" (the newest %1 are kept)").arg(static_cast<qulonglong>(Rows->RowLimit()));
    if (Rows->Paused())
        text += QStringLiteral("; paused, %1 new %2 held").arg(held).arg(rows(held));
    LabelRows->setText(text);
}

void TFormBusMonitor::ShowStatus(const QString& text)
{
    LabelStatus->setText(text);
}

void TFormBusMonitor::FilterChange()
{
    TBusFilter filter;
    // An ID that does not parse clears the device filter rather than keeping the previous one.
    if (!ParseIDFilter(EditFilterID->text().toStdString(), filter.DeviceID)) {
        filter.DeviceID.reset();
        ShowStatus(QString::fromLatin1(kIDFilterMessage));
    } else if (LabelStatus->text() == QLatin1String(kIDFilterMessage)) {
        ShowStatus(QString());
    }
    const int direction = ComboBoxFilterDirection->currentIndex();
    // Index 1 means sent, 2 means received, and any other index means both.
    filter.Direction = direction == 1   ? TDirectionFilter::Sent
                       : direction == 2 ? TDirectionFilter::Received
                                        : TDirectionFilter::Both;
    filter.Command = ComboBoxFilterCommand->currentText().trimmed().toStdString();
    Rows->SetFilter(filter);
    TableViewRows->scrollToBottom();
}

void TFormBusMonitor::CheckBoxPauseClick()
{
    Rows->SetPaused(CheckBoxPause->isChecked());
    if (!Rows->Paused())
        TableViewRows->scrollToBottom();
    ShowRowCount();
}

void TFormBusMonitor::ButtonClearClick()
{
    // Pending rows go too, so a queued `ShowPendingRows` finds nothing to append after the clear.
    PendingRows.clear();
    Rows->Clear();
}

void TFormBusMonitor::Open()
{
    // The first opening without a saved geometry centres the window; later openings keep where it
    // is.
    if (!Placed)
        PlaceOnScreen();
    show();
    raise();
    activateWindow();
}

void TFormBusMonitor::PlaceOnScreen()
{
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen()
                                                                             : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect room = screen->availableGeometry();
        // The window is shrunk to the available area if needed, then centred: 860 by 540 on a 1280
        // by 720 area lands at 210, 90 from the area's corner.
        resize(size().boundedTo(room.size()));
        move(room.center() - QPoint(width() / 2, height() / 2));
    }
    Placed = true;
}

TBusMonitorSettings TFormBusMonitor::Settings() const
{
    TBusMonitorSettings settings;
    // The geometry is saved only after a placement, so an unplaced window keeps none.
    if (Placed)
        settings.Geometry = QRect(x(), y(), width(), height());
    settings.Open = isVisible();
    settings.FilterID = EditFilterID->text();
    settings.FilterDirection = ComboBoxFilterDirection->currentIndex();
    settings.FilterCommand = ComboBoxFilterCommand->currentText();
    return settings;
}

void TFormBusMonitor::ApplySettings(const TBusMonitorSettings& settings)
{
    if (settings.Geometry) {
        // The saved size never goes below the minimum the window allows.
        resize(settings.Geometry->size().expandedTo(minimumSize()));
        // A place no screen shows any more would leave the window out of reach.
        if (AnyScreenShows(QRect(settings.Geometry->topLeft(), size()))) {
            move(settings.Geometry->topLeft());
            Placed = true;
        } else {
            PlaceOnScreen();
        }
    }
    EditFilterID->setText(settings.FilterID);
    const int direction = settings.FilterDirection;
    ComboBoxFilterDirection->setCurrentIndex(direction >= 0 && direction < ComboBoxFilterDirection->count() ? direction
                                                                                                             : 0);
    ComboBoxFilterCommand->setCurrentText(settings.FilterCommand);
    // This applies the filter even when none of the setters above changed a value and so emitted
    // no signal.
    FilterChange();
    if (settings.Open)
        Open();
}

void TFormBusMonitor::closeEvent(QCloseEvent* event)
{
    // Nothing goes on the line from a window that is not there.
    CheckBoxQueryEverySecond->setChecked(false);
    TimerPositionReply->stop();
    // Ending the round keeps replies that arrive after closing from being taken.
    Round.End();
    QWidget::closeEvent(event);
}
