// Macros in the real window: recording the send path, the labels and enabled
// states, playback to a pseudo-terminal, and the macro files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/macro_step.h"
#include "common/tick.h"
#include "window/tformtarvik.h"
#include "recording_desktop.h"
#include "station_fixture.h"
#include "support/bytes.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"

namespace {

// Frames in the hex text that Bytes and Hex use, compared with recorded steps and with what
// arrives on the line.
constexpr const char* kStopD = "FF 01 00 00 00 00 01";
constexpr const char* kPanRight32 = "FF 01 00 02 20 00 23";

// What arrives on the far end of the line, chunk by chunk, with the time it
// came; read by a thread of its own while the window's loop runs.
class TLineRecorder {
public:
    // Reader is declared last, so Fd, Lock and Received are already built when the thread starts
    // Run.
    explicit TLineRecorder(int masterFd) : Fd(masterFd), Reader([this](std::stop_token stop) { Run(stop); }) {}

    struct TChunk {
        std::chrono::steady_clock::time_point Time;
        std::vector<uint8_t> Bytes;
    };

    // Returns a copy made under the lock, so callers can walk it while the reader thread keeps
    // appending.
    [[nodiscard]] std::vector<TChunk> Chunks() const
    {
        const std::lock_guard lock(Lock);
        return Received;
    }

    // Joins all chunks, so the check does not depend on how the writes were split.
    [[nodiscard]] std::string AllHex() const
    {
        std::vector<uint8_t> all;
        for (const TChunk& chunk : Chunks())
            all.insert(all.end(), chunk.Bytes.begin(), chunk.Bytes.end());
        return Hex(all);
    }

    [[nodiscard]] size_t ByteCount() const
    {
        size_t count = 0;
        for (const TChunk& chunk : Chunks())
            count += chunk.Bytes.size();
        return count;
    }

private:
    // poll waits at most 10 ms, so a stop request from the jthread's destructor is seen within
    // about that long. A timeout, an error or an empty read is skipped. Each read of up to 256
    // bytes becomes one chunk, stamped with the time it came in.
    void Run(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            pollfd ready{Fd, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0)
                continue;
            uint8_t buffer[256];
            const ssize_t got = read(Fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            const std::lock_guard lock(Lock);
            Received.push_back({std::chrono::steady_clock::now(), std::vector<uint8_t>(buffer, buffer + got)});
        }
    }

    int Fd;
    mutable std::mutex Lock;
    std::vector<TChunk> Received;
    std::jthread Reader; // last: stopped and joined before the rest goes
};

// Whole milliseconds, truncated by duration_cast.
long long MsBetween(const TLineRecorder::TChunk& earlier, const TLineRecorder::TChunk& later)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(later.Time - earlier.Time).count();
}

// A window with its settings in a temporary folder, connected to a
// pseudo-terminal, with a folder of its own for macro files.
class Macros : public StationTest {
protected:
    void SetUp() override
    {
        Open();
        ConnectSerial();
        // The macro folder is made after the window is opened and connected; LoadText and the save
        // tests write their files into it.
        std::filesystem::create_directory(MacroFolder());
    }

    [[nodiscard]] std::string MacroFolder() const { return Folder.Path("macros"); }
    [[nodiscard]] std::string MacroPath(const std::string& name) const { return MacroFolder() + "/" + name; }

    // Playback and the command repeater are stopped before the base TearDown runs.
    void TearDown() override
    {
        if (Form) {
            Form->CheckBoxMacroPlay->setChecked(false);
            Form->TimerCommandRepeater->stop();
        }
        StationTest::TearDown();
    }

    // Loads `text` as a macro file through the load dialog.
    void LoadText(const std::string& text)
    {
        const std::string path = MacroPath("loaded.macro");
        WriteFileText(path, text);
        // FileAnswers queues the path the next file dialog returns. Errors collects each message
        // box the window shows.
        Desktop->FileAnswers.append(QString::fromStdString(path));
        Form->ButtonMacroLoad->click();
        ASSERT_TRUE(Desktop->Errors.isEmpty()) << Desktop->Errors.join(' ').toStdString();
    }

    void Disconnect()
    {
        Form->CheckBoxConnect->setChecked(false);
        // Unchecks the connect box and also closes the port itself, so later writes fail.
        Form->SerialPort.Close();
    }

    // Plays the loaded macro once and waits until playback has ended.
    void PlayOnce(int timeoutMs = 5000)
    {
        Form->CheckBoxMacroPlay->setChecked(true);
        // Playback unchecks its own box when it ends, so waiting for that box waits for the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->CheckBoxMacroPlay->isChecked(); }, timeoutMs));
    }

