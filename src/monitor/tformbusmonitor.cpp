// The bus monitor's window: its controls, the rows it takes from the send
// and receive paths, and the filters, pause and clear of its table.

#include "monitor/tformbusmonitor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr QSize kDefaultSize(860, 540);
constexpr QSize kMinimumSize(560, 300);

// Offered in the command filter's list; any other text may be typed.
const char* const kCommandFilters[] = {
    "",           "stop",      "left",          "right",        "up",          "down",     "zoom",
    "focus",      "iris",      "preset",        "go to preset", "set preset",  "clear preset",
    "auxiliary",  "pattern",   "position",      "query",        "reply",       "stray bytes",
    "not written",
};

const char* const kDirectionFilters[] = {"Both", ">> sent", "<< received"};

const char* const kIDFilterMessage = "The ID filter takes a device ID from 0 to 255; it shows every device meanwhile.";

QLabel* AddLabel(QWidget* parent, QBoxLayout* row, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    row->addWidget(label);
    return label;
}

template <typename T>
T* AddControl(QWidget* parent, QBoxLayout* row, const char* name)
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    row->addWidget(control);
    return control;
}

QPushButton* AddButton(QWidget* parent, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* button = AddControl<QPushButton>(parent, row, name);
    button->setText(caption);
    return button;
}

bool AnyScreenShows(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

QFont TableFont(const QFont& base)
{
    // Times and bytes line up in a fixed-pitch face.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(base.pixelSize() > 0 ? base.pixelSize() : 11);
    return font;
}

} // namespace

TFormBusMonitor::TFormBusMonitor(TBusMonitorStation station, std::shared_ptr<TDesktop> desktop, QWidget* owner)
    : QWidget(owner, Qt::Window), Station(std::move(station)), DesktopServices(std::move(desktop))
{
    setObjectName(QStringLiteral("FormBusMonitor"));
    setWindowTitle(QStringLiteral("Bus monitor"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    Rows = new TBusRowModel(kRowLimit, this);
    CreateControls();
    BindHandlers();
    ShowRowCount();
}

void TFormBusMonitor::CreateControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    CreateFilterRow(column);

    TableViewRows = new QTableView(this);
    TableViewRows->setObjectName(QStringLiteral("TableViewRows"));
    TableViewRows->setModel(Rows);
    TableViewRows->setFont(TableFont(font()));
    TableViewRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableViewRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableViewRows->setWordWrap(false);
    TableViewRows->setCornerButtonEnabled(false);
    // Rows of one fixed height: the view never measures tens of thousands of rows.
    QHeaderView* rowHeader = TableViewRows->verticalHeader();
    rowHeader->hide();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowHeader->setDefaultSectionSize(QFontMetrics(TableViewRows->font()).height() + 4);
    QHeaderView* columnHeader = TableViewRows->horizontalHeader();
    columnHeader->setStretchLastSection(true);
    columnHeader->setHighlightSections(false);
    const QFontMetrics metrics(TableViewRows->font());
    const int pad = 14;
    const std::pair<int, const char*> widths[] = {
        {TBusRowModel::ColumnTime, "00:00:00.000"},  {TBusRowModel::ColumnDirection, "<<<"},
        {TBusRowModel::ColumnProtocol, "Pelco-D"},   {TBusRowModel::ColumnID, "255"},
        {TBusRowModel::ColumnCommand, "set pan position 123.45 deg"},
        {TBusRowModel::ColumnChecksum, "bad checksum (00, expected 00)"},
    };
    for (const auto& [section, sample] : widths)
        columnHeader->resizeSection(section, metrics.horizontalAdvance(QString::fromLatin1(sample)) + pad);
    column->addWidget(TableViewRows, 1);

    LabelRows = new QLabel(this);
    LabelRows->setObjectName(QStringLiteral("LabelRows"));
    column->addWidget(LabelRows);

    CreatePositionGroup(column);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(LabelStatus);

    TimerQueryPosition = new QTimer(this);
    TimerQueryPosition->setObjectName(QStringLiteral("TimerQueryPosition"));
    TimerQueryPosition->setInterval(kQueryIntervalMs);
    TimerPositionReply = new QTimer(this);
    TimerPositionReply->setObjectName(QStringLiteral("TimerPositionReply"));
    TimerPositionReply->setInterval(kReplyTimeoutMs);
    TimerPositionReply->setSingleShot(true);
}

void TFormBusMonitor::CreateFilterRow(QBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    column->addLayout(row);

    LabelFilterID = AddLabel(this, row, "LabelFilterID", QStringLiteral("ID:"));
    EditFilterID = AddControl<QLineEdit>(this, row, "EditFilterID");
    EditFilterID->setMaxLength(5);
    EditFilterID->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000")));
    EditFilterID->setToolTip(QStringLiteral("Show only frames for this device ID (empty: all devices)"));
    LabelFilterID->setBuddy(EditFilterID);

    LabelFilterDirection = AddLabel(this, row, "LabelFilterDirection", QStringLiteral("Direction:"));
    ComboBoxFilterDirection = AddControl<QComboBox>(this, row, "ComboBoxFilterDirection");
    for (const char* item : kDirectionFilters)
        ComboBoxFilterDirection->addItem(QString::fromLatin1(item));
    LabelFilterDirection->setBuddy(ComboBoxFilterDirection);

    LabelFilterCommand = AddLabel(this, row, "LabelFilterCommand", QStringLiteral("Command:"));
    ComboBoxFilterCommand = AddControl<QComboBox>(this, row, "ComboBoxFilterCommand");
    ComboBoxFilterCommand->setEditable(true);
    ComboBoxFilterCommand->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxFilterCommand->setMaxVisibleItems(std::size(kCommandFilters));
    for (const char* item : kCommandFilters)
        ComboBoxFilterCommand->addItem(QString::fromLatin1(item));
    ComboBoxFilterCommand->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("set pan position ")));
    ComboBoxFilterCommand->setToolTip(QStringLiteral("Show only rows whose command contains this text (empty: all)"));
    LabelFilterCommand->setBuddy(ComboBoxFilterCommand);

    row->addStretch(1);
    CheckBoxPause = AddControl<QCheckBox>(this, row, "CheckBoxPause");
    CheckBoxPause->setText(QStringLiteral("Pause"));
    CheckBoxPause->setToolTip(QStringLiteral("Hold the table still; what comes meanwhile joins it afterwards"));
    ButtonClear = AddButton(this, row, "ButtonClear", QStringLiteral("Clear"));
    ButtonExport = AddButton(this, row, "ButtonExport", QStringLiteral("Export CSV..."));
    ButtonExport->setToolTip(QStringLiteral("Save the rows shown as a CSV file"));
}

