// The monitor window in the station, on a pseudo-terminal: its filters,
// pause, clear and bound, driven through its controls.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "window/drive_fixture.h"
#include "monitor/tformbusmonitor.h"

namespace {

// Fixture with the port connected, the reader timer stopped and the monitor open, so received
// bytes arrive only through Receive.
class MonitorWindow : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        ConnectSerial();
        Form->TimerDataReader->stop();
        Monitor = Form->BusMonitor;
        Monitor->Open();
    }

    [[nodiscard]] TBusRowModel& Rows() const { return Monitor->Model(); }

    void Write(const char* hex)
    {
        const std::vector<uint8_t> bytes = Bytes(hex);
        ASSERT_TRUE(Form->WriteToPort(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    // Queues bytes from the simulated device, then runs one reader tick by hand so they are read
    // now.
    void Receive(const char* hex)
    {
        DeviceSends(Bytes(hex));
        Form->TimerDataReaderTimer();
    }
    // Lets the window take what came; true once the store holds `count` rows.
    [[nodiscard]] bool Stored(size_t count) const
    {
        return QTest::qWaitFor([&] { return Rows().StoredRows() >= count; }, 5000);
    }

    // The rows shown as "dir id command".
    [[nodiscard]] QStringList Shown() const
    {
        // Built from the model's own column texts, so the strings match the table. Stray rows have
        // no ID, which leaves two spaces.
        QStringList rows;
        for (int row = 0; row < Rows().rowCount(); ++row) {
            const TBusRow& busRow = Rows().ShownRow(row);
            rows.append(QStringLiteral("%1 %2 %3")
                            .arg(TBusRowModel::ColumnText(busRow, TBusRowModel::ColumnDirection),
                                 TBusRowModel::ColumnText(busRow, TBusRowModel::ColumnID),
                                 TBusRowModel::ColumnText(busRow, TBusRowModel::ColumnCommand)));
        }
        return rows;
    }

    TFormBusMonitor* Monitor = nullptr;
};

TEST_F(MonitorWindow, IsAResizableWindowOfItsOwn)
{
    EXPECT_TRUE(Monitor->isWindow());
    EXPECT_EQ(Monitor->windowTitle().toStdString(), "Bus monitor");
    const QSize before = Monitor->size();
    Monitor->resize(before + QSize(120, 80));
    EXPECT_EQ(Monitor->size(), before + QSize(120, 80));
    // A minimum width below the opening width lets the operator shrink the window as well as grow
    // it.
    EXPECT_LT(Monitor->minimumWidth(), before.width());
    EXPECT_EQ(Monitor->TableViewRows->model(), &Rows());
}

TEST_F(MonitorWindow, FiltersByIDDirectionAndCommand)
{
    Write("FF 01 00 07 00 05 0D");
    Write("FF 02 00 00 00 00 02");
    Receive("FF 01 00 00 00 00 01");
    Receive("FF 02 00 07 00 03 0C");
    Receive("12 34 56");
    // The four frames and the two stray-byte rows make six stored rows.
    ASSERT_TRUE(Stored(6));
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "6 rows");

    Monitor->EditFilterID->setText(QStringLiteral("2"));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral(">> 2 stop"), QStringLiteral("<< 2 go to preset 3")}));
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "2 of 6 rows");

    // Index 2 of the direction box keeps only received rows, as the expectation shows.
    Monitor->ComboBoxFilterDirection->setCurrentIndex(2);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("<< 2 go to preset 3")});

    Monitor->EditFilterID->clear();
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("<< 1 stop"), QStringLiteral("<< 2 go to preset 3"),
                                    QStringLiteral("<<  stray bytes (2)"), QStringLiteral("<<  stray bytes (1)")}));

    Monitor->ComboBoxFilterDirection->setCurrentIndex(0);
    // The command filter ignores case: PRESET finds "go to preset".
    Monitor->ComboBoxFilterCommand->setCurrentText(QStringLiteral("PRESET"));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral(">> 1 go to preset 5"), QStringLiteral("<< 2 go to preset 3")}));

    // What comes later passes the same filter.
    Write("FF 03 00 07 00 09 13");
    Write("FF 03 00 00 00 00 03");
    // Of the two new writes, only the preset one passes the filter still set.
    ASSERT_TRUE(Stored(8));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral(">> 1 go to preset 5"), QStringLiteral("<< 2 go to preset 3"),
                                    QStringLiteral(">> 3 go to preset 9")}));
}

