// The position of a dome, queried and set from the monitor window against
// the real tarvik-sim on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/recording_desktop.h"
#include "window/tformtarvik.h"
#include "monitor/tformbusmonitor.h"
#include "support/bytes.h"
#include "support/pty_pair.h"
#include "support/spawned_process.h"

namespace {

// Upper bound in milliseconds for each wait on the spawned simulator and on the window.
constexpr int kWaitMs = 10000;

class MonitorPosition : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The window goes first: it closes its port before the simulator goes.
        Form.reset();
    }

    // The simulator with `args` on a pseudo-terminal, and the station
    // connected to it.
    void Start(const std::vector<std::string>& args)
    {
        // The fixed options come first and the test's own arguments follow them, so a test can add
        // options such as the address the dome answers to.
        TSpawnedProcess::TOptions options;
        options.Args = {TARVIK_SIM_PATH, "--pty", "--json", "--quiet"};
        options.Args.insert(options.Args.end(), args.begin(), args.end());
        std::string error;
        ASSERT_TRUE(Sim.Start(options, error)) << error;
        // The simulator prints its terminal as a JSON line with a "pty" key, and the first such
        // line gives the path to connect to. If that line never comes, the simulator's stderr is
        // shown.
        const std::optional<std::string> line = Sim.WaitForLine(
            [](const std::string& text) { return text.find("\"pty\"") != std::string::npos; }, kWaitMs);
        ASSERT_TRUE(line) << Sim.Stderr(100);
        const QJsonObject pty = QJsonDocument::fromJson(QByteArray::fromStdString(*line)).object();
        const QString path = pty[QStringLiteral("path")].toString();
        ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/pts/"))) << *line;

        // The window uses the recording desktop. Its settings timer is stopped so it cannot run
        // during the test. The serial tab, the simulator's path, 9600 baud and Connect are then
        // set as an operator would set them.
        Form = std::make_unique<TFormTarvik>(Desktop);
        Form->TimerLoadSettings->stop();
        Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsSerial);
        Form->ComboBoxPort->setEditText(path);
        Form->ComboBoxSpeed->setCurrentIndex(Form->ComboBoxSpeed->findText(QStringLiteral("9600")));
        Form->CheckBoxConnect->setChecked(true);
        // Ticking Connect must open the port straight away. If it does not, the window's log is
        // printed to show why.
        ASSERT_TRUE(Form->SerialPort.IsOpen()) << Form->Memo->Lines().join(QLatin1Char('\n')).toStdString();
        Monitor = Form->BusMonitor;
        Monitor->Open();
    }

    [[nodiscard]] std::string Status() const { return Monitor->LabelStatus->text().toStdString(); }
    [[nodiscard]] bool StatusBecomes(const std::string& text) const
    {
        return QTest::qWaitFor([&] { return Status() == text; }, kWaitMs);
    }
    [[nodiscard]] bool StatusStartsWith(const std::string& text) const
    {
        return QTest::qWaitFor([&] { return Status().starts_with(text); }, kWaitMs);
    }
    [[nodiscard]] std::string Reading() const
    {
        // Pan, tilt and zoom labels joined by bars. A "-" in a place means no reading has come for
        // it yet.
        return (Monitor->LabelPanValue->text() + QLatin1Char('|') + Monitor->LabelTiltValue->text() +
                QLatin1Char('|') + Monitor->LabelZoomValue->text())
            .toStdString();
    }
    // The rows whose command contains `text`.
    [[nodiscard]] int RowsWith(const char* text) const
    {
        // Counts among the rows shown, after the filters and the pause, not among those stored.
        int count = 0;
        const TBusRowModel& rows = Monitor->Model();
        for (size_t i = 0; i < static_cast<size_t>(rows.rowCount()); ++i)
            count += rows.ShownRow(static_cast<int>(i)).Command.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    std::shared_ptr<TRecordingDesktop> Desktop = std::make_shared<TRecordingDesktop>();
    TSpawnedProcess Sim;
    std::unique_ptr<TFormTarvik> Form;
    TFormBusMonitor* Monitor = nullptr;
};

