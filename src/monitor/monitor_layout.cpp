// The bus monitor's controls: the filter row, the table, the row count,
// the position box and the status line, laid out to follow the window's size.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <iterator>
#include <utility>

#include "monitor/tformbusmonitor.h"

namespace {

// Offered in the command filter's list; any other text may be typed.
const char* const kCommandFilters[] = {
    "", "stop", "left", "right", "up", "down", "zoom", "focus", "iris",
    "preset", "go to preset", "set preset", "clear preset", "auxiliary", "pattern",
    "position", "query", "reply", "stray bytes", "not written",
};

// Listed in the order of TDirectionFilter's values: Both, Sent, Received.
const char* const kDirectionFilters[] = {"Both", ">> sent", "<< received"};

// Each helper creates its widget as a child of parent, gives it the object name and appends it to
// the given row; the parent owns the widget.
QLabel* AddLabel(QWidget* parent, QBoxLayout* row, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    row->addWidget(label);
    return label;
}

// T must be a QWidget type whose constructor takes the parent widget.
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

QFont TableFont(const QFont& base)
{
    // Times and bytes line up in a fixed-pitch face.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::Monospace);
    // A font sized in points reports a pixel size of -1, so the table then falls back to 11
    // pixels.
    font.setPixelSize(base.pixelSize() > 0 ? base.pixelSize() : 11);
    return font;
}

} // namespace

void TFormBusMonitor::CreateControls()
{
    // A layout made with the form as its parent becomes the form's own layout; each part below is
    // added to it in turn, top to bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    CreateFilterRow(column);

    TableViewRows = new QTableView(this);
    TableViewRows->setObjectName(QStringLiteral("TableViewRows"));
    TableViewRows->setModel(Rows);
    TableViewRows->setFont(TableFont(font()));
    TableViewRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells cannot be edited, a click selects the whole row, and text never wraps, so every row
    // stays one line high.
    TableViewRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableViewRows->setWordWrap(false);
    TableViewRows->setCornerButtonEnabled(false);
    // Rows of one fixed height: the view never measures tens of thousands of rows.
    QHeaderView* rowHeader = TableViewRows->verticalHeader();
    rowHeader->hide();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 4 pixels: a font height of 13 gives rows of 17
    // pixels.
    rowHeader->setDefaultSectionSize(QFontMetrics(TableViewRows->font()).height() + 4);
    QHeaderView* columnHeader = TableViewRows->horizontalHeader();
    // The Bytes column gets no sample width; as the last section it stretches to fill the rest of
    // the view.
    columnHeader->setStretchLastSection(true);
    columnHeader->setHighlightSections(false);
    const QFontMetrics metrics(TableViewRows->font());
    const int pad = 14;
    // Each listed column is sized to its sample text plus pad, where the sample is the widest text
    // expected in that column, such as "255" for a device ID.
    const std::pair<int, const char*> widths[] = {
        {TBusRowModel::ColumnTime, "00:00:00.000"},  {TBusRowModel::ColumnDirection, "<<<"},
        {TBusRowModel::ColumnProtocol, "Pelco-D"},   {TBusRowModel::ColumnID, "255"},
        {TBusRowModel::ColumnCommand, "set pan position 123.45 deg"},
        {TBusRowModel::ColumnChecksum, "bad checksum (00, expected 00)"},
    };
    for (const auto& [section, sample] : widths)
        columnHeader->resizeSection(section, metrics.horizontalAdvance(QString::fromLatin1(sample)) + pad);
    // A stretch factor of 1 gives the table all the height the other rows leave.
    column->addWidget(TableViewRows, 1);

    LabelRows = new QLabel(this);
    LabelRows->setObjectName(QStringLiteral("LabelRows"));
    column->addWidget(LabelRows);

    CreatePositionGroup(column);

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    // The status text can be selected with the mouse, so a file name or an error can be copied.
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(LabelStatus);

    // Both timers are only created and configured here; neither is started.
    TimerQueryPosition = new QTimer(this);
    TimerQueryPosition->setObjectName(QStringLiteral("TimerQueryPosition"));
    TimerQueryPosition->setInterval(kQueryIntervalMs);
    TimerPositionReply = new QTimer(this);
    TimerPositionReply->setObjectName(QStringLiteral("TimerPositionReply"));
    TimerPositionReply->setInterval(kReplyTimeoutMs);
    // Single-shot: each start gives one timeout after kReplyTimeoutMs.
    TimerPositionReply->setSingleShot(true);
}