    // One flag per control. Progress covers both the bar and its label, which Enabled checks are
    // enabled alike.
    struct TEnabled {
        bool Record, Play, Loop, Load, Save, Progress;
        bool operator==(const TEnabled&) const = default;
    };

    [[nodiscard]] TEnabled Enabled() const
    {
        EXPECT_EQ(Form->LabelMacroPosLabel->isEnabled(), Form->ProgressBarMacroPos->isEnabled());
        return {Form->CheckBoxMacroRecord->isEnabled(), Form->CheckBoxMacroPlay->isEnabled(),
                Form->CheckBoxMacroLoop->isEnabled(),   Form->ButtonMacroLoad->isEnabled(),
                Form->ButtonMacroSave->isEnabled(),     Form->ProgressBarMacroPos->isEnabled()};
    }

    [[nodiscard]] std::string Label(const QLabel* label) const { return label->text().toStdString(); }

};

TEST_F(Macros, StartsWithNothingToPlayOrSave)
{
    EXPECT_EQ(Enabled(), (TEnabled{true, false, true, true, false, false}));
    EXPECT_EQ(Label(Form->LabelMacroLength), "-");
    EXPECT_EQ(Label(Form->LabelMacroLengthTime), "-");
    EXPECT_TRUE(Form->MacroList.empty());
    // A PreciseTimer keeps the step spacing close to the recorded delays.
    EXPECT_EQ(Form->TimerMacroPlaying->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(Form->TimerMacroPlaying->isActive());
    EXPECT_EQ(Form->TimerMacroPlayingTime->interval(), 200);
}

TEST_F(Macros, RecordsEachFrameWithTheTimeBeforeIt)
{
    // Recording starts on the Controller tab, whatever showed before.
    Form->PageControlTop->SetActivePage(Form->TabSheetPelcoAnalyzer);
    // Recording switches the top page to the Controller tab and disables every macro control but
    // its own box.
    Form->CheckBoxMacroRecord->setChecked(true);
    EXPECT_EQ(Form->PageControlTop->ActivePage(), Form->TabSheetPTZDriver);
    EXPECT_EQ(Form->height(), 434);
    EXPECT_EQ(Enabled(), (TEnabled{true, false, false, false, false, false}));

    QElapsedTimer clock;
    clock.start();
    // The 2000 ms before the first frame becomes that step's delay, measured from when recording
    // started. So it must be at least 1999 ms and at most 2600 ms.
    QTest::qWait(2000);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            QTest::qWait(100);
        ASSERT_TRUE(Form->SendCommand(1, cmdStop, 0)) << Form->Memo->Lines().join('|').toStdString();
    }
    const qint64 elapsed = clock.elapsed();
    Form->CheckBoxMacroRecord->setChecked(false);

    ASSERT_EQ(Form->MacroList.size(), 3u);
    const uint32_t first = MacroStepDelay(Form->MacroList[0]);
    EXPECT_GE(first, 1999u);
    EXPECT_LE(first, 2600u);
    for (size_t i = 1; i < 3; ++i) {
        const uint32_t delay = MacroStepDelay(Form->MacroList[i]);
        EXPECT_GE(delay, 99u);
        EXPECT_LE(delay, 500u);
    }
    for (const std::string& step : Form->MacroList)
        EXPECT_EQ(step.substr(step.find(' ') + 1), kStopD);
    uint32_t total = 0;
    for (const std::string& step : Form->MacroList)
        total += MacroStepDelay(step);
    // The delays cannot add up to more than the time measured around them, with 1 ms of rounding.
    EXPECT_LE(total, static_cast<uint32_t>(elapsed) + 1);
    EXPECT_EQ(Label(Form->LabelMacroLength), "3");
    // With at least 1999 + 99 + 99 = 2197 ms in total, the label reads "00:02" below 3000 ms. The
    // branch allows a slow run to pass 3000.
    EXPECT_EQ(Label(Form->LabelMacroLengthTime), total < 3000 ? "00:02" : "00:03");
    EXPECT_EQ(Label(Form->LabelMacroLengthTime), QString::fromStdString(MacroTimeText(total)).toStdString());
    // Once a recording has steps, play and save become enabled; the progress controls stay off
    // until playback.
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
}