TEST_F(MonitorPosition, GoToPositionThenQueryShowsWhereTheDomePoints)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Form->EditID->setText(QStringLiteral("1"));
    EXPECT_EQ(Reading(), "-|-|-");

    Monitor->EditGotoPan->setText(QStringLiteral("123.45"));
    Monitor->EditGotoTilt->setText(QStringLiteral("350"));
    Monitor->EditGotoZoom->setText(QStringLiteral("50"));
    QTest::mouseClick(Monitor->ButtonGotoPosition, Qt::LeftButton);
    // The goto is checked and sent within the click itself. Tilt 350 and zoom 50 come back with
    // two and one decimals.
    EXPECT_EQ(Status(), "Position sent to device 1: pan 123.45\u00B0, tilt 350.00\u00B0, zoom 50.0 %.");

    // The click returns at once; the replies come with a later tick.
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    EXPECT_EQ(Status(), "Position query sent to device 1.");
    // The status carries the time of the reply, which varies, so only its start is compared.
    ASSERT_TRUE(StatusStartsWith("Device 1 replied at ")) << Status();
    EXPECT_EQ(Reading(), "123.45\u00B0|350.00\u00B0|50.0 %");
    EXPECT_EQ(Monitor->LabelPositionDevice->text().toStdString(), "Device: 1");

    // Every frame of it is in the table: three sets, three queries, three replies.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsWith("reply") == 3; }, kWaitMs));
    EXPECT_EQ(RowsWith("set pan position 123.45 deg"), 1);
    EXPECT_EQ(RowsWith("set tilt position 350.00 deg"), 1);
    // "query" matches the three queries and none of the replies, whose commands read "... reply".
    EXPECT_EQ(RowsWith("query"), 3);
    EXPECT_EQ(RowsWith("pan position reply 123.45 deg"), 1);
    // Sent like raw commands: the repeater and the last frame are untouched.
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    EXPECT_EQ(Form->LastFrameLength, 0u);
}

TEST_F(MonitorPosition, RepliesAreReadWhileTheTableIsPaused)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // Pausing before the click keeps every row out of the table, while the readings still update
    // from the replies.
    Monitor->CheckBoxPause->setChecked(true);
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    ASSERT_TRUE(StatusStartsWith("Device 1 replied at ")) << Status();
    // The simulator starts at zero on every axis, so this reading shows the replies were taken
    // while the table was paused.
    EXPECT_EQ(Reading(), "0.00°|0.00°|0.0 %");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor->Model().HeldRows() == 6; }, kWaitMs))
        << "three queries and three replies held";
    EXPECT_EQ(Monitor->Model().rowCount(), 0) << "the table stood still";
    Monitor->CheckBoxPause->setChecked(false);
    // Unpausing releases the held rows into the table at once.
    EXPECT_EQ(RowsWith("reply"), 3);
}

TEST_F(MonitorPosition, PelcoPQueriesAreAnsweredInPelcoP)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // Index 1 picks Pelco-P, as the test's name says. The replies are expected in Pelco-P from
    // device 2.
    Form->ComboBoxProtocol->setCurrentIndex(1);
    Form->EditID->setText(QStringLiteral("2"));
    Monitor->EditGotoPan->setText(QStringLiteral("10"));
    Monitor->EditGotoTilt->setText(QStringLiteral("90"));
    Monitor->EditGotoZoom->setText(QStringLiteral("100"));
    QTest::mouseClick(Monitor->ButtonGotoPosition, Qt::LeftButton);
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    ASSERT_TRUE(StatusStartsWith("Device 2 replied at ")) << Status();
    EXPECT_EQ(Reading(), "10.00\u00B0|90.00\u00B0|100.0 %");
}

TEST_F(MonitorPosition, EverySecondKeepsAskingUntilUnticked)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Monitor->CheckBoxQueryEverySecond->setChecked(true);
    // Several rounds must pass at one query interval each, so this wait is three times the usual
    // bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsWith("pan position reply") >= 3; }, 3 * kWaitMs));
    EXPECT_EQ(Reading(), "0.00\u00B0|0.00\u00B0|0.0 %");

    Monitor->CheckBoxQueryEverySecond->setChecked(false);
    // The count is taken right after unticking. Two whole intervals later it must not have grown.
    const int queries = RowsWith("query pan position");
    // A query already on its way may still be answered; no new one goes out.
    QTest::qWait(2 * TFormBusMonitor::kQueryIntervalMs);
    EXPECT_EQ(RowsWith("query pan position"), queries);

    // Closing the window stops the asking too.
    Monitor->CheckBoxQueryEverySecond->setChecked(true);
    // Closing the window unticks the box and stops the timer, so nothing keeps asking in the
    // background.
    Monitor->close();
    EXPECT_FALSE(Monitor->CheckBoxQueryEverySecond->isChecked());
    EXPECT_FALSE(Monitor->TimerQueryPosition->isActive());
}

