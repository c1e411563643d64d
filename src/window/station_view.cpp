// The window as a view of the engine: the engine's signals bring the
// controls in line, and the operator's options go to the engine.

#include <QSignalBlocker>

#include "common/str_to_int.h"
#include "window/tformtarvik.h"

namespace {

int32_t NumberIn(const QLineEdit* edit)
{
    return StrToIntDef(edit->text().toLatin1().toStdString(), 0);
}

} // namespace

void TFormTarvik::BindStationHandlers()
{
    // The engine gets the memo's line limit before any signal is connected, so its first batch of
    // lines already respects that limit.
    Station.SetPendingLineLimit(Memo->LineLimit());
    connect(&Station, &TStation::LinesLogged, this, &TFormTarvik::AddLogLines);
    connect(&Station, &TStation::MessagesWanted, this, &TFormTarvik::ShowMessagesPage);
    connect(&Station, &TStation::ConnectedChanged, this, &TFormTarvik::ShowConnected);
    connect(&Station, &TStation::DisconnectWarned, this, &TFormTarvik::FlashDisconnectWarning);
    connect(&Station, &TStation::OptionsChanged, this, &TFormTarvik::ShowOptions);
    connect(&Station, &TStation::PieceReceived, this, &TFormTarvik::ShowReceivedPiece);
    connect(&Station, &TStation::MacroStepPlayed, this, &TFormTarvik::ShowMacroStep);
    connect(&Station, &TStation::MacroListChanged, this, &TFormTarvik::MacroListChange);
    connect(&Station, &TStation::PlayingChanged, this, &TFormTarvik::ShowMacroPlaying);

    // Every option the operator sets reaches the engine at once, from a
    // click or from the settings load.
    connect(ComboBoxProtocol, &QComboBox::currentIndexChanged, this, &TFormTarvik::PushOptions);
    for (QCheckBox* box : {static_cast<QCheckBox*>(CheckBoxShowCmd), static_cast<QCheckBox*>(CheckBoxDoubleStopCmd),
                           static_cast<QCheckBox*>(CheckBoxMacroLoop)})
        connect(box, &QCheckBox::toggled, this, &TFormTarvik::PushOptions);
    for (QLineEdit* edit : {EditID, EditSpeed})
        connect(edit, &QLineEdit::textChanged, this, &TFormTarvik::PushOptions);
    // One push at the end of the wiring, so the engine starts from what the controls show and not
    // from its own defaults.
    PushOptions();
}

// Every call sends the whole option set, so a change to any one control also resends the others
// unchanged.
void TFormTarvik::PushOptions()
{
    TStationOptions options;
    options.Protocol = ComboBoxProtocol->currentIndex();
    options.Echo = CheckBoxShowCmd->isChecked();
    options.DoubleStop = CheckBoxDoubleStopCmd->isChecked();
    options.MacroLoop = CheckBoxMacroLoop->isChecked();
    // NumberIn gives 0 for text StrToIntDef cannot parse, so an empty ID or speed edit reaches the
    // engine as 0.
    options.DeviceID = NumberIn(EditID);
    options.Speed = NumberIn(EditSpeed);
    Station.SetOptions(options);
}

void TFormTarvik::ShowOptions(const TStationOptions& options)
{
    // Set as they are, so no handler runs and nothing goes back to the engine.
    auto show = [](QCheckBox* box, bool checked) {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    };
    // Only a different index is set. A protocol outside the combo's range, such as 5 with two
    // entries, selects nothing (-1) instead of a wrong entry.
    if (ComboBoxProtocol->currentIndex() != options.Protocol) {
        const QSignalBlocker quiet(ComboBoxProtocol);
        ComboBoxProtocol->setCurrentIndex(options.Protocol >= 0 && options.Protocol < ComboBoxProtocol->count()
                                              ? options.Protocol
                                              : -1);
    }
    show(CheckBoxShowCmd, options.Echo);
    show(CheckBoxDoubleStopCmd, options.DoubleStop);
    show(CheckBoxMacroLoop, options.MacroLoop);
    // Comparing the parsed number, not the text, leaves the operator's typing alone when it
    // already means the engine's value. For example, "07" stays as typed when DeviceID is 7.
    if (NumberIn(EditID) != options.DeviceID) {
        const QSignalBlocker quiet(EditID);
        EditID->setText(QString::number(options.DeviceID));
    }
    if (NumberIn(EditSpeed) != options.Speed) {
        const QSignalBlocker quiet(EditSpeed);
        EditSpeed->setText(QString::number(options.Speed));
    }
}

void TFormTarvik::ShowConnected(bool connected)
{
    {
        // The blocker's own scope ends before SetControlsEnabled runs, so only setChecked is
        // silenced.
        const QSignalBlocker quiet(CheckBoxConnect);
        CheckBoxConnect->setChecked(connected);
    }
    // The port settings are locked while connected and unlocked on disconnect; the final true also
    // applies this to their child controls.
    SetControlsEnabled(PageControlPortSettings, !connected, true);
}
