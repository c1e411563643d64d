#include "gui/noted_item_delegate.h"

QString TNotedItemDelegate::ShownText(const QString& text, const QString& note)
{
    return note.isEmpty() ? text : text + QStringLiteral("  (") + note + QLatin1Char(')');
}

void TNotedItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The size hint comes through here as well, so the list is as wide as
    // the shown text.
    option->text = ShownText(option->text, index.data(NoteRole).toString());
}