TEST_F(Macros, AHeldMovementRecordsItsRepetitions)
{
    // With this box unchecked, the test expects one stop step at the end of the recording.
    Form->CheckBoxDoubleStopCmd->setChecked(false);
    Form->CheckBoxMacroRecord->setChecked(true);
    const uint32_t pressed = GetTickCount();
    ASSERT_TRUE(Form->SendCommand(1, cmdRight, 32));
    // The press and two repetitions, however late a busy machine runs the repeater.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->MacroList.size() >= 3; }, 10000));
    Form->SendOperatorStop(1);
    const uint32_t stopped = GetTickCount();
    Form->CheckBoxMacroRecord->setChecked(false);

    ASSERT_GE(Form->MacroList.size(), 4u);
    const size_t last = Form->MacroList.size() - 1;
    for (size_t i = 0; i < last; ++i)
        EXPECT_EQ(MacroStepBytes(Form->MacroList[i]), Bytes(kPanRight32)) << i;
    EXPECT_EQ(MacroStepBytes(Form->MacroList[last]), Bytes(kStopD));
    // Each delay is the time since the step before, so the delays after the
    // press add up to the time from the press to the stop (a step in the same
    // millisecond as the one before, like the stop here, counts as 1 ms).
    uint64_t afterPress = 0;
    for (size_t i = 1; i <= last; ++i)
        afterPress += MacroStepDelay(Form->MacroList[i]);
    // Worked bound: each step after the press adds its delay, and a step rounded up to 1 ms can
    // add at most 1 ms. So the sum stays within stopped - pressed plus one per step.
    EXPECT_LE(afterPress, stopped - pressed + last);
}

TEST_F(Macros, RecordsWhatFailsToBeWrittenToo)
{
    Disconnect();
    Form->CheckBoxMacroRecord->setChecked(true);
    const std::vector<uint8_t> raw = Bytes("01 02 03");
    // The write fails because the port is closed, but the bytes are still recorded as a step.
    EXPECT_FALSE(Form->WriteToPort(raw.data(), 3));
    // A write of nothing is no step.
    EXPECT_TRUE(Form->WriteToPort(raw.data(), 0));
    Form->CheckBoxMacroRecord->setChecked(false);
    ASSERT_EQ(Form->MacroList.size(), 1u);
    EXPECT_EQ(MacroStepBytes(Form->MacroList[0]), raw);
}

TEST_F(Macros, ARecordingWithoutStepsLeavesNothingToPlay)
{
    Form->CheckBoxMacroRecord->setChecked(true);
    Form->CheckBoxMacroRecord->setChecked(false);
    // A recording without steps leaves play, loop and save disabled; load stays enabled.
    EXPECT_EQ(Enabled(), (TEnabled{true, false, false, true, false, false}));
    EXPECT_EQ(Label(Form->LabelMacroLength), "-");

    // A new recording empties the macro that was there.
    LoadText("100 FF 01 00 00 00 00 01\r\n200 01\r\n");
    EXPECT_EQ(Label(Form->LabelMacroLength), "2");
    Form->CheckBoxMacroRecord->setChecked(true);
    // Starting a recording empties the list at once: the length shows "-" and the time "00:00".
    EXPECT_EQ(Label(Form->LabelMacroLength), "-");
    EXPECT_EQ(Label(Form->LabelMacroLengthTime), "00:00");
    Form->CheckBoxMacroRecord->setChecked(false);
    EXPECT_TRUE(Form->MacroList.empty());
    EXPECT_EQ(Enabled(), (TEnabled{true, false, false, true, false, false}));
}

TEST_F(Macros, SaveThenLoadGivesTheSameSteps)
{
    Form->CheckBoxMacroRecord->setChecked(true);
    ASSERT_TRUE(Form->SendCommand(1, cmdRight, 32));
    QTest::qWait(30);
    ASSERT_TRUE(Form->SendCommand(1, cmdStop, 0));
    // A different protocol index, so the third step is built with another setting than the first
    // two.
    Form->ComboBoxProtocol->setCurrentIndex(1);
    ASSERT_TRUE(Form->SendCommand(1, cmdPresetGoto, 5));
    Form->CheckBoxMacroRecord->setChecked(false);
    const std::vector<std::string> recorded = Form->MacroList;
    ASSERT_EQ(recorded.size(), 3u);

    const QString path = QString::fromStdString(MacroPath("saved.macro"));
    Desktop->FileAnswers.append(path);
    Form->ButtonMacroSave->click();
    ASSERT_TRUE(Desktop->Errors.isEmpty());
    EXPECT_EQ(Form->MacroFileName, path);
    const std::string text = ReadFileText(path.toStdString());
    // Each step is followed by CRLF, the last one included.
    EXPECT_EQ(text, recorded[0] + "\r\n" + recorded[1] + "\r\n" + recorded[2] + "\r\n");
    // Nothing but the file is left in the folder: the temporary one was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(MacroFolder()), {}), 1);

    // Replaced by another macro, then loaded back.
    LoadText("5 01\r\n");
    ASSERT_EQ(Form->MacroList.size(), 1u);
    Desktop->FileAnswers.append(path);
    Form->ButtonMacroLoad->click();
    EXPECT_EQ(Form->MacroList, recorded);
    EXPECT_EQ(Label(Form->LabelMacroLength), "3");
    uint32_t total = 0;
    for (const std::string& step : recorded)
        total += MacroStepDelay(step);
    EXPECT_EQ(Label(Form->LabelMacroLengthTime), MacroTimeText(total));
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
}

