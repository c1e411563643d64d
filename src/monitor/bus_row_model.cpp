/*
 * Keeps a bounded deque of rows and a sorted deque, Shown, of the sequence numbers the filter
 * passes; the table's row indices address Shown. Append stores a batch at once or, while paused,
 * holds it. Store trims the store to Limit, then makes one removal at the top and one insertion at
 * the bottom. SetFilter rebuilds Shown inside a model reset.
 */
#include "monitor/bus_row_model.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace {

const char* const kHeaders[] = {"Time", "Dir", "Protocol", "ID", "Command", "Checksum", "Bytes"};
const QColor kFaultColor(176, 0, 0);
const QColor kStrayColor(110, 110, 110);

} // namespace

// A limit of 0 becomes 1, so the store always keeps at least one row.
TBusRowModel::TBusRowModel(size_t rowLimit, QObject* parent)
    : QAbstractTableModel(parent), Limit(std::max<size_t>(rowLimit, 1))
{
}

int TBusRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Shown.size());
}

int TBusRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TBusRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(Shown.size()))
        return {};
    const TBusRow& row = ShownRow(index.row());
    switch (role) {
    case Qt::DisplayRole: return ColumnText(row, index.column());
    case Qt::ToolTipRole:
        // A long chunk does not fit its cell.
        return index.column() == ColumnBytes ? QVariant(ColumnText(row, index.column())) : QVariant();
    case Qt::ForegroundRole:
        // A failed write or an invalid frame is checked before the stray case, so a failed write
        // of stray bytes shows red, not grey.
        if (row.WriteFailed || (row.IsFrame && !row.Fault.empty()))
            return kFaultColor;
        if (!row.IsFrame)
            return kStrayColor;
        return {};
    default: return {};
    }
}

QVariant TBusRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeaders[section]);
}

QString TBusRowModel::TimeText(int64_t timeMs, bool withDate)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                                     : QStringLiteral("HH:mm:ss.zzz"));
}

QString TBusRowModel::ColumnText(const TBusRow& row, int column, bool withDate)
{
    switch (column) {
    case ColumnTime: return TimeText(row.TimeMs, withDate);
    case ColumnDirection: return QString::fromStdString(DirectionText(row.Direction));
    case ColumnProtocol: return QString::fromStdString(ProtocolText(row));
    case ColumnID: return QString::fromStdString(DeviceIDText(row));
    case ColumnCommand: return QString::fromStdString(CommandText(row));
    case ColumnChecksum: return QString::fromStdString(ChecksumText(row));
    case ColumnBytes: return QString::fromStdString(BytesText(row));
    default: return {};
    }
}

const TBusRow& TBusRowModel::ShownRow(int row) const
{
    // A table row maps to a sequence number, and that number minus FirstSequence gives the place
    // in Rows: with FirstSequence 100, sequence 103 is Rows[3].
    return RowBySequence(Shown[static_cast<size_t>(row)]);
}

const TBusRow& TBusRowModel::RowBySequence(uint64_t sequence) const
{
    return Rows[static_cast<size_t>(sequence - FirstSequence)];
}

void TBusRowModel::Append(std::vector<TBusRow>&& rows)
{
    if (rows.empty())
        return;
    if (!IsPaused) {
        Store(std::move(rows));
        return;
    }
    std::move(rows.begin(), rows.end(), std::back_inserter(Held));
    // Only the newest Limit held rows stay: with a limit of 3 and 5 held, the two oldest are
    // dropped.
    if (Held.size() > Limit)
        Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(Held.size() - Limit));
}

void TBusRowModel::Store(std::vector<TBusRow>&& rows)
{
    // Counts every row that reaches Store, filtered or not, so rows dropped from Held during a
    // pause are never counted.
    Taken += rows.size();
    uint64_t sequence = FirstSequence + Rows.size();
    std::vector<uint64_t> passed;
    for (TBusRow& row : rows) {
        if (RowFilter.Matches(row))
            passed.push_back(sequence);
        Rows.push_back(std::move(row));
        ++sequence;
    }
    if (Rows.size() > Limit) {
        const size_t excess = Rows.size() - Limit;
        Rows.erase(Rows.begin(), Rows.begin() + static_cast<std::ptrdiff_t>(excess));
        FirstSequence += excess;
    }

    // The rows gone from the store leave the top of the table in one step.
    const auto firstKept = std::lower_bound(Shown.begin(), Shown.end(), FirstSequence);
    // Shown is ascending, so lower_bound finds the first shown row still stored. For example, with
    // Limit 3, Rows numbered 5 to 7 and a batch of two (8 and 9), the excess is 2 and
    // FirstSequence becomes 7, so the shown entries 5 and 6 leave.
    const auto gone = static_cast<int>(std::distance(Shown.begin(), firstKept));
    if (gone > 0) {
        beginRemoveRows(QModelIndex(), 0, gone - 1);
        Shown.erase(Shown.begin(), firstKept);
        endRemoveRows();
    }
    // A batch larger than the bound loses its own oldest rows too.
    const auto firstNewKept = std::lower_bound(passed.begin(), passed.end(), FirstSequence);
    const auto added = static_cast<int>(std::distance(firstNewKept, passed.end()));
    if (added > 0) {
        const int first = static_cast<int>(Shown.size());
        beginInsertRows(QModelIndex(), first, first + added - 1);
        Shown.insert(Shown.end(), firstNewKept, passed.end());
        endInsertRows();
    }
}

void TBusRowModel::Clear()
{
    beginResetModel();
    // FirstSequence moves past the cleared rows, so later rows get fresh numbers and no number is
    // reused.
    FirstSequence += Rows.size();
    Rows.clear();
    Shown.clear();
    Held.clear();
    endResetModel();
}

void TBusRowModel::SetFilter(const TBusFilter& filter)
{
    // An equal filter returns before the reset, so the view is not reset for nothing.
    if (filter == RowFilter)
        return;
    beginResetModel();
    RowFilter = filter;
    Shown.clear();
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (RowFilter.Matches(Rows[i]))
            Shown.push_back(FirstSequence + i);
    }
    endResetModel();
}

void TBusRowModel::SetPaused(bool paused)
{
    if (paused == IsPaused)
        return;
    IsPaused = paused;
    // Pausing, or resuming with nothing held, needs no work. Resuming passes all the held rows to
    // Store as one batch, so the table gets one insertion.
    if (IsPaused || Held.empty())
        return;
    std::vector<TBusRow> rows(std::make_move_iterator(Held.begin()), std::make_move_iterator(Held.end()));
    Held.clear();
    Store(std::move(rows));
}
