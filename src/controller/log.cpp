// The message log: one line per message, kept to a bounded length.

#include <QScrollBar>
#include <QTextCursor>

#include "controller/log_rules.h"
#include "controller/tformtarvik.h"

TFormTarvik::TLogBatch::TLogBatch(TFormTarvik& form) : Form(form)
{
    ++Form.LogBatchDepth;
}

TFormTarvik::TLogBatch::~TLogBatch()
{
    if (--Form.LogBatchDepth == 0)
        Form.FlushLog();
}

void TFormTarvik::LogLine(const QString& line)
{
    if (LogBatchDepth == 0) {
        Memo->Add(line);
        return;
    }
    PendingLogLines.append(line);
    // The log would drop them at once anyway.
    if (PendingLogLines.size() > Memo->LineLimit() && Memo->LineLimit() > 0)
        PendingLogLines.removeFirst();
}

void TFormTarvik::FlushLog()
{
    Memo->AddLines(PendingLogLines);
    PendingLogLines.clear();
}

void TFormTarvik::ShowMessagesPage()
{
    // The message that brings the log forward must be in view, even when
    // the operator had scrolled up to older lines; the caret stays put.
    FlushLog();
    PageControlBottom->SetActivePage(TabSheetMessages);
    Memo->ScrollToNewest();
}

void TFormTarvik::TimerMemoCleanerTimer()
{
    Memo->DropOldest(MemoLinesToDrop(Memo->Count()));
    // Brings the newest line back into view, even after the operator
    // scrolled up to read older ones.
    QScrollBar* scroll = Memo->verticalScrollBar();
    scroll->setValue(scroll->value() + Memo->Count());
}

void TFormTarvik::PageControlBottomChange()
{
    if (PageControlBottom->ActivePage() != TabSheetMessages)
        return;
    QTextCursor cursor = Memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    Memo->setTextCursor(cursor);
    Memo->ensureCursorVisible();
}
