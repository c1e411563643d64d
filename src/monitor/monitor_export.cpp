// The rows shown, saved as a CSV file for a report or a spreadsheet.

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include "monitor/bus_csv.h"
#include "monitor/tformbusmonitor.h"

namespace {

const char* const kCsvHeaders[] = {"Time", "Direction", "Protocol", "ID", "Command", "Checksum", "Bytes"};

// Drops trailing full stops from an error text, because the status message puts its own after it.
QString WithoutFullStop(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

void TFormBusMonitor::ButtonExportClick()
{
    TDesktop::TFileDialogOptions options;
    options.Filter = QStringLiteral("CSV files (*.csv);;All files (*)");
    options.DefaultSuffix = QStringLiteral("csv");
    // The suggested name carries the current local time to the second, in the yyyyMMdd-HHmmss
    // pattern.
    options.FileName =
        QStringLiteral("bus-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString fileName = DesktopServices->GetSaveFileName(this, options);
    // An empty name ends the export without any message.
    if (fileName.isEmpty())
        return;
    QString error;
    if (!ExportRows(fileName, error)) {
        ShowStatus(QStringLiteral("The rows were not saved to %1: %2.")
                       .arg(QDir::toNativeSeparators(fileName), WithoutFullStop(error)));
        return;
    }
    // The count is the table's rows, those the filter shows, not every stored row.
    ShowStatus(QStringLiteral("%1 rows saved to %2.").arg(Rows->rowCount()).arg(QDir::toNativeSeparators(fileName)));
}

bool TFormBusMonitor::ExportRows(const QString& fileName, QString& error) const
{
    // Written beside the target and renamed over it once complete, so a
    // full disk never leaves half a file under the name chosen.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // The header record sets the vector to seven fields, one per column; each data row then
    // overwrites those fields in place.
    std::vector<std::string> fields(std::begin(kCsvHeaders), std::end(kCsvHeaders));
    std::string text = CsvRecord(fields);
    for (int row = 0; row < Rows->rowCount(); ++row) {
        const TBusRow& busRow = Rows->ShownRow(row);
        // withDate is true, so the times in the file carry the date, unlike the table's.
        for (int column = 0; column < TBusRowModel::ColumnCount; ++column)
            fields[static_cast<size_t>(column)] = TBusRowModel::ColumnText(busRow, column, true).toStdString();
        text += CsvRecord(fields);
        // The text is written out each time it reaches 64 KiB, which keeps memory bounded for a
        // large table; QSaveFile reports a failed write when commit is called.
        if (text.size() >= 1 << 16) {
            file.write(text.data(), static_cast<qint64>(text.size()));
            text.clear();
        }
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
