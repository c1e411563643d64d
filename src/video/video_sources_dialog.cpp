// The sources dialog, and the window's button that opens it.

#include "video/video_sources_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "video/tformvideo.h"

namespace {

// The dialog edits a copy of the settings held in Result. The constructor fills one row per stored
// device plus one for the current ID; Add and Remove change rows. OK runs Read, which rebuilds
// Devices and LatencyMs from the table and accepts only when every row passes. A failing row puts
// its reason in LabelProblem and keeps the dialog open. ButtonSourcesClick applies Result only
// when the dialog is accepted. NumberText shows a set value with up to six significant digits and
// an unset one as an empty cell.
QString NumberText(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 6) : QString();
}

// An empty cell is "not set"; anything else must be a number in range.
bool ReadNumber(const QTableWidgetItem* item, double low, double high, std::optional<double>& value)
{
    // A cell with no item reads as empty, so it means not set.
    const QString text = item != nullptr ? item->text().trimmed() : QString();
    if (text.isEmpty()) {
        value.reset();
        return true;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Both bounds are inclusive. Text that is not a number, or is out of range, leaves `value` as
    // it was.
    if (!ok || number < low || number > high)
        return false;
    value = number;
    return true;
}

QString CellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text().trimmed() : QString();
}

} // namespace

