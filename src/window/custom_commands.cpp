// The 17 custom command buttons: sending their commands, and redefining one
// in the editor dialog with a right click.

#include <algorithm>

#include "gui/component_helpers.h"
#include "window/tformtarvik.h"
#include "editor/tformeditcustomcommand.h"

void TFormTarvik::BindCustomCommandHandlers()
{
    for (TButton* button : CustomCommandButtons) {
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonCustomCommandClick(button); });
        connect(button, &TButton::MouseDown, this,
                [this, button](Qt::MouseButton mouseButton) { ButtonCustomPresetMouseDown(button, mouseButton); });
    }
}

void TFormTarvik::ButtonCustomCommandClick(const QObject* sender)
{
    if (!CheckBoxConnect->isChecked())
        return;
    const int index = TagOf(sender);
    if (index < 0 || index >= kCustomCommandCount)
        return;
    // A raw command names no device: the ID box is left as it is.
    const bool raw = CustomCommands[index].CommandType == ccUser;
    Station.SendCustomCommand(index, raw ? 0 : static_cast<uint8_t>(ReadEditNumber(EditID, 0)));
}

void TFormTarvik::ButtonCustomPresetMouseDown(const QObject* sender, Qt::MouseButton mouseButton)
{
    if (mouseButton != Qt::RightButton)
        return;
    const int index = TagOf(sender);
    if (index < 0 || index >= kCustomCommandCount)
        return;
    if (FormEditCustomCommand.isNull())
        FormEditCustomCommand = new TFormEditCustomCommand(this);

    // The editor works on a copy, so Cancel leaves the button as it was.
    TCustomCommand working;
    working.Assign(CustomCommands[index]);
    if (!FormEditCustomCommand->Execute(working))
        return;
    CustomCommands[index].Assign(working);
    CustomCommandButtons[index]->setText(QString::fromStdString(working.Caption));
}
