// The rows shown, saved as CSV through the save dialog.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "window/drive_fixture.h"
#include "monitor/tformbusmonitor.h"
#include "support/temp_folder.h"

namespace {

// Fixture with the serial port connected and the monitor open. The reader timer is stopped, so
// received bytes reach the monitor only when a test runs the reader tick itself.
class MonitorExport : public TDriveTest {
protected:
    void SetUp() override
    {
        TDriveTest::SetUp();
        ConnectSerial();
        Form->TimerDataReader->stop();
        Monitor = Form->BusMonitor;
        Monitor->Open();
    }

    // Writes through the station's own port path, so the monitor logs the bytes as a sent row.
    void Write(const char* hex)
    {
        const std::vector<uint8_t> bytes = Bytes(hex);
        ASSERT_TRUE(Form->WriteToPort(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }

    // Rows reach the model through the event loop. This pumps events for up to 5000 ms, until at
    // least `count` rows are stored.
    [[nodiscard]] bool Stored(size_t count) const
    {
        return QTest::qWaitFor([&] { return Monitor->Model().StoredRows() >= count; }, 5000);
    }

    TFormBusMonitor* Monitor = nullptr;
    TTempFolder Files;
};

TEST_F(MonitorExport, WritesTheRowsShownAsCsv)
{
    Write("FF 01 00 0A 20 14 3F");
    Write("FF 02 00 00 00 00 02");
    DeviceSends(Bytes("FF 01 00 02 20 00 24"));
    Form->TimerDataReaderTimer();
    ASSERT_TRUE(Stored(3));
    // Filtering on device 1 keeps the write to 1 and the bad reply from 1 but drops the write to
    // device 2, so two of the three rows are saved.
    Monitor->EditFilterID->setText(QStringLiteral("1"));

    const std::string path = Files.Path("bus.csv");
    Desktop->FileAnswers = {QString::fromStdString(path)};
    QTest::mouseClick(Monitor->ButtonExport, Qt::LeftButton);

    ASSERT_EQ(Desktop->SaveDialogs.size(), 1);
    EXPECT_TRUE(Desktop->SaveDialogs[0].Filter.contains(QStringLiteral("*.csv")));
    EXPECT_EQ(Desktop->SaveDialogs[0].DefaultSuffix.toStdString(), "csv");
    EXPECT_TRUE(Desktop->SaveDialogs[0].FileName.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(Monitor->LabelStatus->text().toStdString(), "2 rows saved to " + path + ".");

    // The date and time with milliseconds lead each row.
    const QString text = QString::fromStdString(ReadFileText(path));
    // Every record ends in CR LF, so splitting gives the header, two rows and an empty tail: four
    // parts.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines[3], QString()) << "the last record ends with CR LF too";
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3},"));
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(time.match(lines[i]).hasMatch()) << lines[i].toStdString();
        // Drops the timestamp and its comma, so the rest of the row can be compared exactly.
        lines[i] = lines[i].mid(lines[i].indexOf(QLatin1Char(',')) + 1);
    }
    EXPECT_EQ(lines[0].toStdString(), "Time,Direction,Protocol,ID,Command,Checksum,Bytes");
    // Fields that contain a comma are quoted; the others are written bare.
    EXPECT_EQ(lines[1].toStdString(), ">>,Pelco-D,1,\"right 32, up 20\",ok,FF 01 00 0A 20 14 3F");
    EXPECT_EQ(lines[2].toStdString(), "<<,Pelco-D,1,right 32,\"bad checksum (24, expected 23)\",FF 01 00 02 20 00 24");
}

TEST_F(MonitorExport, ACancelledDialogWritesNothing)
{
    Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(1));
    // No answer is queued for the dialog, so it comes back cancelled: one dialog is shown and no
    // status is set.
    QTest::mouseClick(Monitor->ButtonExport, Qt::LeftButton);
    EXPECT_EQ(Desktop->SaveDialogs.size(), 1);
    EXPECT_TRUE(Monitor->LabelStatus->text().isEmpty());
}

TEST_F(MonitorExport, AFileThatCannotBeWrittenIsToldAndNothingIsLeft)
{
    Write("FF 01 00 00 00 00 01");
    ASSERT_TRUE(Stored(1));
    // The folder does not exist, so the file cannot be created. The status keeps the system's
    // reason between the path and the final full stop.
    const std::string path = Files.Path("no such folder/bus.csv");
    Desktop->FileAnswers = {QString::fromStdString(path)};
    QTest::mouseClick(Monitor->ButtonExport, Qt::LeftButton);
    const std::string status = Monitor->LabelStatus->text().toStdString();
    EXPECT_TRUE(status.starts_with("The rows were not saved to " + path + ": ")) << status;
    EXPECT_TRUE(status.ends_with(".")) << status;
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