void TFormBusMonitor::CreatePositionGroup(QBoxLayout* column)
{
    GroupBoxPosition = new QGroupBox(QStringLiteral("Position"), this);
    GroupBoxPosition->setObjectName(QStringLiteral("GroupBoxPosition"));
    column->addWidget(GroupBoxPosition);
    auto* rows = new QVBoxLayout(GroupBoxPosition);

    auto* query = new QHBoxLayout;
    rows->addLayout(query);
    QWidget* box = GroupBoxPosition;
    ButtonQueryPosition = AddButton(box, query, "ButtonQueryPosition", QStringLiteral("Query position"));
    ButtonQueryPosition->setToolTip(QStringLiteral("Ask the device in ID for its pan, tilt and zoom positions"));
    CheckBoxQueryEverySecond = AddControl<QCheckBox>(box, query, "CheckBoxQueryEverySecond");
    CheckBoxQueryEverySecond->setText(QStringLiteral("Every second"));
    query->addSpacing(16);
    LabelPositionDevice = AddLabel(box, query, "LabelPositionDevice", QStringLiteral("Device: -"));
    query->addSpacing(16);
    const auto addValue = [&](QLabel*& label, QLabel*& value, const char* labelName, const char* valueName,
                              const char* caption, const char* widest) {
        label = AddLabel(box, query, labelName, QString::fromLatin1(caption));
        value = AddLabel(box, query, valueName, QStringLiteral("-"));
        value->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(widest)));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        query->addSpacing(12);
    };
    addValue(LabelPan, LabelPanValue, "LabelPan", "LabelPanValue", "Pan:", "655.35\u00B0 (out of range)");
    addValue(LabelTilt, LabelTiltValue, "LabelTilt", "LabelTiltValue", "Tilt:", "655.35\u00B0 (out of range)");
    addValue(LabelZoom, LabelZoomValue, "LabelZoom", "LabelZoomValue", "Zoom:", "100.0 %");
    query->addStretch(1);

    auto* go = new QHBoxLayout;
    rows->addLayout(go);
    const int editWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000000"));
    const auto addEdit = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName,
                             const char* caption, const char* hint) {
        label = AddLabel(box, go, labelName, QString::fromUtf8(caption));
        edit = AddControl<QLineEdit>(box, go, editName);
        edit->setFixedWidth(editWidth);
        edit->setMaxLength(8);
        edit->setToolTip(QString::fromUtf8(hint));
        label->setBuddy(edit);
    };
    addEdit(LabelGotoPan, EditGotoPan, "LabelGotoPan", "EditGotoPan", "Pan (\u00B0):", "0 to 359.99 degrees");
    addEdit(LabelGotoTilt, EditGotoTilt, "LabelGotoTilt", "EditGotoTilt", "Tilt (\u00B0):",
            "Degrees below the horizon, 0 to 359.99: 0 is level, 90 straight down, 350 ten degrees up");
    addEdit(LabelGotoZoom, EditGotoZoom, "LabelGotoZoom", "EditGotoZoom", "Zoom (%):",
            "0 (wide) to 100 (tele) percent of the zoom travel");
    ButtonGotoPosition = AddButton(box, go, "ButtonGotoPosition", QStringLiteral("Go to position"));
    ButtonGotoPosition->setToolTip(QStringLiteral("Send set pan, set tilt and set zoom position to the device in ID"));
    go->addStretch(1);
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
    connect(Rows, &QAbstractItemModel::modelReset, this, &TFormBusMonitor::ShowRowCount);
}

