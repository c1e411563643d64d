// The message log: appending, the cleaner's trimming and scrolling, and the
// newest line shown when the operator opens the messages page.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

#include "window/log_rules.h"
#include "window/tformtarvik.h"
#include "recording_desktop.h"
#include "support/loopback_port.h"

namespace {

// A window past its first tick, so the settings it restores there change
// nothing under the test.
std::unique_ptr<TFormTarvik> MakeWindow()
{
    auto form = std::make_unique<TFormTarvik>(std::make_shared<TRecordingDesktop>());
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 5000));
    return form;
}

// Each line reads "line i", so a test can tell from a line's text which call wrote it.
void AddLines(TFormTarvik& form, int count)
{
    for (int i = 0; i < count; ++i)
        form.LogLine(QStringLiteral("line %1").arg(i));
}

// Lines `first` to `first + count - 1`, written in one batch as a
// data-reader tick writes its echo.
void AddBatch(TFormTarvik& form, int first, int count)
{
    // The batch lives until the end of the function, so every line of the loop reaches the memo
    // together when it is destroyed.
    const TFormTarvik::TLogBatch batch(form);
    for (int i = first; i < first + count; ++i)
        form.LogLine(QStringLiteral("line %1").arg(i));
}

// The line at the bottom edge of the memo's view.
int LineAtBottomOfView(const TMemo& memo)
{
    // Takes the text position 2 px inside the bottom-left corner of the viewport and returns the
    // block (line) drawn there.
    return memo.cursorForPosition(QPoint(2, memo.viewport()->height() - 2)).blockNumber();
}

TEST(MemoTrimming, DropsFiveHundredOnlyPastAThousand)
{
    // Trimming starts only past 1000 lines, and it drops 500 however far past that the log is:
    // 1000 drops nothing, 1001 drops 500, and so does 100000.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {999, 0}, {1000, 0}, {1001, 500}, {1600, 500}, {100000, 500}};
    for (const auto& [lines, dropped] : cases)
        EXPECT_EQ(MemoLinesToDrop(lines), dropped) << lines;
}

TEST(MessageLog, LinesAreKeptInOrderIncludingEmptyOnes)
{
    auto form = MakeWindow();
    // Empties what the window logged while starting, so the counts cover only this test's lines.
    form->Memo->SetLines({});
    form->LogLine("");
    form->LogLine("Connecting....");
    // A non-ASCII line must come back unchanged.
    form->LogLine(QString::fromLatin1("\xE9t\xE9"));
    ASSERT_EQ(form->Memo->Count(), 3);
    EXPECT_EQ(form->Memo->Lines(), (QStringList{"", "Connecting....", QString::fromLatin1("\xE9t\xE9")}));
}

TEST(MessageLog, CleanerKeepsAThousandAndCutsBackByFiveHundred)
{
    // AfterTicks lists the count expected after each successive cleaner tick.
    struct TCase {
        int Lines;
        std::vector<int> AfterTicks;
    };
    // Tracing 1600: the first tick drops 500 to leave 1100, the second drops 500 to leave 600, and
    // the third drops nothing because 600 is not past 1000.
    const TCase cases[] = {
        {1000, {1000}},
        {1001, {501}},
        {1600, {1100, 600, 600}},
    };
    for (const TCase& test : cases) {
        auto form = MakeWindow();
        form->Memo->SetLines({});
        AddLines(*form, test.Lines);
        for (const int remaining : test.AfterTicks) {
            // The cleaner slot is called directly, so no waiting on its timer.
            form->TimerMemoCleanerTimer();
            ASSERT_EQ(form->Memo->Count(), remaining) << test.Lines;
            // The newest lines stay, the oldest go.
            EXPECT_EQ(form->Memo->Line(0), QStringLiteral("line %1").arg(test.Lines - remaining));
            EXPECT_EQ(form->Memo->Line(remaining - 1), QStringLiteral("line %1").arg(test.Lines - 1));
        }
    }
}