TEST_F(Macros, TheDialogsOfferMacroFilesWhereTheLastOneWas)
{
    // The last macro file sits in a subfolder; the dialog must start in that folder and offer the
    // same name.
    Form->MacroFileName = QString::fromStdString(MacroPath("old/last.macro"));
    // An empty answer acts as a cancelled dialog.
    Desktop->FileAnswers.append(QString()); // cancelled
    Form->ButtonMacroLoad->click();
    ASSERT_EQ(Desktop->OpenDialogs.size(), 1);
    const TDesktop::TFileDialogOptions& options = Desktop->OpenDialogs[0];
    EXPECT_EQ(options.Filter.toStdString(), "Macros of Tarvik (*.macro);;All files (*)");
    EXPECT_EQ(options.DefaultSuffix.toStdString(), "macro");
    EXPECT_EQ(options.InitialDirectory.toStdString(), MacroPath("old"));
    EXPECT_EQ(options.FileName, Form->MacroFileName);

    LoadText("100 01\r\n");
    // The save dialog offers the path of the file loaded last.
    Form->ButtonMacroSave->click(); // no answer left: cancelled
    ASSERT_EQ(Desktop->SaveDialogs.size(), 1);
    EXPECT_EQ(Desktop->SaveDialogs[0].FileName.toStdString(), MacroPath("loaded.macro"));
}

TEST_F(Macros, CancelChangesNothing)
{
    LoadText("100 01\r\n");
    const QString fileName = Form->MacroFileName;
    // One cancel for the load and one for the save.
    Desktop->FileAnswers = {QString(), QString()};
    Form->ButtonMacroLoad->click();
    Form->ButtonMacroSave->click();
    EXPECT_EQ(Form->MacroFileName, fileName);
    EXPECT_EQ(Form->MacroList, std::vector<std::string>{"100 01"});
    EXPECT_TRUE(Desktop->Errors.isEmpty());
    EXPECT_EQ(ReadFileText(fileName.toStdString()), "100 01\r\n");
}

TEST_F(Macros, AnyLineEndLoadsTheSameSteps)
{
    // CR, LF and CRLF each end a line. In the last text, LF followed by CR is two line ends, which
    // gives the empty step. A final line with no line end is still a step.
    const std::vector<std::string> expected = {"100 FF 01 00 00 00 00 01", "200 01", "", "300 02"};
    for (const char* text : {"100 FF 01 00 00 00 00 01\r\n200 01\r\n\r\n300 02\r\n",
                             "100 FF 01 00 00 00 00 01\n200 01\n\n300 02\n",
                             "100 FF 01 00 00 00 00 01\r200 01\r\r300 02",
                             "100 FF 01 00 00 00 00 01\r\n200 01\n\r300 02"}) {
        LoadText(text);
        EXPECT_EQ(Form->MacroList, expected) << text;
        EXPECT_EQ(Label(Form->LabelMacroLength), "4");
        // 100 + 200 + 1 + 300 = 601, because the empty step counts as 1 ms.
        EXPECT_EQ(Label(Form->LabelMacroLengthTime), "00:00"); // 601 ms
    }
}

TEST_F(Macros, AFileThatCannotBeReadIsReportedAndChangesNoStep)
{
    LoadText("100 01\r\n");
    const std::string missing = MacroPath("missing.macro");
    // A directory with a macro file's name, so opening it as a file fails.
    std::filesystem::create_directory(MacroPath("folder.macro"));
    for (const std::string& path : {missing, MacroPath("folder.macro")}) {
        Desktop->Errors.clear();
        Desktop->FileAnswers.append(QString::fromStdString(path));
        Form->ButtonMacroLoad->click();
        ASSERT_EQ(Desktop->Errors.size(), 1) << path;
        // The message starts with the quoted path; the system's reason follows it.
        EXPECT_TRUE(Desktop->Errors[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path.c_str())))
            << Desktop->Errors[0].toStdString();
        EXPECT_EQ(Form->MacroList, std::vector<std::string>{"100 01"});
        EXPECT_EQ(Label(Form->LabelMacroLength), "1");
        EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
        // The chosen path is kept, so the next dialog opens there.
        EXPECT_EQ(Form->MacroFileName.toStdString(), path);
    }
    // After the loop, Errors holds only the directory case, whose reason is "Is a directory."
    EXPECT_EQ(Desktop->Errors[0].toStdString(),
              "Cannot open file \"" + MacroPath("folder.macro") + "\". Is a directory.");
}