// Result starts as a copy of settings, so Geometry and Open pass through Read untouched.
TVideoSourcesDialog::TVideoSourcesDialog(const TVideoSettings& settings, int deviceID, QWidget* parent)
    : QDialog(parent), Result(settings)
{
    setObjectName(QStringLiteral("VideoSourcesDialog"));
    setWindowTitle(QStringLiteral("Video sources"));
    resize(640, 300);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(
        QStringLiteral("rtsp://host:port/path, http://host/path (MJPEG), /dev/video0, or a file. "
                       "Lens: horizontal field of view at the wide end (degrees) and zoom ratio; empty for %1\u00B0 "
                       "and %2\u00D7.")
            .arg(TLens{}.WideHorizontalFov)
            .arg(TLens{}.ZoomRatio),
        this));
    TableSources = new QTableWidget(0, ColumnCount, this);
    TableSources->setObjectName(QStringLiteral("TableSources"));
    TableSources->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Source"),
                                             QStringLiteral("Wide FoV"), QStringLiteral("Zoom ratio")});
    TableSources->horizontalHeader()->setSectionResizeMode(ColumnSource, QHeaderView::Stretch);
    TableSources->verticalHeader()->hide();
    column->addWidget(TableSources, 1);
    // Rows come in ascending ID order, the order of the map.
    for (const auto& [id, device] : settings.Devices)
        AddRow(id, device);
    // The device in the ID box has a row to fill in.
    if (settings.Devices.find(deviceID) == settings.Devices.end())
        AddRow(deviceID, {});

    auto* row = new QHBoxLayout;
    ButtonAdd = new QPushButton(QStringLiteral("Add"), this);
    ButtonRemove = new QPushButton(QStringLiteral("Remove"), this);
    row->addWidget(ButtonAdd);
    row->addWidget(ButtonRemove);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("RTSP latency (ms):"), this));
    SpinLatency = new QSpinBox(this);
    SpinLatency->setObjectName(QStringLiteral("SpinLatency"));
    // The spin box holds latency to 0..kMaxLatencyMs, so Read needs no check for it.
    SpinLatency->setRange(0, TVideoSettings::kMaxLatencyMs);
    SpinLatency->setValue(settings.LatencyMs);
    SpinLatency->setToolTip(QStringLiteral("The RTSP jitter buffer: 0 shows each frame as soon as it is whole"));
    row->addWidget(SpinLatency);
    column->addLayout(row);

    LabelProblem = new QLabel(this);
    LabelProblem->setObjectName(QStringLiteral("LabelProblem"));
    column->addWidget(LabelProblem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonOK = buttons->button(QDialogButtonBox::Ok);
    column->addWidget(buttons);

    connect(ButtonAdd, &QPushButton::clicked, this, &TVideoSourcesDialog::ButtonAddClick);
    connect(ButtonRemove, &QPushButton::clicked, this, &TVideoSourcesDialog::ButtonRemoveClick);
    // OK goes to ButtonOKClick rather than straight to accept, so a bad row keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TVideoSourcesDialog::ButtonOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TVideoSourcesDialog::AddRow(int id, const TVideoDeviceSettings& device)
{
    const int row = TableSources->rowCount();
    TableSources->insertRow(row);
    TableSources->setItem(row, ColumnID, new QTableWidgetItem(QString::number(id)));
    TableSources->setItem(row, ColumnSource, new QTableWidgetItem(device.Source));
    TableSources->setItem(row, ColumnFov, new QTableWidgetItem(NumberText(device.WideHorizontalFov)));
    TableSources->setItem(row, ColumnRatio, new QTableWidgetItem(NumberText(device.ZoomRatio)));
}

void TVideoSourcesDialog::ButtonAddClick()
{
    // The next ID no row has yet.
    std::set<int> used;
    for (int row = 0; row < TableSources->rowCount(); ++row)
        used.insert(CellText(TableSources, row, ColumnID).toInt());
    int id = 1;
    // IDs are tried from 1 up, so 0 is never offered. If 1 to 254 are all taken, the loop stops at
    // 255 whether or not it is used, and Read then reports the duplicate.
    while (used.count(id) != 0 && id < 255)
        ++id;
    AddRow(id, {});
    // The new row's Source cell gets the focus, ready to type.
    TableSources->setCurrentCell(TableSources->rowCount() - 1, ColumnSource);
}

void TVideoSourcesDialog::ButtonRemoveClick()
{
    const int row = TableSources->currentRow();
    // With no current row, currentRow is -1 and nothing is removed.
    if (row >= 0)
        TableSources->removeRow(row);
}

bool TVideoSourcesDialog::Read(TVideoSettings& settings)
{
    auto problem = [this](int row, const QString& text) {
        // Rows are numbered from 1 for the operator.
        LabelProblem->setText(QStringLiteral("Row %1: %2").arg(row + 1).arg(text));
        return false;
    };
    // Devices is rebuilt from the table, so removed rows drop out. A failure part-way leaves it
    // partly filled.
    settings.Devices.clear();
    settings.LatencyMs = SpinLatency->value();
    std::set<int> seen;
    for (int row = 0; row < TableSources->rowCount(); ++row) {
        bool ok = false;
        const int id = CellText(TableSources, row, ColumnID).toInt(&ok);
        // toInt fails on empty or non-numeric text; the ID must lie in 0..255.
        if (!ok || id < 0 || id > 255)
            return problem(row, QStringLiteral("the device ID must be 0 to 255."));
        // The set's insert reports false for an ID already seen on an earlier row.
        if (!seen.insert(id).second)
            return problem(row, QStringLiteral("device %1 has a row already.").arg(id));
        TVideoDeviceSettings device;
        device.Source = CellText(TableSources, row, ColumnSource);
        if (!ReadNumber(TableSources->item(row, ColumnFov), TLens::kMinFov, TLens::kMaxFov, device.WideHorizontalFov))
            return problem(row, QStringLiteral("the field of view must be %1 to %2 degrees.")
                                    .arg(TLens::kMinFov)
                                    .arg(TLens::kMaxFov));
        if (!ReadNumber(TableSources->item(row, ColumnRatio), TLens::kMinRatio, TLens::kMaxRatio, device.ZoomRatio))
            return problem(row, QStringLiteral("the zoom ratio must be %1 to %2.")
                                    .arg(TLens::kMinRatio)
                                    .arg(TLens::kMaxRatio));
        // A row with neither a source nor a lens value is not kept, as TVideoSettings requires.
        if (!device.Empty())
            settings.Devices[id] = device;
    }
    // A pass clears any problem shown by an earlier attempt.
    LabelProblem->clear();
    return true;
}

void TVideoSourcesDialog::ButtonOKClick()
{
    if (Read(Result))
        accept();
}

void TFormVideo::ButtonSourcesClick()
{
    // The current Device is passed in, so it gets a row even when nothing is stored for it.
    TVideoSourcesDialog dialog(SettingsValue, Device, this);
    // Cancel leaves the window's settings as they were.
    if (dialog.exec() == QDialog::Accepted)
        SetSources(dialog.Result);
}
