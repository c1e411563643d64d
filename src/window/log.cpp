// The message log: one line per message, kept to a bounded length.

#include <QScrollBar>
#include <QTextCursor>

#include "window/log_rules.h"
#include "window/tformtarvik.h"

void TFormTarvik::AddLogLines(const QStringList& lines)
{
    if (lines.size() == 1)
        Memo->Add(lines.front());
    else
        Memo->AddLines(lines);
}

void TFormTarvik::ShowMessagesPage()
{
    // The message that brings the log forward must be in view, even when
    // the operator had scrolled up to older lines; the caret stays put.
    Station.FlushLog();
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
