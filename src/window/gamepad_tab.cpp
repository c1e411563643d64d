// The Gamepad tab: the controller in use, a live view of it, and the table
// of actions in which the operator rebinds one by pressing or moving the
// control meant for it.

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

#include "gui/component_helpers.h"
#include "window/gamepad_view.h"
#include "gamepad/gamepad_capture.h"
#include "window/tformtarvik.h"

namespace {

// Under the Gamepad tab the bottom pages show, as under the Controller tab.
constexpr int kGamepadPageHeight = 434;

// Passes the view's length along, so text that does not end in a NUL converts whole and no further
// than its end.
QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Builds the tab's widgets at fixed places on the page. It must run before BindGamepadHandlers,
// which connects the combo and the three buttons made here and then fills the table's Control
// column.
void TFormTarvik::CreateGamepadTab()
{
    TabSheetGamepad = new QWidget;
    TabSheetGamepad->setObjectName(QStringLiteral("TabSheetGamepad"));
    PageControlTop->addTab(TabSheetGamepad, QStringLiteral("Gamepad"));
    SetTag(TabSheetGamepad, kGamepadPageHeight);
    QWidget* page = TabSheetGamepad;

    LabelGamepad = new QLabel(QStringLiteral("Controller:"), page);
    LabelGamepad->setObjectName(QStringLiteral("LabelGamepad"));
    LabelGamepad->move(8, 8);
    LabelGamepad->adjustSize();
    ComboBoxGamepad = new TComboBox(page);
    ComboBoxGamepad->setObjectName(QStringLiteral("ComboBoxGamepad"));
    ComboBoxGamepad->setGeometry(72, 4, 256, 21);
    ComboBoxGamepad->setToolTip(QStringLiteral("The controller that drives"));
    ComboBoxGamepad->setPlaceholderText(QStringLiteral("No controller connected"));
    // Stays disabled until ShowGamepadDevices finds at least one device to list.
    ComboBoxGamepad->setEnabled(false);

    PaintBoxGamepadState = new TGamepadView(page);
    PaintBoxGamepadState->setObjectName(QStringLiteral("PaintBoxGamepadState"));
    PaintBoxGamepadState->setGeometry(8, 30, 320, 74);
    PaintBoxGamepadState->SetMessage(QStringLiteral("No controller connected."));

    // One row for each action, with row i holding ActionAt(i). The Bind and Clear buttons turn the
    // current row back into an action with ActionAt, and GamepadCaptureStep finds an action's row
    // with IndexOf.
    TableGamepadBindings = new QTableWidget(static_cast<int>(kGamepadActionCount), 2, page);
    TableGamepadBindings->setObjectName(QStringLiteral("TableGamepadBindings"));
    TableGamepadBindings->setGeometry(8, 108, 320, 124);
    TableGamepadBindings->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Control")});
    TableGamepadBindings->verticalHeader()->setVisible(false);
    TableGamepadBindings->verticalHeader()->setDefaultSectionSize(17);
    TableGamepadBindings->horizontalHeader()->setStretchLastSection(true);
    TableGamepadBindings->setColumnWidth(0, 130);
    TableGamepadBindings->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableGamepadBindings->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nothing is typed into the table. The Control column changes only through a capture, Clear or
    // Defaults, and ShowGamepadBindings rewrites both columns.
    TableGamepadBindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableGamepadBindings->setWordWrap(false);
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        const int row = static_cast<int>(i);
        TableGamepadBindings->setItem(row, 0, new QTableWidgetItem(FromUtf8(ActionInfo(ActionAt(i)).Caption)));
        // Every cell gets an item now, since ShowGamepadBindings and the status texts call item()
        // and use the result without a null check; the dash stays only until the first
        // ShowGamepadBindings.
        TableGamepadBindings->setItem(row, 1, new QTableWidgetItem(QStringLiteral("-")));
    }
    // A row is current from the start, so Bind works before the operator has picked one.
    TableGamepadBindings->setCurrentCell(0, 0);
    // A double click starts a capture on the clicked row. During a capture it is ignored, because
    // ButtonGamepadBindClick would otherwise cancel the capture.
    connect(TableGamepadBindings, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!GamepadCapturing)
            ButtonGamepadBindClick();
    });

    // All three buttons sit on one row at a top of 236 and are 75 by 23; lefts of 8, 88 and 168
    // leave 5 pixels between them.
    auto placeButton = [page](const char* name, int left, const char* caption, const char* hint) {
        auto* button = new TButton(page);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(left, 236, 75, 23);
        button->setText(QString::fromLatin1(caption));
        button->setToolTip(QString::fromLatin1(hint));
        return button;
    };
    ButtonGamepadBind = placeButton("ButtonGamepadBind", 8, "Bind...", "Bind the chosen action to the next control used");
    ButtonGamepadClear = placeButton("ButtonGamepadClear", 88, "Clear", "Unbind the chosen action");
    ButtonGamepadDefaults = placeButton("ButtonGamepadDefaults", 168, "Defaults", "Bind every action as at first");

    LabelGamepadStatus = new QLabel(page);
    LabelGamepadStatus->setObjectName(QStringLiteral("LabelGamepadStatus"));
    // Two lines: a binding's report names the control and what it was taken from.
    LabelGamepadStatus->setGeometry(8, 262, 320, 28);
    LabelGamepadStatus->setWordWrap(true);
    LabelGamepadStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelGamepadStatus->setText(QStringLiteral("Choose an action and Bind, then use the control."));
}