TEST(MessageLog, CleanerBringsTheNewestLineBackIntoView)
{
    auto form = MakeWindow();
    // The messages page is shown first, so the memo has a real viewport and a scroll range.
    form->PageControlBottom->SetActivePage(form->TabSheetMessages);
    AddLines(*form, 300);
    QApplication::processEvents();
    QScrollBar* scroll = form->Memo->verticalScrollBar();
    // 300 lines must overflow the view; without a range, "at the maximum" would prove nothing.
    ASSERT_GT(scroll->maximum(), 0);
    // Scrolling to the top first means only the cleaner can have moved the bar back to the bottom.
    scroll->setValue(0);
    form->TimerMemoCleanerTimer();
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST(MessageLog, OpeningTheMessagesPageByHandShowsTheNewestLine)
{
    auto form = MakeWindow();
    AddLines(*form, 300);
    form->PageControlBottom->SetActivePage(form->TabSheetMessages);
    QApplication::processEvents();
    // Caret and scroll bar both go to the top, and the log is then hidden. Showing the end again
    // must come from the tab click.
    form->Memo->moveCursor(QTextCursor::Start);
    form->Memo->verticalScrollBar()->setValue(0);
    form->PageControlBottom->SetActivePage(form->TabSheetSettings);

    QTabBar* bar = form->PageControlBottom->tabBar();
    // Clicked on the tab's rectangle as an operator would, not switched with SetActivePage.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(form->PageControlBottom->indexOf(form->TabSheetMessages)).center());
    ASSERT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    QApplication::processEvents();
    // A switch made by hand moves the caret to the end as well as scrolling there.
    EXPECT_TRUE(form->Memo->textCursor().atEnd());
    QScrollBar* scroll = form->Memo->verticalScrollBar();
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_GT(scroll->maximum(), 0);
}

TEST(MessageLog, BringingTheLogToTheFrontFromCodeLeavesTheCaret)
{
    auto form = MakeWindow();
    AddLines(*form, 50);
    form->Memo->moveCursor(QTextCursor::Start);
    // Shows the page from code, which must leave the caret at 0 where it was put.
    form->ShowMessagesPage();
    EXPECT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages);
    EXPECT_EQ(form->Memo->textCursor().position(), 0);
}

TEST(MessageLog, NeverHoldsMoreThanItsLimitBetweenTwoCleanings)
{
    auto form = MakeWindow();
    form->Memo->SetLines({});
    // 100,000 lines before the next cleaner tick: most in batches, as a busy
    // line's echo comes, some one by one, as single messages come.
    constexpr int kLines = 100000;
    // The largest count seen after each single line or closed batch; the test expects it to reach
    // the limit and never go past it.
    int most = 0;
    int written = 0;
    while (written < kLines) {
        // The first 500 lines of each block of 20000 are single lines; the rest come in batches of
        // up to 3300. So the limit is crossed both ways.
        if (written % 20000 < 500) {
            form->LogLine(QStringLiteral("line %1").arg(written++));
        } else {
            // min keeps the last batch from running past kLines.
            const int count = std::min(3300, kLines - written);
            AddBatch(*form, written, count);
            written += count;
        }
        most = std::max(most, form->Memo->Count());
    }
    EXPECT_EQ(most, kMemoLineLimit);
    ASSERT_EQ(form->Memo->Count(), kMemoLineLimit);
    // The oldest lines go: the first line kept is number kLines - kMemoLineLimit, and the last is
    // the newest.
    EXPECT_EQ(form->Memo->Line(0), QStringLiteral("line %1").arg(kLines - kMemoLineLimit));
    EXPECT_EQ(form->Memo->Line(kMemoLineLimit - 1), QStringLiteral("line %1").arg(kLines - 1));

    // The cleaner's own rule still holds below the limit.
    form->TimerMemoCleanerTimer();
    // On a full log the cleaner removes kMemoDropLines lines. The first kept line therefore moves
    // on by the same amount.
    ASSERT_EQ(form->Memo->Count(), kMemoLineLimit - kMemoDropLines);
    EXPECT_EQ(form->Memo->Line(0), QStringLiteral("line %1").arg(kLines - kMemoLineLimit + kMemoDropLines));
}

TEST(MessageLog, TheLimitDropsTheOldestLinesAtOnce)
{
    struct TCase {
        int Batch;
        int Singles;
        int FirstKept;
    };
    const TCase cases[] = {
        {kMemoLineLimit - 1, 0, 0},
        {kMemoLineLimit, 0, 0},
        {kMemoLineLimit + 1, 0, 1},
        {3 * kMemoLineLimit, 0, 2 * kMemoLineLimit},
        {kMemoLineLimit - 1, 1, 0},
        {kMemoLineLimit, 1, 1},
        {kMemoLineLimit, 2, 2},
    };
    for (const TCase& test : cases) {
        auto form = MakeWindow();
        form->Memo->SetLines({});
        AddBatch(*form, 0, test.Batch);
        for (int i = 0; i < test.Singles; ++i)
            form->LogLine(QStringLiteral("line %1").arg(test.Batch + i));
        const int total = test.Batch + test.Singles;
        // The count is capped at the limit whatever the mix of batch and single lines.
        ASSERT_EQ(form->Memo->Count(), std::min(total, kMemoLineLimit)) << test.Batch << "+" << test.Singles;
        EXPECT_EQ(form->Memo->Line(0), QStringLiteral("line %1").arg(test.FirstKept))
            << test.Batch << "+" << test.Singles;
        EXPECT_EQ(form->Memo->Line(form->Memo->Count() - 1), QStringLiteral("line %1").arg(total - 1));
    }
}