bool TFormBusMonitor::Recording() const
{
    return isVisible();
}

void TFormBusMonitor::BytesWritten(std::span<const uint8_t> bytes, bool written)
{
    if (!Recording() || bytes.empty())
        return;
    std::vector<TBusRow> rows;
    AppendWriteRows(QDateTime::currentMSecsSinceEpoch(), bytes, written, rows);
    for (TBusRow& row : rows)
        Take(std::move(row));
}

void TFormBusMonitor::PieceReceived(const TReceivedPiece& piece)
{
    if (!Recording() || piece.Bytes.empty())
        return;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (piece.Kind != TReceivedPiece::TKind::Frame) {
        Take(ChunkRow(now, TBusDirection::Received, piece.Bytes));
        return;
    }
    TFrameDescription description;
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
    if (PendingPosted)
        return;
    PendingPosted = true;
    QMetaObject::invokeMethod(this, &TFormBusMonitor::ShowPendingRows, Qt::QueuedConnection);
}

void TFormBusMonitor::ShowPendingRows()
{
    PendingPosted = false;
    if (PendingRows.empty())
        return;
    // The table follows the newest rows unless the operator scrolled away to read.
    const QScrollBar* bar = TableViewRows->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    Rows->Append(std::move(PendingRows));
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
    QString text = Rows->Filter().ShowsAll() ? QStringLiteral("%1 %2").arg(shown).arg(rows(shown))
                                             : QStringLiteral("%1 of %2 %3").arg(shown).arg(stored).arg(rows(stored));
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
    if (!ParseIDFilter(EditFilterID->text().toStdString(), filter.DeviceID)) {
        filter.DeviceID.reset();
        ShowStatus(QString::fromLatin1(kIDFilterMessage));
    } else if (LabelStatus->text() == QLatin1String(kIDFilterMessage)) {
        ShowStatus(QString());
    }
    const int direction = ComboBoxFilterDirection->currentIndex();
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
    PendingRows.clear();
    Rows->Clear();
}

void TFormBusMonitor::Open()
{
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
        resize(size().boundedTo(room.size()));
        move(room.center() - QPoint(width() / 2, height() / 2));
    }
    Placed = true;
}

TBusMonitorSettings TFormBusMonitor::Settings() const
{
    TBusMonitorSettings settings;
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
    FilterChange();
    if (settings.Open)
        Open();
}

void TFormBusMonitor::closeEvent(QCloseEvent* event)
{
    // Nothing goes on the line from a window that is not there.
    CheckBoxQueryEverySecond->setChecked(false);
    TimerPositionReply->stop();
    Round.End();
    QWidget::closeEvent(event);
}