// Handles the operator's pick. The item's data is the device's instance id, looked up in the
// reader's current list. The device's name goes to GamepadChosen, which ChooseGamepad prefers when
// devices come and go and which SaveGamepadSettings stores.
void TFormTarvik::ComboBoxGamepadSelect(int index)
{
    // An index below 0 means no item; without a reader there is nothing to open.
    if (!GamepadReader || index < 0)
        return;
    const int32_t id = ComboBoxGamepad->itemData(index).toInt();
    const std::vector<TGamepadDevice>& devices = GamepadReader->Devices();
    const auto device = std::find_if(devices.begin(), devices.end(),
                                     [id](const TGamepadDevice& plugged) { return plugged.InstanceId == id; });
    // The device left after the list was drawn, so nothing changes.
    if (device == devices.end())
        return;
    GamepadChosen = QString::fromStdString(device->Name);
    // Compares an optional with a device. With nothing open the two are unequal and the device is
    // opened; choosing the one already in use does nothing.
    if (GamepadReader->Opened() != *device)
        UseGamepad(*device);
}

// Rebuilds the combo from the reader's list each time and marks the device in use. The blocker
// keeps clear, addItem and setCurrentIndex from emitting signals meanwhile.
void TFormTarvik::ShowGamepadDevices()
{
    if (!GamepadReader || !GamepadReader->IsUp())
        return;
    const QSignalBlocker quiet(ComboBoxGamepad);
    ComboBoxGamepad->clear();
    const std::optional<TGamepadDevice> inUse = GamepadReader->Opened();
    // Stays -1 when no listed device is open, which leaves no item chosen and shows the
    // placeholder text.
    int current = -1;
    for (const TGamepadDevice& device : GamepadReader->Devices()) {
        if (inUse && inUse->InstanceId == device.InstanceId)
            current = ComboBoxGamepad->count();
        ComboBoxGamepad->addItem(QString::fromStdString(device.Name), device.InstanceId);
    }
    ComboBoxGamepad->setCurrentIndex(current);
    // Enabled only when there is something to choose. When the reader is down the method returns
    // earlier and leaves the combo as BindGamepadHandlers set it.
    ComboBoxGamepad->setEnabled(ComboBoxGamepad->count() > 0);
}