TEST(MessageLog, ABatchGoesIntoTheLogInOneEditAndInOrder)
{
    auto form = MakeWindow();
    form->Memo->SetLines({QStringLiteral("before")});
    int edits = 0;
    // contentsChange fires once per change to the document, so it counts how many separate edits
    // reached the memo.
    QObject::connect(form->Memo->document(), &QTextDocument::contentsChange, form.get(), [&] { ++edits; });
    const uint8_t frame[] = {0xFF, 0x01, 0x00, 0x02, 0x20, 0x00, 0x23};
    // LogHexLine writes the prefix and then each byte as two upper-case hex digits, with spaces
    // between them, as the expected text shows.
    QStringList expected{QStringLiteral("before")};
    {
        const TFormTarvik::TLogBatch batch(*form);
        for (int i = 0; i < 3000; ++i) {
            form->LogHexLine("<<", frame, sizeof frame);
            expected.append(QStringLiteral("<< FF 01 00 02 20 00 23"));
            // After every 1000th frame a plain message is put in, so the order of hex lines and
            // plain lines is checked too: 3000 frames, 3 messages and one empty line.
            if (i % 1000 == 999) {
                form->LogLine("Frame checksum incorrect");
                expected.append(QStringLiteral("Frame checksum incorrect"));
            }
        }
        {
            // A batch inside another joins it.
            const TFormTarvik::TLogBatch inner(*form);
            form->LogLine("");
            expected.append(QString());
        }
        // While the batch is open nothing has reached the memo; only "before" is there.
        EXPECT_EQ(form->Memo->Count(), 1);
    }
    // The outer batch adds its 3004 lines in one edit when it closes. The inner batch adds no edit
    // of its own.
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(form->Memo->Lines(), expected);

    // Outside a batch a line goes in at once.
    form->LogLine("Port not connected.");
    // The single line made the second edit, right away.
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(form->Memo->Line(form->Memo->Count() - 1), QStringLiteral("Port not connected."));
}

TEST(MessageLog, AMessageThatBringsTheLogForwardIsInView)
{
    // Each trigger writes a message that brings the log to the front: after
    // its line (the serial port, the remote host) or before it (the server).
    struct TCase {
        const char* Message;
        std::function<void(TFormTarvik&)> Trigger;
    };
    TIPSocket occupied;
    TIPEndpoint occupiedAddress;
    ASSERT_TRUE(occupiedAddress.Parse("127.0.0.1"));
    ASSERT_TRUE(occupied.CreateSocket() && occupied.Bind(occupiedAddress) && occupied.Listen(1) &&
                occupied.LocalEndpoint(occupiedAddress));
    const TCase cases[] = {
        {"Error opening port - ",
         [](TFormTarvik& form) {
             // A path that does not exist, so opening the port fails.
             form.ComboBoxPort->setEditText(QStringLiteral("/nonexistent/tarvik-port"));
             form.CheckBoxConnect->setChecked(true);
         }},
        {"Remote host not respond: ",
         [](TFormTarvik& form) {
             form.PageControlPortSettings->SetActivePage(form.TabSheetPortSettingsTCP);
             form.EditRemoteHost->setText(QStringLiteral("127.0.0.1"));
             // A loopback port from FreeLoopbackPort, so the connection attempt finds no answer.
             form.EditRemotePort->setText(QString::number(FreeLoopbackPort()));
             form.CheckBoxConnect->setChecked(true);
         }},
        {"Activation server error: ",
         [&](TFormTarvik& form) {
             QComboBox* address = form.ComboBoxLocalAddress;
             address->setCurrentIndex(address->findText(QStringLiteral("127.0.0.1")));
             form.EditLocalPort->setText(QString::number(occupiedAddress.Port));
             form.CheckBoxServer->setChecked(true);
         }},
    };
    for (const TCase& test : cases) {
        auto form = MakeWindow();
        form->PageControlBottom->SetActivePage(form->TabSheetMessages);
        AddLines(*form, 300);
        QApplication::processEvents();
        // The operator reads old lines, then looks at another page.
        form->Memo->moveCursor(QTextCursor::Start);
        QScrollBar* scroll = form->Memo->verticalScrollBar();
        scroll->setValue(0);
        form->PageControlBottom->SetActivePage(form->TabSheetSettings);
        // Lines already in the log are skipped, so only what the trigger wrote is searched.
        const int before = form->Memo->Count();

        test.Trigger(*form);
        QApplication::processEvents();

        ASSERT_EQ(form->PageControlBottom->ActivePage(), form->TabSheetMessages) << test.Message;
        // The trigger's message must appear exactly once among the new lines.
        EXPECT_TRUE(form->Memo->Lines().mid(before).filter(QLatin1String(test.Message)).size() == 1) << test.Message;
        EXPECT_GT(scroll->maximum(), 0) << test.Message;
        EXPECT_EQ(scroll->value(), scroll->maximum()) << test.Message;
        // Checks that the newest line is actually drawn at the bottom edge, not only that the bar
        // sits at its maximum.
        EXPECT_EQ(LineAtBottomOfView(*form->Memo), form->Memo->Count() - 1) << test.Message;
        // A switch made by the program leaves the caret where it was.
        EXPECT_EQ(form->Memo->textCursor().position(), 0) << test.Message;
    }
}

} // namespace
