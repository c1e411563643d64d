#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "monitor/bus_filter.h"
#include "monitor/bus_row.h"

// The monitor's rows: a bounded store of the newest rows (the oldest go
// first) and, as the table's rows, those of them the filter passes, oldest
// at the top. Rows come in batches, so a saturated line costs one insertion
// (and at most one removal at the top) per batch, not one per frame.
// While paused the table stands still; what comes meanwhile is held, within
// the same bound, and joins the table when the pause ends.
class TBusRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { ColumnTime, ColumnDirection, ColumnProtocol, ColumnID, ColumnCommand, ColumnChecksum, ColumnBytes, ColumnCount };

    explicit TBusRowModel(size_t rowLimit, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes the rows, oldest first.
    void Append(std::vector<TBusRow>&& rows);
    // Forgets every row, held ones too.
    void Clear();
    void SetFilter(const TBusFilter& filter);
    [[nodiscard]] const TBusFilter& Filter() const { return RowFilter; }
    void SetPaused(bool paused);
    [[nodiscard]] bool Paused() const { return IsPaused; }

    // The row shown at `row` of the table.
    [[nodiscard]] const TBusRow& ShownRow(int row) const;
    [[nodiscard]] size_t RowLimit() const { return Limit; }
    // Rows kept, whether the filter shows them or not; rows held in a pause.
    [[nodiscard]] size_t StoredRows() const { return Rows.size(); }
    [[nodiscard]] size_t HeldRows() const { return Held.size(); }
    // Every row the table has taken since the start, for the benchmark.
    [[nodiscard]] uint64_t RowsTaken() const { return Taken; }

    // The time column: "12:34:56.789" in local time; with the date for the CSV file.
    [[nodiscard]] static QString TimeText(int64_t timeMs, bool withDate = false);
    // The column's text for a row, as the table and the CSV file show it.
    [[nodiscard]] static QString ColumnText(const TBusRow& row, int column, bool withDate = false);

private:
    void Store(std::vector<TBusRow>&& rows);
    [[nodiscard]] const TBusRow& RowBySequence(uint64_t sequence) const;

    size_t Limit;
    std::deque<TBusRow> Rows;
    // The sequence number of Rows.front(); every row keeps its number for life.
    uint64_t FirstSequence = 0;
    // The sequence numbers of the rows the filter passes, ascending.
    std::deque<uint64_t> Shown;
    TBusFilter RowFilter;
    bool IsPaused = false;
    std::deque<TBusRow> Held;
    uint64_t Taken = 0;
};