void TFormBusMonitor::CreateFilterRow(QBoxLayout* column)
{
    // The row layout has no parent until addLayout makes the column its parent.
    auto* row = new QHBoxLayout;
    column->addLayout(row);

    LabelFilterID = AddLabel(this, row, "LabelFilterID", QStringLiteral("ID:"));
    EditFilterID = AddControl<QLineEdit>(this, row, "EditFilterID");
    // Five characters at most; the fixed width is that of seven zeros, a little wider than the
    // longest entry.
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
    // Editable, so any text can be typed; NoInsert keeps typed text out of the list.
    ComboBoxFilterCommand->setEditable(true);
    ComboBoxFilterCommand->setInsertPolicy(QComboBox::NoInsert);
    // Every offered filter shows at once, without scrolling.
    ComboBoxFilterCommand->setMaxVisibleItems(std::size(kCommandFilters));
    for (const char* item : kCommandFilters)
        ComboBoxFilterCommand->addItem(QString::fromLatin1(item));
    ComboBoxFilterCommand->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("set pan position ")));
    ComboBoxFilterCommand->setToolTip(QStringLiteral("Show only rows whose command contains this text (empty: all)"));
    LabelFilterCommand->setBuddy(ComboBoxFilterCommand);

    // The stretch pushes Pause, Clear and Export to the right end of the row.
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
    // The group's own layout holds two rows: the query row and the go-to row.
    auto* rows = new QVBoxLayout(GroupBoxPosition);

    auto* query = new QHBoxLayout;
    rows->addLayout(query);
    // The position controls are children of the group box, not of the form.
    QWidget* box = GroupBoxPosition;
    ButtonQueryPosition = AddButton(box, query, "ButtonQueryPosition", QStringLiteral("Query position"));
    ButtonQueryPosition->setToolTip(QStringLiteral("Ask the device in ID for its pan, tilt and zoom positions"));
    CheckBoxQueryEverySecond = AddControl<QCheckBox>(box, query, "CheckBoxQueryEverySecond");
    CheckBoxQueryEverySecond->setText(QStringLiteral("Every second"));
    query->addSpacing(16);
    LabelPositionDevice = AddLabel(box, query, "LabelPositionDevice", QStringLiteral("Device: -"));
    query->addSpacing(16);
    // Adds a caption and a value label to the query row. The value starts as "-", can be selected
    // and is at least as wide as the widest sample, so the row does not shift as values change.
    const auto addValue = [&](QLabel*& label, QLabel*& value, const char* labelName, const char* valueName,
                              const char* caption, const char* widest) {
        label = AddLabel(box, query, labelName, QString::fromLatin1(caption));
        value = AddLabel(box, query, valueName, QStringLiteral("-"));
        // The sample may hold a degree sign, so it is read as UTF-8.
        value->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(widest)));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        query->addSpacing(12);
    };
    // Pan and tilt use the same widest sample.
    addValue(LabelPan, LabelPanValue, "LabelPan", "LabelPanValue", "Pan:", "655.35\u00B0 (out of range)");
    addValue(LabelTilt, LabelTiltValue, "LabelTilt", "LabelTiltValue", "Tilt:", "655.35\u00B0 (out of range)");
    addValue(LabelZoom, LabelZoomValue, "LabelZoom", "LabelZoomValue", "Zoom:", "100.0 %");
    query->addStretch(1);

    auto* go = new QHBoxLayout;
    rows->addLayout(go);
    // All three go-to edits share one fixed width, that of ten zeros.
    const int editWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000000000"));
    const auto addEdit = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName,
                             const char* caption, const char* hint) {
        label = AddLabel(box, go, labelName, QString::fromUtf8(caption));
        edit = AddControl<QLineEdit>(box, go, editName);
        edit->setFixedWidth(editWidth);
        // Eight characters at most, enough for a value such as 359.99 with room to spare.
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