TEST_F(MonitorWindow, AnIDThatIsNoDeviceIDIsToldAndFiltersNothing)
{
    Write("FF 01 00 00 00 00 01");
    Write("FF 02 00 00 00 00 02");
    ASSERT_TRUE(Stored(2));
    // Out-of-range and non-numeric text are refused alike: the message shows and the ID filter is
    // not applied.
    for (const char* text : {"256", "-1", "one"}) {
        Monitor->EditFilterID->setText(QString::fromLatin1(text));
        EXPECT_EQ(Monitor->LabelStatus->text().toStdString(),
                  "The ID filter takes a device ID from 0 to 255; it shows every device meanwhile.")
            << text;
        EXPECT_EQ(Rows().rowCount(), 2) << text;
    }
    Monitor->EditFilterID->setText(QStringLiteral("255"));
    // 255 is a valid ID that no row carries, so the table empties and the message goes.
    EXPECT_EQ(Rows().rowCount(), 0);
    EXPECT_TRUE(Monitor->LabelStatus->text().isEmpty()) << "the message goes once the filter is good";
}

TEST_F(MonitorWindow, APauseHoldsTheTableStillAndWhatCameJoinsItAfterwards)
{
    Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(1));
    Monitor->CheckBoxPause->setChecked(true);
    Write("FF 01 00 07 00 05 0D");
    Receive("FF 01 00 00 00 00 01");
    // While paused, new rows are held outside the table, so the shown count stays at one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows().HeldRows() == 2; }, 5000));
    EXPECT_EQ(Shown(), QStringList{QStringLiteral(">> 1 stop")});
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "1 row; paused, 2 new rows held");

    // Unpausing appends the held rows in the order they came.
    Monitor->CheckBoxPause->setChecked(false);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral(">> 1 stop"), QStringLiteral(">> 1 go to preset 5"),
                                    QStringLiteral("<< 1 stop")}));
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "3 rows");
}

TEST_F(MonitorWindow, ClearEmptiesTheTable)
{
    Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(1));
    // Clear empties the store too, so waiting for one stored row afterwards waits for the new
    // write.
    QTest::mouseClick(Monitor->ButtonClear, Qt::LeftButton);
    EXPECT_EQ(Rows().rowCount(), 0);
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "0 rows");
    Write("FF 01 00 07 00 05 0D");
    ASSERT_TRUE(Stored(1));
    EXPECT_EQ(Shown(), QStringList{QStringLiteral(">> 1 go to preset 5")});
}

TEST_F(MonitorWindow, KeepsTheNewestRowsUpToItsBound)
{
    // Frame i goes to device i / 256 with preset i % 256, so each is unique.
    const auto frame = [](size_t i) {
        TFrame bytes{};
        // Frames are handed straight to BytesWritten, bypassing the port. The highest index,
        // 50000, goes to device 195, still within a byte.
        BuildCommandFrame(bytes, true, cmdPresetGoto, static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i / 256));
        return bytes;
    };
    const size_t count = TFormBusMonitor::kRowLimit + 1;
    for (size_t i = 0; i < count; ++i) {
        const TFrame bytes = frame(i);
        Monitor->BytesWritten(std::span<const uint8_t>(bytes.data(), kPelcoDFrameLength), true);
    }
    // RowsTaken counts every row ever taken, so it reaches the limit plus one while the shown
    // count stops at the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows().RowsTaken() == count; }, 10000));
    ASSERT_EQ(static_cast<size_t>(Rows().rowCount()), TFormBusMonitor::kRowLimit);
    const TFrame second = frame(1);
    const TFrame last = frame(count - 1);
    // Frame 0 was dropped to make room, so frame 1 now leads. Only the first seven bytes, one
    // Pelco-D frame, are compared.
    EXPECT_EQ(Rows().ShownRow(0).Bytes, std::vector<uint8_t>(second.begin(), second.begin() + 7)) << "the first went";
    EXPECT_EQ(Rows().ShownRow(static_cast<int>(TFormBusMonitor::kRowLimit) - 1).Bytes,
              std::vector<uint8_t>(last.begin(), last.begin() + 7));
    EXPECT_EQ(Monitor->LabelRows->text().toStdString(), "50000 rows (the newest 50000 are kept)");
}

TEST_F(MonitorWindow, TheTableFollowsTheNewestRowsUnlessScrolledAway)
{
    // At this size 200 rows overflow the view, so the bar has a range and starts pinned to its
    // end.
    Monitor->resize(700, 400);
    for (int i = 0; i < 200; ++i)
        Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(200));
    QScrollBar* bar = Monitor->TableViewRows->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Moving the bar off the end stops the following, and a new row then leaves the bar where the
    // operator put it.
    bar->setValue(0);
    Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(201));
    EXPECT_EQ(bar->value(), 0) << "the operator reads older rows undisturbed";
}

} // namespace
