// The main window's side of the bus monitor: the link that opens it, and
// the send and receive paths feeding it without changing what they do for
// the log and the analyzer.

#include <QStyle>
#include <QStyleOptionGroupBox>

#include "drive_fixture.h"
#include "monitor/tformbusmonitor.h"

namespace {

// Each test starts with the serial link connected, "show commands" checked, the analyzer page
// active and the window shown. PageControlTopChange is called after SetActivePage so the page's
// setup runs.
class BusMonitorFeed : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        ConnectSerial();
        // The ticks are run by hand, so each test decides what one tick sees.
        Form->TimerDataReader->stop();
        Form->CheckBoxShowCmd->setChecked(true);
        Form->PageControlTop->SetActivePage(Form->TabSheetPelcoAnalyzer);
        Form->PageControlTopChange();
        Form->show();
    }

    [[nodiscard]] TBusRowModel& Rows() const { return Form->BusMonitor->Model(); }

    // The rows shown, as "dir | protocol | id | command | checksum | bytes".
    [[nodiscard]] QStringList RowCells() const
    {
        QStringList rows;
        for (int row = 0; row < Rows().rowCount(); ++row) {
            QStringList cells;
            for (int column = TBusRowModel::ColumnDirection; column < TBusRowModel::ColumnCount; ++column)
                cells.append(TBusRowModel::ColumnText(Rows().ShownRow(row), column));
            rows.append(cells.join(QStringLiteral(" | ")));
        }
        return rows;
    }

    // Rows may arrive only after the event loop has run, so this polls for up to five seconds
    // until at least count rows are there.
    [[nodiscard]] bool RowsCome(int count) const
    {
        return QTest::qWaitFor([&] { return Rows().rowCount() >= count; }, 5000);
    }

    [[nodiscard]] bool Lit(TPanel* panel) const { return Form->HighlightedPanels.IndexOf(panel) >= 0; }
};

TEST_F(BusMonitorFeed, TheLinkInTheAnalyzerTabsFreePlaceOpensTheMonitor)
{
    EXPECT_FALSE(Form->BusMonitor->isVisible());
    QTest::mouseClick(Form->LabelBusMonitor, Qt::LeftButton);
    EXPECT_TRUE(Form->BusMonitor->isVisible());
    EXPECT_TRUE(Form->BusMonitor->isWindow());
    EXPECT_EQ(Form->BusMonitor->parentWidget(), Form.get()) << "the window owns it";

    // On the title's line, after the title and before the ID panels, clear
    // of every control of the tab.
    QGroupBox* group = Form->GroupBoxMainAnalyzer;
    ASSERT_EQ(Form->LabelBusMonitor->parentWidget(), group);
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    // The title's rectangle comes from the same style call that places the group box label, so the
    // check follows the style in use.
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QRect link = Form->LabelBusMonitor->geometry();
    EXPECT_GT(link.left(), title.right());
    EXPECT_LT(link.right(), Form->AnalyzerIDPanels[0]->x());
    for (QWidget* control : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control != Form->LabelBusMonitor) {
            EXPECT_FALSE(control->geometry().intersects(link)) << control->objectName().toStdString();
        }
    }
    const QFontMetrics metrics(Form->LabelBusMonitor->font());
    // The whole link text fits the label's width, so it is not clipped.
    EXPECT_LE(metrics.horizontalAdvance(Form->LabelBusMonitor->text()), link.width());

    // A second click brings the same window forward.
    QTest::mouseClick(Form->LabelBusMonitor, Qt::LeftButton);
    // The second click opens no second monitor; the form still has exactly one TFormBusMonitor
    // child.
    EXPECT_EQ(Form->findChildren<TFormBusMonitor*>().size(), 1);
}