// Files that are no macro, chosen by mistake or changed behind the dialog's
// back, are each reported in a message box; the steps in memory stay and
// still play.
TEST_F(Macros, FilesThatAreNoMacroAreReportedAndTheStepsStay)
{
    LoadText("1 FF 01 00 00 00 00 01\r\n");
    namespace fs = std::filesystem;

    // A binary file: a picture's header, zeros, and a line that would read
    // as a step of garbage bytes.
    const std::string binary = MacroPath("picture.macro");
    WriteFileText(binary, std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string(64, '\0') + "\r\n5 FF 01\r\n");
    // Far over the bound, without taking the disk: only its size is looked at.
    const std::string huge = MacroPath("huge.macro");
    WriteFileText(huge, "1 FF 01 00 00 00 00 01\r\n");
    // One byte past kMaxMacroFileBytes.
    fs::resize_file(huge, static_cast<uintmax_t>(kMaxMacroFileBytes) + 1);
    // Chosen in the dialog, then removed before the window reads it.
    const std::string removed = MacroPath("removed.macro");
    WriteFileText(removed, "1 FF 01 00 00 00 00 01\r\n");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {binary, "Not a text file."}, {huge, "File too large."}, {removed, "No such file or directory."}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        Desktop->Errors.clear();
        // Runs after the dialog returns and before the window reads the file. Only the removed
        // case deletes its file here.
        Desktop->WhenFileChosen = [&](const QString& chosen) {
            if (chosen.toStdString() == removed)
                fs::remove(removed);
        };
        Desktop->FileAnswers.append(QString::fromStdString(path));
        Form->ButtonMacroLoad->click();
        ASSERT_EQ(Desktop->Errors.size(), 1);
        EXPECT_EQ(Desktop->Errors[0].toStdString(), "Cannot open file \"" + path + "\". " + reason);
        EXPECT_EQ(Form->MacroList, std::vector<std::string>{"1 FF 01 00 00 00 00 01"});
        EXPECT_EQ(Label(Form->LabelMacroLength), "1");
        EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
    }
    // Cleared so that later dialogs delete nothing and the lambda's reference captures are not
    // used again.
    Desktop->WhenFileChosen = nullptr;
    PlayOnce();
    // The step kept in memory still plays: its 7 bytes arrive on the line.
    EXPECT_EQ(Received(7), kStopD);
}

// The folder chosen in the save dialog goes away before the window writes:
// reported, and nothing is left behind.
TEST_F(Macros, AFolderRemovedBetweenTheDialogAndTheSaveIsReported)
{
    LoadText("1 FF 01 00 00 00 00 01\r\n");
    const std::string folder = Folder.Path("gone");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/saved.macro";
    // The whole chosen folder goes, after the dialog and before the write.
    Desktop->WhenFileChosen = [&](const QString&) { std::filesystem::remove_all(folder); };
    Desktop->FileAnswers.append(QString::fromStdString(path));
    Form->ButtonMacroSave->click();
    ASSERT_EQ(Desktop->Errors.size(), 1);
    EXPECT_EQ(Desktop->Errors[0].toStdString(), "Cannot create file \"" + path + "\". No such file or directory.");
    // The failed save must not have made the folder again.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Form->MacroList, std::vector<std::string>{"1 FF 01 00 00 00 00 01"});
}

TEST_F(Macros, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    LoadText("100 01\r\n");
    // Saving into a folder that does not exist.
    const std::string nowhere = MacroPath("no such folder/a.macro");
    Desktop->FileAnswers.append(QString::fromStdString(nowhere));
    Form->ButtonMacroSave->click();
    ASSERT_EQ(Desktop->Errors.size(), 1);
    EXPECT_EQ(Desktop->Errors[0].toStdString(),
              "Cannot create file \"" + nowhere + "\". No such file or directory.");
    // The chosen path is kept even though the save failed.
    EXPECT_EQ(Form->MacroFileName.toStdString(), nowhere);
    EXPECT_EQ(Form->MacroList, std::vector<std::string>{"100 01"});

    // Saving over a file that is a folder leaves the folder alone.
    std::filesystem::create_directory(MacroPath("folder.macro"));
    Desktop->FileAnswers.append(QString::fromStdString(MacroPath("folder.macro")));
    Form->ButtonMacroSave->click();
    // A second message box, for the path that is a folder.
    EXPECT_EQ(Desktop->Errors.size(), 2);
    EXPECT_TRUE(std::filesystem::is_directory(MacroPath("folder.macro")));
    // The file loaded earlier is left as it was.
    EXPECT_EQ(ReadFileText(MacroPath("loaded.macro")), "100 01\r\n");
}

