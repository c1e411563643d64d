// Connecting and disconnecting the port, and the warning when a connection
// fails or breaks.

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QScrollBar>

#include "gui/busy_cursor.h"
#include "gui/noted_item_delegate.h"
#include "window/tformtarvik.h"

namespace {

// What the drop-down shows beside a port: for a stable name the device it
// leads to, and the adapter's description where sysfs has one.
QString PortNote(const TSerialPortEntry& port)
{
    QString note = port.StableName ? QString::fromLatin1(port.KernelName.c_str()) : QString();
    const QString description = QString::fromUtf8(port.Description.c_str());
    if (!note.isEmpty() && !description.isEmpty())
        note += QStringLiteral(": ");
    return note + description;
}

} // namespace

void TFormTarvik::BindConnectionHandlers()
{
    // toggled, not clicked: a change of the checked state from code must
    // connect or disconnect exactly as the operator's click does.
    connect(CheckBoxConnect, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxConnectClick);
    connect(PageControlPortSettings, &TPageControl::Change, this, &TFormTarvik::PageControlPortSettingsChange);
    connect(ComboBoxPort, &TComboBox::DropDown, this, &TFormTarvik::ComboBoxPortDropDown);
    // Where a write goes while nothing is connected follows the page shown,
    // however it came to be shown.
    connect(PageControlPortSettings, &QTabWidget::currentChanged, this,
            [this] { Station.SetLineSettings(LineSettingsShown()); });
}

void TFormTarvik::CheckBoxConnectClick()
{
    const TBusyCursor busy;
    Station.SetLineSettings(LineSettingsShown());
    Station.SetConnected(CheckBoxConnect->isChecked());
}

TLineSettings TFormTarvik::LineSettingsShown() const
{
    TLineSettings settings;
    settings.Kind = PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial ? TLineKind::Serial : TLineKind::TCP;
    settings.Port = ComboBoxPort->currentText();
    settings.BaudRate = ComboBoxSpeed->currentText();
    settings.RemoteHost = EditRemoteHost->text();
    settings.RemotePort = EditRemotePort->text();
    return settings;
}

void TFormTarvik::FlashDisconnectWarning()
{
    TimerDisconnectWarningColorRemover->stop();
    CheckBoxConnect->SetColor(Qt::red);
    TimerDisconnectWarningColorRemover->start();
}

void TFormTarvik::TimerDisconnectWarningColorRemoverTimer()
{
    TimerDisconnectWarningColorRemover->stop();
    CheckBoxConnect->SetColor(ButtonFaceColor());
}

void TFormTarvik::PageControlPortSettingsChange()
{
    if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsSerial)
        CheckBoxConnect->setEnabled(true);
    else if (PageControlPortSettings->ActivePage() == TabSheetPortSettingsTCP)
        CheckBoxConnect->setEnabled(NetworkReady());
}

void TFormTarvik::ComboBoxPortDropDown()
{
    const QString typedPort = ComboBoxPort->currentText();
    ComboBoxPort->clear();
    for (const TSerialPortEntry& port : ListSerialPorts(SerialPortTree)) {
        // The item's text is the exact path: choosing it makes it the text
        // that is opened and stored under "Port".
        ComboBoxPort->addItem(QString::fromLatin1(port.Path.c_str()));
        ComboBoxPort->setItemData(ComboBoxPort->count() - 1, PortNote(port), TNotedItemDelegate::NoteRole);
    }
    ComboBoxPort->setEditText(typedPort);
    // The drop-down may be wider than the box, so no name is cut short.
    QAbstractItemView* list = ComboBoxPort->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameWidth());
}

void TFormTarvik::RestoreConnection(int socketMode, bool connected)
{
    const int pageCount = PageControlPortSettings->count();
    PageControlPortSettings->SetActivePageIndex(socketMode >= 0 && socketMode < pageCount ? socketMode : 0);
    PageControlPortSettingsChange();
    if (CheckBoxConnect->isEnabled())
        CheckBoxConnect->setChecked(connected);
}

void TFormTarvik::SetControlsEnabled(QWidget* control, bool enabled, bool recursive)
{
    control->setEnabled(enabled);
    // The child list is read afresh on every step, as it may change while
    // the controls react to being enabled.
    for (int i = 0; i < control->children().size(); ++i) {
        auto* child = qobject_cast<QWidget*>(control->children().at(i));
        if (child == nullptr)
            continue;
        if (recursive)
            SetControlsEnabled(child, enabled, true);
        else
            child->setEnabled(enabled);
    }
}
