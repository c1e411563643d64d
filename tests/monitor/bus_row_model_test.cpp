/*
 * Tests TBusRowModel, which keeps a bounded store of the newest rows, shows those passing its
 * filter and, while paused, holds new rows until it resumes. Rows come in whole batches, and the
 * tests count the rowsInserted and rowsRemoved signals per batch as well as the rows shown.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "monitor/bus_row_model.h"
#include "monitor/tformbusmonitor.h"

namespace {

// Row n: a stop frame for device n % 256, so rows tell themselves apart by
// their time and ID.
TBusRow Numbered(int64_t n, TBusDirection direction = TBusDirection::Received)
{
    // The time is n ms and both the ID byte and the last byte are n % 256, so n = 300 gives 44.
    const uint8_t id = static_cast<uint8_t>(n % 256);
    const std::vector<uint8_t> frame = {0xFF, id, 0, 0, 0, 0, id};
    TFrameDescription description;
    return FrameRow(n, direction, frame, description);
}

std::vector<TBusRow> Batch(int64_t first, int64_t count)
{
    std::vector<TBusRow> rows;
    for (int64_t n = first; n < first + count; ++n)
        rows.push_back(Numbered(n));
    return rows;
}

// The times of the rows shown, top to bottom.
std::vector<int64_t> ShownTimes(const TBusRowModel& model)
{
    std::vector<int64_t> times;
    for (int row = 0; row < model.rowCount(); ++row)
        times.push_back(model.ShownRow(row).TimeMs);
    return times;
}

std::vector<int64_t> Range(int64_t first, int64_t last)
{
    std::vector<int64_t> values;
    for (int64_t n = first; n <= last; ++n)
        values.push_back(n);
    return values;
}

TEST(BusRowModel, KeepsTheNewestRowsUpToItsBound)
{
    // Bound 5 and the monitor's own kRowLimit go through the same steps.
    for (const size_t limit : {size_t{5}, TFormBusMonitor::kRowLimit}) {
        TBusRowModel model(limit);
        const auto n = static_cast<int64_t>(limit);
        model.Append(Batch(0, n - 1));
        EXPECT_EQ(model.rowCount(), n - 1) << "one under the bound: all kept";
        model.Append(Batch(n - 1, 1));
        EXPECT_EQ(model.rowCount(), n) << "at the bound";
        EXPECT_EQ(model.ShownRow(0).TimeMs, 0);
        model.Append(Batch(n, 1));
        // The row past the bound drops time 0, so the top shows time 1 and the bottom time n,
        // while RowsTaken counts all limit + 1 rows ever appended.
        EXPECT_EQ(model.rowCount(), n) << "one over: the oldest went";
        EXPECT_EQ(model.StoredRows(), limit);
        EXPECT_EQ(model.ShownRow(0).TimeMs, 1);
        EXPECT_EQ(model.ShownRow(static_cast<int>(n - 1)).TimeMs, n);
        EXPECT_EQ(model.RowsTaken(), limit + 1);
    }
}

TEST(BusRowModel, ABatchIsOneInsertionAndAtMostOneRemoval)
{
    // 80 rows then 50 make 130 in a store of 100, so the 30 oldest, rows 0 to 29, leave in one
    // rowsRemoved.
    TBusRowModel model(100);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.Append(Batch(0, 80));
    model.Append(Batch(80, 50));
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 29) << "the 30 oldest rows, in one step";
    EXPECT_EQ(ShownTimes(model), Range(30, 129));

    // A batch larger than the bound keeps its own newest rows.
    model.Append(Batch(130, 250));
    // Of 250 rows only the newest 100, times 280 to 379, stay, and the batch still costs one
    // insertion and one removal.
    EXPECT_EQ(ShownTimes(model), Range(280, 379));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(removed.count(), 2);
}

TEST(BusRowModel, TheFilterChoosesAmongTheRowsKept)
{
    // Bound 10 holding times 0 to 5, filtered to device 3.
    TBusRowModel model(10);
    model.Append(Batch(0, 6)); // devices 0 to 5
    TBusFilter odd;
    odd.DeviceID = 3;
    model.SetFilter(odd);
    EXPECT_EQ(ShownTimes(model), (std::vector<int64_t>{3}));
    EXPECT_EQ(model.StoredRows(), 6u);

    // New rows pass the same filter as they come; the store's bound counts
    // every row, shown or not.
    std::vector<TBusRow> more = Batch(6, 5);
    more.push_back(Numbered(3));
    // 12 rows in a store of 10 drop times 0 and 1, leaving the old device-3 row and the new one
    // with time 3; the next two rows drop times 2 and 3.
    model.Append(std::move(more));
    EXPECT_EQ(model.StoredRows(), 10u);
    EXPECT_EQ(ShownTimes(model), (std::vector<int64_t>{3, 3}));
    model.Append(Batch(20, 2));
    EXPECT_EQ(ShownTimes(model), (std::vector<int64_t>{3})) << "the first device-3 row was the oldest";

    model.SetFilter(TBusFilter{});
    // Without a filter every stored row shows in arrival order, the late time-3 row in its place.
    EXPECT_EQ(ShownTimes(model), (std::vector<int64_t>{4, 5, 6, 7, 8, 9, 10, 3, 20, 21}));
}

TEST(BusRowModel, APauseHoldsWhatComesWithinTheBoundAndShowsItAfterwards)
{
    // Bound 8: 3 rows shown, then 4 and 6 more held while paused; the 10 held are cut to the
    // newest 8 and nothing is inserted.
    TBusRowModel model(8);
    model.Append(Batch(0, 3));
    model.SetPaused(true);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.Append(Batch(3, 4));
    EXPECT_EQ(ShownTimes(model), Range(0, 2)) << "the table stands still";
    EXPECT_EQ(model.HeldRows(), 4u);
    model.Append(Batch(7, 6));
    EXPECT_EQ(model.HeldRows(), 8u) << "held within the bound";
    EXPECT_EQ(inserted.count(), 0);

    model.SetPaused(false);
    EXPECT_EQ(model.HeldRows(), 0u);
    // On resume the held rows join a store of 13, which keeps the newest 8, times 5 to 12, in one
    // insertion.
    EXPECT_EQ(ShownTimes(model), Range(5, 12));
    EXPECT_EQ(inserted.count(), 1);
}

TEST(BusRowModel, ClearForgetsShownAndHeldRows)
{
    TBusRowModel model(8);
    model.Append(Batch(0, 3));
    model.SetPaused(true);
    model.Append(Batch(3, 3));
    // Clear drops the held rows as well, so resuming shows nothing.
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.HeldRows(), 0u);
    model.SetPaused(false);
    EXPECT_EQ(model.rowCount(), 0);
    model.Append(Batch(6, 2));
    EXPECT_EQ(ShownTimes(model), Range(6, 7));
}

TEST(BusRowModel, TheColumnsShowTheRowsTexts)
{
    TBusRowModel model(4);
    std::vector<TBusRow> rows;
    rows.push_back(Numbered(0, TBusDirection::Sent));
    model.Append(std::move(rows));
    std::vector<std::string> texts;
    // Column 0 is the time, checked through TimeText below; the rest read direction, protocol, ID,
    // command, write status and bytes in hex.
    for (int column = 1; column < TBusRowModel::ColumnCount; ++column)
        texts.push_back(model.data(model.index(0, column)).toString().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{">>", "Pelco-D", "0", "stop", "ok", "FF 00 00 00 00 00 00"}));
    EXPECT_EQ(model.headerData(TBusRowModel::ColumnCommand, Qt::Horizontal).toString().toStdString(), "Command");
    EXPECT_TRUE(TBusRowModel::TimeText(0).contains(QLatin1Char('.')));
    // TimeText(1234) ends with the milliseconds, 234.
    EXPECT_EQ(TBusRowModel::TimeText(1234).right(3).toStdString(), "234") << "milliseconds";
}

} // namespace