TEST_F(Macros, PlaybackPutsTheStepsOnTheLineWithTheirSpacing)
{
    // The delays 50 + 300 + 150 give 500 ms. That is the progress bar's maximum and the least time
    // playback can take.
    LoadText("50 FF 01 00 02 20 00 23\r\n300 A0 00 00 00 00 00 AF 0F\r\n150 01 02 03\r\n");
    TLineRecorder line(Pty.MasterFd());
    QElapsedTimer clock;
    clock.start();
    Form->CheckBoxMacroPlay->setChecked(true);
    // During playback only play, loop and the progress controls are enabled.
    EXPECT_EQ(Enabled(), (TEnabled{false, true, true, false, false, true}));
    EXPECT_EQ(Form->ProgressBarMacroPos->maximum(), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->CheckBoxMacroPlay->isChecked(); }, 5000));
    EXPECT_GE(clock.elapsed(), 500);
    // 7 + 8 + 3 = 18 bytes make up the three frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.ByteCount() >= 18; }, 2000));
    QTest::qWait(100);

    EXPECT_EQ(line.AllHex(), "FF 01 00 02 20 00 23 A0 00 00 00 00 00 AF 0F 01 02 03");
    const std::vector<TLineRecorder::TChunk> chunks = line.Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    // The gap between the first two chunks is the second step's 300 ms delay. The bounds leave 10
    // ms below it and a wide margin above for a slow machine.
    EXPECT_GE(MsBetween(chunks[0], chunks[1]), 290);
    EXPECT_LE(MsBetween(chunks[0], chunks[1]), 1200);
    EXPECT_GE(MsBetween(chunks[1], chunks[2]), 140);
    EXPECT_LE(MsBetween(chunks[1], chunks[2]), 800);
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
    EXPECT_FALSE(Form->TimerMacroPlaying->isActive());
    EXPECT_FALSE(Form->TimerMacroPlayingTime->isActive());
}

TEST_F(Macros, MalformedLinesPlayAsTheirDelayAndByteRulesSay)
{
    const std::string garbage = "x\x01y%z\x7F\xFF q!\tzz";
    // Line by line: a delay of 0 plays as 1 ms; "FF 01" has no delay it can read, so it gets 1 ms
    // and sends 01; "500 " waits 500 ms and sends nothing; the garbage line gets 1 ms. That is 503
    // ms in all.
    LoadText("0 FF 01 00 00 00 00 01\r\nFF 01\r\n500 \r\n" + garbage + "\r\n");
    EXPECT_EQ(Form->MacroStepDelay(0), 1u);
    EXPECT_EQ(Form->MacroStepDelay(1), 1u);
    EXPECT_EQ(Form->MacroStepDelay(2), 500u);
    EXPECT_EQ(Form->MacroStepDelay(3), 1u);
    EXPECT_EQ(Form->MacroDuration(), 503u);

    TLineRecorder line(Pty.MasterFd());
    QElapsedTimer clock;
    clock.start();
    PlayOnce();
    EXPECT_GE(clock.elapsed(), 500);
    const std::vector<uint8_t> garbageBytes = MacroStepBytes(garbage);
    // 7 bytes of the stop frame, 1 byte of 01, and whatever MacroStepBytes makes of the garbage.
    const size_t expectedCount = 7 + 1 + garbageBytes.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.ByteCount() >= expectedCount; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(line.AllHex(), std::string(kStopD) + " 01 " + Hex(garbageBytes));

    // The line of a delay alone sends nothing but keeps its 500 ms.
    const std::vector<TLineRecorder::TChunk> chunks = line.Chunks();
    ASSERT_GE(chunks.size(), 2u);
    // The first and last chunks lie on either side of the 500 ms step.
    EXPECT_GE(MsBetween(chunks.front(), chunks.back()), 490);
}

