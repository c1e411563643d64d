// The sources dialog: what it shows, what it gives back, what it refuses.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include "video/video_sources_dialog.h"

namespace {

void SetCell(QTableWidget* table, int row, int column, const QString& text)
{
    // item() gives the cell's existing item, which the dialog has to have created for the row;
    // QTableWidget returns null for a cell without one.
    table->item(row, column)->setText(text);
}

// The dialog lists the configured devices first and adds a row for the ID passed in, here 1, when
// that device has none. Cells for an unset field of view or ratio are empty.
TEST(VideoSourcesDialog, ShowsTheSourcesWithARowForTheDeviceInTheIDBoxAndGivesBackWhatWasSet)
{
    TVideoSettings settings;
    settings.LatencyMs = 50;
    settings.Devices[3] = {QStringLiteral("rtsp://127.0.0.1:8554/view"), 55.5, std::nullopt};
    TVideoSourcesDialog dialog(settings, 1, nullptr);
    QTableWidget* table = dialog.TableSources;
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, TVideoSourcesDialog::ColumnID)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->item(0, TVideoSourcesDialog::ColumnFov)->text(), QStringLiteral("55.5"));
    EXPECT_EQ(table->item(0, TVideoSourcesDialog::ColumnRatio)->text(), QString());
    EXPECT_EQ(table->item(1, TVideoSourcesDialog::ColumnID)->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.SpinLatency->value(), 50);

    // The spaces around the source are trimmed by Read, as the expected "/dev/video0" shows.
    SetCell(table, 1, TVideoSourcesDialog::ColumnSource, QStringLiteral(" /dev/video0 "));
    SetCell(table, 1, TVideoSourcesDialog::ColumnRatio, QStringLiteral("30"));
    // The added row is given ID 2, neither 1 nor 3, which rows already hold.
    dialog.ButtonAddClick();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, TVideoSourcesDialog::ColumnID)->text(), QStringLiteral("2"));
    dialog.SpinLatency->setValue(0);

    TVideoSettings read;
    ASSERT_TRUE(dialog.Read(read));
    TVideoSettings expected;
    // The devices are compared as a whole. Device 1 has a source and a ratio but no field of view,
    // device 3 is unchanged, and device 2 has no entry.
    expected.Devices[1] = {QStringLiteral("/dev/video0"), std::nullopt, 30.0};
    expected.Devices[3] = settings.Devices[3];
    // The empty row for device 2 keeps nothing.
    EXPECT_EQ(read.Devices, expected.Devices);
    EXPECT_EQ(read.LatencyMs, 0);
}

TEST(VideoSourcesDialog, RefusesWhatNoDeviceOrLensCanBeWithTheRowAndTheReason)
{
    struct TCase {
        int Column;
        const char* Text;
        const char* Problem;
    };
    // Each case puts one bad value in row 1, the only row, which is for device 4. Text that is not
    // a number gets the same message as a number out of range, and the row is counted from 1.
    const TCase cases[] = {
        {TVideoSourcesDialog::ColumnID, "256", "Row 1: the device ID must be 0 to 255."},
        {TVideoSourcesDialog::ColumnID, "x", "Row 1: the device ID must be 0 to 255."},
        {TVideoSourcesDialog::ColumnFov, "171", "Row 1: the field of view must be 0.1 to 170 degrees."},
        {TVideoSourcesDialog::ColumnFov, "wide", "Row 1: the field of view must be 0.1 to 170 degrees."},
        {TVideoSourcesDialog::ColumnRatio, "0.5", "Row 1: the zoom ratio must be 1 to 1000."},
    };
    for (const TCase& test : cases) {
        // A new dialog for each case, so no bad value from an earlier case is left behind.
        TVideoSourcesDialog dialog(TVideoSettings{}, 4, nullptr);
        SetCell(dialog.TableSources, 0, test.Column, QString::fromLatin1(test.Text));
        TVideoSettings read;
        EXPECT_FALSE(dialog.Read(read)) << test.Text;
        EXPECT_EQ(dialog.LabelProblem->text().toStdString(), test.Problem);
    }
    // Two rows for one device.
    TVideoSourcesDialog dialog(TVideoSettings{}, 4, nullptr);
    dialog.ButtonAddClick();
    // The added row is given the ID that row 1 already has, and the refusal names the second row.
    SetCell(dialog.TableSources, 1, TVideoSourcesDialog::ColumnID, QStringLiteral("4"));
    TVideoSettings read;
    EXPECT_FALSE(dialog.Read(read));
    EXPECT_EQ(dialog.LabelProblem->text(), QStringLiteral("Row 2: device 4 has a row already."));
}

} // namespace