// Fills both columns from the bindings of the kind in use. With no device open, GamepadKindInUse
// gives Controller, so the game controller's bindings show. It runs again each time the tab is
// shown and after every change to the bindings.
void TFormTarvik::ShowGamepadBindings()
{
    const TGamepadKind kind = GamepadKindInUse();
    const TGamepadBindings& bindings = GamepadBindings[static_cast<size_t>(kind)];
    for (size_t i = 0; i < kGamepadActionCount; ++i) {
        const TGamepadAction action = ActionAt(i);
        const TGamepadActionInfo& info = ActionInfo(action);
        // A custom command is named by its button, as the operator set it.
        const QString caption = info.Role == TActionRole::CustomCommand
                                    ? QStringLiteral("Command: %1").arg(CustomCommandButtons[static_cast<size_t>(info.Number)]->text())
                                    : FromUtf8(info.Caption);
        TableGamepadBindings->item(static_cast<int>(i), 0)->setText(caption);
        TableGamepadBindings->item(static_cast<int>(i), 1)->setText(
            QString::fromStdString(BindingCaption(kind, action, bindings[i])));
    }
}

// Chooses, in this order, between the reader being down, a snapshot, and no device. The tab's
// currentChanged handler calls it when the tab is shown, so the view catches up with what was
// skipped while hidden.
void TFormTarvik::ShowGamepadState()
{
    // Painting the view costs; nobody sees it behind another tab.
    if (PageControlTop->ActivePage() != TabSheetGamepad)
        return;
    if (!GamepadReader || !GamepadReader->IsUp())
        PaintBoxGamepadState->SetMessage(QStringLiteral("Gamepad support is not available."));
    else if (GamepadState)
        PaintBoxGamepadState->SetState(*GamepadState);
    else
        PaintBoxGamepadState->SetMessage(QStringLiteral("No controller connected."));
}

// Starts a capture on the current row, or cancels one already running, since the button then reads
// Cancel. From here on, each poll hands its snapshot to GamepadCaptureStep instead of the mapper,
// until EndGamepadCapture.
void TFormTarvik::ButtonGamepadBindClick()
{
    if (GamepadCapturing) {
        EndGamepadCapture(QStringLiteral("Binding cancelled."));
        return;
    }
    const int row = TableGamepadBindings->currentRow();
    if (row < 0 || row >= static_cast<int>(kGamepadActionCount)) {
        LabelGamepadStatus->setText(QStringLiteral("Choose an action first."));
        return;
    }
    // No snapshot means no device has been read, so there would be no rest state to compare with.
    if (!GamepadState) {
        LabelGamepadStatus->setText(QStringLiteral("Connect a controller first."));
        return;
    }
    const TGamepadAction action = ActionAt(static_cast<size_t>(row));
    // Nothing drives while the operator tries controls; what moved stops.
    CarryOutGamepadCommands(GamepadMapper.Release());
    GamepadCapturing = action;
    // The snapshot at the moment Bind was pressed; GamepadCaptureStep passes it, with each new
    // snapshot, to DetectControl.
    GamepadCaptureRest = *GamepadState;
    ButtonGamepadBind->setText(QStringLiteral("Cancel"));
    const QString caption = TableGamepadBindings->item(row, 0)->text();
    const TGamepadActionInfo& info = ActionInfo(action);
    // A proportional action asks for one way: a positive Number asks for right, and zero or a
    // negative Number asks for up.
    if (info.Role == TActionRole::Proportional)
        LabelGamepadStatus->setText(QStringLiteral("%1: push a stick %2.").arg(caption, info.Number > 0 ? QStringLiteral("right") : QStringLiteral("up")));
    else
        LabelGamepadStatus->setText(QStringLiteral("%1: press or move the control.").arg(caption));
}