TEST_F(Macros, ALoopStartsOverAfterTheFirstStepsOwnDelay)
{
    // A round is 200 + 100 = 300 ms, so the progress bar never passes 300.
    LoadText("200 01\r\n100 02\r\n");
    Form->CheckBoxMacroLoop->setChecked(true);
    TLineRecorder line(Pty.MasterFd());
    Form->CheckBoxMacroPlay->setChecked(true);

    // The bar climbs through a round and starts again from 0 with the next one.
    int highest = 0;
    bool restarted = false;
    QElapsedTimer clock;
    clock.start();
    // Runs until at least three rounds of two bytes have arrived and the bar has been seen
    // starting over, with a 20 s cap.
    while (clock.elapsed() < 20000 && (line.ByteCount() < 6 || !restarted)) {
        QTest::qWait(20);
        const int position = Form->ProgressBarMacroPos->value();
        // Only a drop after the bar has reached 150 counts as a new round.
        if (position < highest && highest >= 150)
            restarted = true;
        highest = std::max(highest, position);
    }
    EXPECT_TRUE(restarted);
    EXPECT_LE(highest, 300);
    EXPECT_TRUE(Form->CheckBoxMacroPlay->isChecked());
    EXPECT_EQ(Enabled(), (TEnabled{false, true, true, false, false, true}));

    Form->CheckBoxMacroPlay->setChecked(false);
    // Longer than one 300 ms round, so any write already under way has arrived before the chunks
    // are read.
    QTest::qWait(350);
    const std::vector<TLineRecorder::TChunk> chunks = line.Chunks();
    ASSERT_GE(chunks.size(), 6u);
    for (size_t i = 0; i < chunks.size(); ++i)
        EXPECT_EQ(Hex(chunks[i].Bytes), i % 2 == 0 ? "01" : "02") << i;
    // The first step of a new round waits its own 200 ms after the last step,
    // not the 100 ms of the step before (the margin is for the recorder
    // thread, which a busy machine may wake late).
    EXPECT_GE(MsBetween(chunks[1], chunks[2]), 150);
    EXPECT_GE(MsBetween(chunks[3], chunks[4]), 150);
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
}

TEST_F(Macros, PlaybackWithoutAPortStopsAtTheFirstStep)
{
    // Each step waits 100 ms. With the port closed, the first write fails and playback ends there.
    LoadText("100 FF 01 00 00 00 00 01\r\n100 02\r\n");
    Disconnect();
    // With command echo off, the log could grow only through an error message.
    Form->CheckBoxShowCmd->setChecked(false);
    const int logLines = Form->Memo->Count();
    QElapsedTimer clock;
    clock.start();
    PlayOnce();
    // The first step's 100 ms delay still passes before the failing write, less a 10 ms margin.
    EXPECT_GE(clock.elapsed(), 90);
    // Playback stopped on the first step, so the step index is still 1.
    EXPECT_EQ(Form->MacroStepIndex, 1u);
    // No message, and the connect box is left as it was.
    EXPECT_EQ(Form->Memo->Count(), logLines);
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
}

TEST_F(Macros, TheOperatorCanStopPlayback)
{
    LoadText("100 01\r\n5000 02\r\n");
    TLineRecorder line(Pty.MasterFd());
    Form->CheckBoxMacroPlay->setChecked(true);
    // The first step goes out after 100 ms. The second is 5000 ms away, so the stop comes while
    // playback waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.ByteCount() == 1; }, 2000));
    Form->CheckBoxMacroPlay->setChecked(false);
    EXPECT_FALSE(Form->TimerMacroPlaying->isActive());
    // Stopping by hand resets the progress bar to 0.
    EXPECT_EQ(Form->ProgressBarMacroPos->value(), 0);
    EXPECT_EQ(Enabled(), (TEnabled{true, true, true, true, true, false}));
}

struct TTimeCase {
    const char* File;
    const char* Shown;
};

TEST_F(Macros, TheTimeLabelShowsHoursFromOneHourOn)
{
    // Seconds are truncated and hours wrap at 24. 4294967295 ms is 1193 h 2 min 47 s, and 1193 mod
    // 24 = 17. The two 4294967294 ms steps add up without 32-bit wrapping to 8589934588 ms, which
    // is 2386 h 5 min 34 s, shown as 10:05:34. 86400000 ms is exactly 24 h, shown as 00:00:00, and
    // 90000000 ms (25 h) as 01:00:00.
    const TTimeCase cases[] = {
        {"3599999 01\r\n", "59:59"},
        {"3600000 01\r\n", "01:00:00"},
        {"3000000 01\r\n600000 02\r\n", "01:00:00"},
        {"4294967295 01\r\n", "17:02:47"},
        {"4294967296 01\r\n", "00:00"}, // beyond 32 bits: 1 ms
        {"4294967294 01\r\n4294967294 02\r\n", "10:05:34"},
        {"86400000 01\r\n", "00:00:00"},
        {"90000000 01\r\n", "01:00:00"},
    };
    for (const TTimeCase& test : cases) {
        LoadText(test.File);
        EXPECT_EQ(Label(Form->LabelMacroLengthTime), test.Shown) << test.File;
    }
}