TEST_F(MonitorPosition, ADomeThatNeverAnswersGivesOneClearLineAndNothingWaits)
{
    // The simulated dome answers only device 3.
    ASSERT_NO_FATAL_FAILURE(Start({"--address", "3"}));
    // Device 1 is asked although only device 3 answers, so the queries go out and no reply ever
    // comes.
    Form->EditID->setText(QStringLiteral("1"));
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    EXPECT_EQ(Status(), "Position query sent to device 1.");
    // The window stays enabled while the round waits: the wait runs on a timer, not on a blocking
    // read.
    EXPECT_TRUE(Monitor->isEnabled());
    ASSERT_TRUE(StatusBecomes("No position reply from device 1.")) << Status();
    EXPECT_EQ(Reading(), "-|-|-");
    // Once the timeout line shows, the reply timer has stopped and the readings stay at dashes.
    EXPECT_FALSE(Monitor->TimerPositionReply->isActive());

    // Device 3 answers: the next round reads it.
    Form->EditID->setText(QStringLiteral("3"));
    // A new round with the right ID succeeds, so the round that timed out left nothing behind.
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    ASSERT_TRUE(StatusStartsWith("Device 3 replied at ")) << Status();
}

TEST_F(MonitorPosition, NothingIsSentWhileNotConnectedOrWithABadPosition)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    struct TCase {
        const char* Pan;
        const char* Tilt;
        const char* Zoom;
        const char* Status;
    };
    // Pan and tilt accept 0 to 359.99 and zoom 0 to 100. An empty field is refused like one out of
    // range.
    const TCase cases[] = {
        {"360", "0", "0", "Pan must be 0 to 359.99 degrees."},
        {"", "0", "0", "Pan must be 0 to 359.99 degrees."},
        {"0", "-5", "0", "Tilt must be 0 to 359.99 degrees."},
        {"0", "0", "100.5", "Zoom must be 0 to 100 percent."},
    };
    for (const TCase& c : cases) {
        Monitor->EditGotoPan->setText(QString::fromLatin1(c.Pan));
        Monitor->EditGotoTilt->setText(QString::fromLatin1(c.Tilt));
        Monitor->EditGotoZoom->setText(QString::fromLatin1(c.Zoom));
        QTest::mouseClick(Monitor->ButtonGotoPosition, Qt::LeftButton);
        EXPECT_EQ(Status(), c.Status);
    }

    // Unticking Connect closes the port. After that, both buttons give the same hint and write
    // nothing.
    Form->CheckBoxConnect->setChecked(false);
    const std::string notConnected = "Not connected: tick \"Connect\" on the Controller tab first.";
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    EXPECT_EQ(Status(), notConnected);
    // Zoom is set back to a valid value, so the goto fails only because there is no connection.
    Monitor->EditGotoZoom->setText(QStringLiteral("1"));
    QTest::mouseClick(Monitor->ButtonGotoPosition, Qt::LeftButton);
    EXPECT_EQ(Status(), notConnected);
    // Lets any queued rows arrive before checking that none were made.
    QCoreApplication::processEvents();
    EXPECT_EQ(Monitor->Model().rowCount(), 0) << "nothing was written";
}

TEST_F(MonitorPosition, AQueryThatCannotBeWrittenIsReportedAsEveryFailedWrite)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // The port is closed underneath the window while Connect stays ticked, so the next write
    // fails.
    Form->SerialPort.Close();
    QTest::mouseClick(Monitor->ButtonQueryPosition, Qt::LeftButton);
    EXPECT_EQ(Status(), "Position query not sent.");
    EXPECT_TRUE(Form->Memo->Lines().contains(QStringLiteral("Command not sent.")));
    // The failed write unticks Connect and logs "Command not sent.", as any failed command does.
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
    EXPECT_FALSE(Monitor->TimerPositionReply->isActive());
    // Only the pan query was tried: the first failed write ends the round, and its single row is
    // marked as failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor->Model().rowCount() == 1; }, kWaitMs));
    EXPECT_EQ(RowsWith("query pan position"), 1);
    EXPECT_TRUE(Monitor->Model().ShownRow(0).WriteFailed) << "the rest was not sent";
}

} // namespace
