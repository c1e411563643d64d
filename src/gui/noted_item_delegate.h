#pragma once

#include <QStyledItemDelegate>

// Shows a note beside each item of a list, from the item's NoteRole data,
// while the item's text alone stays what the list yields when the item is
// chosen: an editable combo box takes the chosen item's text as its own.
class TNotedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int NoteRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    // "text  (note)", or the text alone when there is no note.
    [[nodiscard]] static QString ShownText(const QString& text, const QString& note);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