TEST_F(Macros, PlaybackShowsEachFrameOnTheAnalyzer)
{
    Form->PageControlTop->SetActivePage(Form->TabSheetPelcoAnalyzer);
    // Runs the page-change handler directly after the switch.
    Form->PageControlTopChange();
    // Without the fade the lit panels stay plainly yellow for the checks.
    Form->TimerAnalyzerButtonsDisabler->stop();
    LoadText("1 FF 01 00 00 00 00 01\r\n");
    PlayOnce();
    EXPECT_EQ(Form->PanelAnalyzerStop->Color(), QColor(Qt::yellow));
    EXPECT_EQ(Form->PanelFramePelcoD->Color(), QColor(Qt::yellow));
    EXPECT_EQ(Form->LabelAnalyzerIDNo->text(), QStringLiteral("1"));
    // A recognized frame leaves the not-recognized panel unlit.
    EXPECT_NE(Form->PanelFrameNotRecognized->Color(), QColor(Qt::yellow));

    LoadText("1 A0 00 00 07 00 05 AF 0D\r\n");
    PlayOnce();
    EXPECT_EQ(Form->PanelFramePelcoP->Color(), QColor(Qt::yellow));
    EXPECT_EQ(Form->PanelAnalyzerPresetGoto->Color(), QColor(Qt::yellow));
    EXPECT_NE(Form->PanelFrameNotRecognized->Color(), QColor(Qt::yellow));

    // Neither a Pelco-D nor a Pelco-P frame by length and start byte.
    for (const char* other : {"1 FF 01 00 00 00 00\r\n", "1 01 02\r\n", "1 A0 00 00 00 00 00 AF\r\n"}) {
        // Highlights are cleared between cases, so the check sees only this frame.
        Form->ClearHighlights();
        LoadText(other);
        PlayOnce();
        EXPECT_EQ(Form->PanelFrameNotRecognized->Color(), QColor(Qt::yellow)) << other;
    }
}

TEST_F(Macros, PlaybackLightsNothingWhileTheAnalyzerIsHidden)
{
    LoadText("1 FF 01 00 00 00 00 01\r\n1 01\r\n");
    PlayOnce();
    // The analyzer page is not showing, so neither the stop panel nor the not-recognized panel
    // lights.
    EXPECT_NE(Form->PanelAnalyzerStop->Color(), QColor(Qt::yellow));
    EXPECT_NE(Form->PanelFrameNotRecognized->Color(), QColor(Qt::yellow));
}

} // namespace

namespace {

// Answers the real file dialog once it shows: checks what it offers, then
// accepts the file it offers.
QString RunRealDialog(bool save, const TDesktop::TFileDialogOptions& options, QStringList& seenFilters,
                      QString& seenFolder)
{
    // GetOpenFileName and GetSaveFileName block in the dialog's own event loop. A zero-delay
    // single shot therefore runs while the dialog is the active modal widget. An ASSERT failing
    // here returns only from the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenFilters = dialog->nameFilters();
        seenFolder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("macro"));
        // Called through QDialog's public accept; virtual dispatch still runs the file dialog's
        // own accept.
        static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
    });
    // The real desktop shows the real QFileDialog, unlike the recording one.
    TQtDesktop desktop;
    return save ? desktop.GetSaveFileName(nullptr, options) : desktop.GetOpenFileName(nullptr, options);
}

TEST(MacroFileDialogs, TheRealDialogsOfferWhatTheyAreGiven)
{
    TTempFolder folder;
    const QString existing = QString::fromStdString(folder.Path("a.macro"));
    WriteFileText(existing.toStdString(), "1 01\r\n");
    TDesktop::TFileDialogOptions options;
    options.Filter = QStringLiteral("Macros of Tarvik (*.macro);;All files (*)");
    options.DefaultSuffix = QStringLiteral("macro");
    options.InitialDirectory = QString::fromStdString(folder.Path());
    options.FileName = existing;

    QStringList filters;
    QString shownFolder;
    EXPECT_EQ(RunRealDialog(false, options, filters, shownFolder), existing);
    // The filter string, split at ";;", becomes two name filters.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Macros of Tarvik (*.macro)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(shownFolder.toStdString(), folder.Path());

    // A new name without its extension gets ".macro".
    options.FileName = QString::fromStdString(folder.Path("new"));
    // The save dialog adds DefaultSuffix to a name typed without one, so "new" comes back as
    // "new.macro".
    EXPECT_EQ(RunRealDialog(true, options, filters, shownFolder).toStdString(), folder.Path("new.macro"));
}

} // namespace