TEST_F(BusMonitorFeed, EveryWriteAndEveryPieceReadIsARowInOrderAndTheLogAndAnalyzerAreAsBefore)
{
    Form->BusMonitor->Open();
    // A preset button, a raw write as a custom command makes, and what the
    // device sends: two frames (one with a bad checksum) and stray bytes.
    QTest::mouseClick(Form->PresetButtons[4], Qt::LeftButton);
    const std::vector<uint8_t> raw = Bytes("01 02 03");
    ASSERT_TRUE(Form->WriteToPort(raw.data(), 3));
    DeviceSends(Bytes("FF 01 00 00 00 00 01 FF 02 00 02 20 00 25"));
    Form->TimerDataReaderTimer();
    DeviceSends(Bytes("12 34 56"));
    Form->TimerDataReaderTimer();

    // The read bytes hold two frames and then stray bytes that arrive over two ticks. The bad
    // checksum line follows the frame it belongs to.
    EXPECT_EQ(NewLogLines(), (QStringList{
                                 QStringLiteral(">> FF 01 00 07 00 05 0D"),
                                 QStringLiteral(">> 01 02 03"),
                                 QStringLiteral("<< FF 01 00 00 00 00 01"),
                                 QStringLiteral("<< FF 02 00 02 20 00 25"),
                                 QStringLiteral("Frame checksum incorrect"),
                                 QStringLiteral("<< 12 34"),
                                 QStringLiteral("<< 56"),
                             }));
    EXPECT_TRUE(Lit(Form->PanelAnalyzerStop));
    EXPECT_TRUE(Lit(Form->PanelFrameNotRecognized));

    ASSERT_TRUE(RowsCome(6));
    // There is one row for each logged piece, in the same order. The bad frame's row gives the
    // carried checksum 25 and the expected 24 (02 + 02 + 20).
    EXPECT_EQ(RowCells(), (QStringList{
                              QStringLiteral(">> | Pelco-D | 1 | go to preset 5 | ok | FF 01 00 07 00 05 0D"),
                              QStringLiteral(">> |  |  | stray bytes (3) |  | 01 02 03"),
                              QStringLiteral("<< | Pelco-D | 1 | stop | ok | FF 01 00 00 00 00 01"),
                              QStringLiteral("<< | Pelco-D | 2 | right 32 | bad checksum (25, expected 24) | "
                                             "FF 02 00 02 20 00 25"),
                              QStringLiteral("<< |  |  | stray bytes (2) |  | 12 34"),
                              QStringLiteral("<< |  |  | stray bytes (1) |  | 56"),
                          }));
    // Times with milliseconds, in the order the rows came.
    for (int row = 1; row < Rows().rowCount(); ++row)
        EXPECT_LE(Rows().ShownRow(row - 1).TimeMs, Rows().ShownRow(row).TimeMs);
    // The time column reads hours, minutes, seconds and milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                    .match(TBusRowModel::ColumnText(Rows().ShownRow(0), TBusRowModel::ColumnTime))
                    .hasMatch());
}

TEST_F(BusMonitorFeed, TheRepeatersWritesAreRowsToo)
{
    Form->BusMonitor->Open();
    ASSERT_TRUE(Form->SendCommand(1, cmdRight, 32));
    // One SendCommand gives the movement and then two repetitions. The repeater is stopped after
    // three rows so that later repeats do not add rows.
    ASSERT_TRUE(RowsCome(3)) << "the movement and two repetitions";
    Form->TimerCommandRepeater->stop();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(TBusRowModel::ColumnText(Rows().ShownRow(row), TBusRowModel::ColumnCommand).toStdString(),
                  "right 32");
}

TEST_F(BusMonitorFeed, AFailedWriteIsReportedAsAlwaysAndShownAsNotWritten)
{
    Form->BusMonitor->Open();
    // With the port closed, the click's write fails. The frame is still logged and then followed
    // by a blank line and "Command not sent.", the connect box is unchecked, and the row is marked
    // "(not written)" with its checksum still ok.
    Form->SerialPort.Close();
    QTest::mouseClick(Form->PresetButtons[0], Qt::LeftButton);
    // Then the disconnect's own lines.
    EXPECT_EQ(NewLogLines().mid(0, 3), (QStringList{QStringLiteral(">> FF 01 00 07 00 01 09"), QString(),
                                                    QStringLiteral("Command not sent.")}));
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
    ASSERT_TRUE(RowsCome(1));
    EXPECT_EQ(RowCells(),
              QStringList{QStringLiteral(">> | Pelco-D | 1 | go to preset 1 (not written) | ok | FF 01 00 07 00 01 09")});
}

TEST_F(BusMonitorFeed, AClosedMonitorTakesNoRows)
{
    // Traffic before Open adds no rows, even after the events are processed. Traffic after close
    // leaves the count at the one row taken while it was open.
    ASSERT_TRUE(Form->SendCommand(1, cmdStop, 0));
    DeviceSends(Bytes("FF 01 00 00 00 00 01"));
    Form->TimerDataReaderTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows().rowCount(), 0);

    Form->BusMonitor->Open();
    ASSERT_TRUE(Form->SendCommand(1, cmdStop, 0));
    ASSERT_TRUE(RowsCome(1));
    Form->BusMonitor->close();
    ASSERT_TRUE(Form->SendCommand(1, cmdStop, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows().rowCount(), 1);
}

} // namespace