// Runs on each poll during a capture. Until DetectControl reports a control, it returns and the
// capture goes on. Then the control is bound to the action for the kind in use, the mapper takes
// the new bindings, and the status names the control.
void TFormTarvik::GamepadCaptureStep()
{
    if (!GamepadCapturing || !GamepadState)
        return;
    const TGamepadAction action = *GamepadCapturing;
    const TGamepadActionInfo& info = ActionInfo(action);
    const bool proportional = info.Role == TActionRole::Proportional;
    std::optional<TGamepadControl> control = DetectControl(GamepadCaptureRest, *GamepadState, proportional);
    if (!control)
        return;
    // Pushed the way asked: that way is right for pan and up for tilt.
    if (proportional)
        control->Direction *= info.Number;

    const TGamepadKind kind = GamepadKindInUse();
    TGamepadBindings& bindings = GamepadBindings[static_cast<size_t>(kind)];
    // Rebind returns the actions that held the control before and lost it; the list is empty when
    // the control was free.
    const std::vector<TGamepadAction> takenFrom = Rebind(bindings, action, *control);
    GamepadMapper.SetBindings(bindings);
    ShowGamepadBindings();
    // Rows follow action order, so IndexOf gives the action's row.
    const int row = static_cast<int>(IndexOf(action));
    QString status = QStringLiteral("%1: %2.").arg(TableGamepadBindings->item(row, 0)->text(),
                                                    QString::fromStdString(ControlCaption(kind, action, *control)));
    if (!takenFrom.empty()) {
        QStringList others;
        for (const TGamepadAction other : takenFrom)
            others.append(TableGamepadBindings->item(static_cast<int>(IndexOf(other)), 0)->text());
        status += QStringLiteral(" Taken from %1.").arg(others.join(QStringLiteral(", ")));
    }
    EndGamepadCapture(status);
}

// Ends a capture whether it bound a control or was cancelled; a cancel from a tab change, a device
// leaving or another device taking over differs only in the status text. With GamepadCapturing
// cleared, the next poll goes back to the mapper.
void TFormTarvik::EndGamepadCapture(const QString& status)
{
    GamepadCapturing.reset();
    ButtonGamepadBind->setText(QStringLiteral("Bind..."));
    LabelGamepadStatus->setText(status);
    // The control just used is still held: it acts once let go and used again.
    if (GamepadState)
        GamepadMapper.Prime(*GamepadState);
}

// Cancels any capture first, then empties the current row's binding for the kind in use only; the
// other kind keeps its own bindings.
void TFormTarvik::ButtonGamepadClearClick()
{
    if (GamepadCapturing)
        EndGamepadCapture(QStringLiteral("Binding cancelled."));
    const int row = TableGamepadBindings->currentRow();
    if (row < 0 || row >= static_cast<int>(kGamepadActionCount)) {
        LabelGamepadStatus->setText(QStringLiteral("Choose an action first."));
        return;
    }
    TGamepadBindings& bindings = GamepadBindings[static_cast<size_t>(GamepadKindInUse())];
    // Unbinding a moving control must not leave its movement running.
    CarryOutGamepadCommands(GamepadMapper.Release());
    // An empty list leaves the action with no control.
    bindings[static_cast<size_t>(row)].clear();
    GamepadMapper.SetBindings(bindings);
    // Primed so that a control still held does not act at once under the changed bindings.
    if (GamepadState)
        GamepadMapper.Prime(*GamepadState);
    ShowGamepadBindings();
    LabelGamepadStatus->setText(QStringLiteral("%1: not bound.").arg(TableGamepadBindings->item(row, 0)->text()));
}

// Puts back DefaultBindings for the kind in use only, leaving the other kind's bindings as they
// were. The settings file is written only by SaveGamepadSettings.
void TFormTarvik::ButtonGamepadDefaultsClick()
{
    if (GamepadCapturing)
        EndGamepadCapture(QStringLiteral("Binding cancelled."));
    const TGamepadKind kind = GamepadKindInUse();
    // Released before the swap, so movement started under the old bindings stops.
    CarryOutGamepadCommands(GamepadMapper.Release());
    GamepadBindings[static_cast<size_t>(kind)] = DefaultBindings(kind);
    GamepadMapper.SetBindings(GamepadBindings[static_cast<size_t>(kind)]);
    if (GamepadState)
        GamepadMapper.Prime(*GamepadState);
    ShowGamepadBindings();
    LabelGamepadStatus->setText(kind == TGamepadKind::Controller ? QStringLiteral("Game controller bindings as at first.")
                                                                 : QStringLiteral("Joystick bindings as at first."));
}
