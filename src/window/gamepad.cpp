// Driving from a game controller or a joystick: the poll, devices plugged in
// and pulled out, and each action carried out through the handlers the
// other inputs use, so echo, recording, repeater and double stop apply alike.

#include <algorithm>

#include "common/ini_file.h"
#include "common/str_to_int.h"
#include "common/tick.h"
#include "window/gamepad_view.h"
#include "window/tformtarvik.h"

namespace {

constexpr std::string_view kSection = "Settings";

// The settings keys of a kind's bindings: "GamepadBinding" or
// "GamepadJoystickBinding", then the action's key.
std::string BindingKey(TGamepadKind kind, TGamepadAction action)
{
    const std::string prefix = kind == TGamepadKind::Controller ? "GamepadBinding" : "GamepadJoystickBinding";
    return prefix + std::string(ActionInfo(action).Key);
}

} // namespace

void TFormTarvik::BindGamepadHandlers()
{
    TimerGamepad = new QTimer(this);
    TimerGamepad->setObjectName(QStringLiteral("TimerGamepad"));
    // Precise: the stick's frame should reach the line within a poll or two.
    TimerGamepad->setTimerType(Qt::PreciseTimer);
    TimerGamepad->setInterval(kGamepadIdlePollMs);
    connect(TimerGamepad, &QTimer::timeout, this, &TFormTarvik::TimerGamepadTimer);

    connect(ComboBoxGamepad, &QComboBox::activated, this, &TFormTarvik::ComboBoxGamepadSelect);
    connect(ButtonGamepadBind, &QPushButton::clicked, this, &TFormTarvik::ButtonGamepadBindClick);
    connect(ButtonGamepadClear, &QPushButton::clicked, this, &TFormTarvik::ButtonGamepadClearClick);
    connect(ButtonGamepadDefaults, &QPushButton::clicked, this, &TFormTarvik::ButtonGamepadDefaultsClick);
    connect(PageControlTop, &QTabWidget::currentChanged, this, [this] {
        if (PageControlTop->ActivePage() != TabSheetGamepad) {
            if (GamepadCapturing)
                EndGamepadCapture(QStringLiteral("Binding cancelled."));
            return;
        }
        // The custom command buttons may have been renamed meanwhile.
        ShowGamepadBindings();
        ShowGamepadState();
    });
    ShowGamepadBindings();

    GamepadReader = std::make_unique<TGamepadReader>();
    if (!GamepadReader->IsUp()) {
        // One line, and the station goes on without the feature.
        std::string reason = GamepadReader->StartError();
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
            reason.pop_back();
        LogLine(QStringLiteral("Gamepad support is not available: %1.").arg(QString::fromStdString(reason)));
        ComboBoxGamepad->setEnabled(false);
        ButtonGamepadBind->setEnabled(false);
        PaintBoxGamepadState->SetMessage(QStringLiteral("Gamepad support is not available."));
        return;
    }
    GamepadMapper.SetBindings(GamepadBindings[static_cast<size_t>(GamepadKindInUse())]);
    TimerGamepad->start();
}

TGamepadKind TFormTarvik::GamepadKindInUse() const
{
    const std::optional<TGamepadDevice> device = GamepadReader ? GamepadReader->Opened() : std::nullopt;
    return device ? device->Kind : TGamepadKind::Controller;
}

void TFormTarvik::TimerGamepadTimer()
{
    PollGamepad(GetTickCount());
}

void TFormTarvik::PollGamepad(uint32_t nowMs)
{
    if (!GamepadReader || !GamepadReader->IsUp())
        return;
    ++GamepadPolls;
    const std::optional<TGamepadDevice> before = GamepadReader->Opened();
    const TGamepadReader::TChanges changes = GamepadReader->Update();
    if (!changes.Arrived.empty() || !changes.Left.empty())
        GamepadDevicesChanged(changes, before);

    // Read into the state kept, so a poll allocates nothing while nothing changes.
    if (!GamepadState)
        GamepadState.emplace();
    if (!GamepadReader->Read(*GamepadState)) {
        GamepadState.reset();
        ShowGamepadState();
        return;
    }
    if (GamepadCapturing)
        GamepadCaptureStep();
    else
        CarryOutGamepadCommands(GamepadMapper.Update(*GamepadState, nowMs));
    ShowGamepadState();
    PaceGamepadPoll(nowMs);
}

void TFormTarvik::PaceGamepadPoll(uint32_t now)
{
    if (!GamepadState || *GamepadState != GamepadStateBefore) {
        GamepadChangedTick = now;
        // Assigned in place: the vectors keep their room, so a poll allocates nothing.
        if (GamepadState)
            GamepadStateBefore = *GamepadState;
    }
    const int interval = !GamepadReader->Opened()                           ? kGamepadIdlePollMs
                         : now - GamepadChangedTick < kGamepadRestAfterMs ? kGamepadPollMs
                                                                            : kGamepadRestPollMs;
    // Setting the interval restarts the timer: only when it changes.
    if (TimerGamepad->interval() != interval)
        TimerGamepad->setInterval(interval);
}

void TFormTarvik::GamepadDevicesChanged(const TGamepadReader::TChanges& changes,
                                        const std::optional<TGamepadDevice>& before)
{
    const bool inUseLeft = before && std::any_of(changes.Left.begin(), changes.Left.end(), [&](const TGamepadDevice& gone) {
                               return gone.InstanceId == before->InstanceId;
                           });
    if (inUseLeft) {
        // The stop goes first: the positioner must not run on for want of a release.
        CarryOutGamepadCommands(GamepadMapper.Release());
        if (GamepadCapturing)
            EndGamepadCapture(QStringLiteral("Binding cancelled: the controller went away."));
        GamepadState.reset();
    }
    for (const TGamepadDevice& device : changes.Left)
        LogLine(QStringLiteral("Gamepad disconnected: %1.").arg(QString::fromStdString(device.Name)));
    for (const TGamepadDevice& device : changes.Arrived)
        LogLine(QStringLiteral("Gamepad connected: %1.").arg(QString::fromStdString(device.Name)));
    if (inUseLeft)
        UseGamepad(std::nullopt);
    ChooseGamepad();
    ShowGamepadDevices();
}

void TFormTarvik::ChooseGamepad()
{
    if (!GamepadReader || !GamepadReader->IsUp())
        return;
    const std::vector<TGamepadDevice>& devices = GamepadReader->Devices();
    const std::optional<TGamepadDevice> inUse = GamepadReader->Opened();
    const std::string chosen = GamepadChosen.toStdString();

    std::optional<TGamepadDevice> wanted = inUse;
    const auto chosenDevice = std::find_if(devices.begin(), devices.end(),
                                           [&](const TGamepadDevice& device) { return device.Name == chosen; });
    if (!chosen.empty() && chosenDevice != devices.end()) {
        if (!inUse || inUse->Name != chosen)
            wanted = *chosenDevice;
    } else if (!inUse && !devices.empty()) {
        wanted = devices.front();
    }
    if (wanted != inUse)
        UseGamepad(wanted);
}

void TFormTarvik::UseGamepad(const std::optional<TGamepadDevice>& device)
{
    if (GamepadCapturing)
        EndGamepadCapture(QStringLiteral("Binding cancelled: another controller took over."));
    CarryOutGamepadCommands(GamepadMapper.Release());
    GamepadReader->Close();
    GamepadState.reset();
    if (device && !GamepadReader->Open(device->InstanceId))
        LogLine(QStringLiteral("Gamepad %1 could not be opened.").arg(QString::fromStdString(device->Name)));

    GamepadMapper.SetBindings(GamepadBindings[static_cast<size_t>(GamepadKindInUse())]);
    TGamepadSnapshot state;
    if (GamepadReader->Read(state)) {
        // What is held as the device comes into use does not act until let go.
        GamepadMapper.Prime(state);
        GamepadState = state;
    }
    // A short period only while a device can be moved.
    GamepadChangedTick = GetTickCount();
    TimerGamepad->setInterval(GamepadReader->Opened() ? kGamepadPollMs : kGamepadIdlePollMs);
    ShowGamepadDevices();
    ShowGamepadBindings();
    ShowGamepadState();
}

void TFormTarvik::CarryOutGamepadCommands(const std::vector<TGamepadCommand>& commands)
{
    for (const TGamepadCommand& command : commands)
        CarryOutGamepadCommand(command);
}

namespace {

// The command code each held action sends, as the Controller tab's button for it does.
struct THeldActionCode {
    TGamepadAction Action;
    uint8_t Code;
};
constexpr THeldActionCode kHeldActionCodes[] = {
    {TGamepadAction::Up, cmdUp},
    {TGamepadAction::Down, cmdDown},
    {TGamepadAction::Left, cmdLeft},
    {TGamepadAction::Right, cmdRight},
    {TGamepadAction::ZoomTele, cmdZoomTele},
    {TGamepadAction::ZoomWide, cmdZoomWide},
    // The codes are named after the bit each sets, which is the other way round.
    {TGamepadAction::FocusNear, cmdFocusFarBit},
    {TGamepadAction::FocusFar, cmdFocusNearBit},
    {TGamepadAction::IrisOpen, cmdIrisOpen},
    {TGamepadAction::IrisClose, cmdIrisClose},
};

// What a preset command of the gamepad sends: go to, unless Back turned it
// into set or clear. The window's Goto/Set/Clear choice is the mouse's only.
uint8_t PresetCode(TPresetChoice choice)
{
    switch (choice) {
    case TPresetChoice::Set: return cmdPresetSet;
    case TPresetChoice::Clear: return cmdPresetClear;
    case TPresetChoice::AsButtons: break;
    }
    return cmdPresetGoto;
}

} // namespace

// Every gamepad command becomes an engine call; no control of the window is clicked.
void TFormTarvik::CarryOutGamepadCommand(const TGamepadCommand& command)
{
    using TKind = TGamepadCommand::TKind;
    if (!Station.IsConnected())
        return;
    const TStationOptions& options = Station.Options();
    const auto id = static_cast<uint8_t>(options.DeviceID);
    switch (command.Kind) {
    case TKind::PanTilt:
        Station.SendPanTilt(id, command.Pan, command.Tilt);
        return;
    case TKind::StopPanTilt:
        Station.SendJoystickStop(id);
        return;
    case TKind::Hold:
        for (const THeldActionCode& held : kHeldActionCodes) {
            if (held.Action == command.Action)
                Station.SendCommand(id, held.Code, static_cast<uint8_t>(options.Speed));
        }
        return;
    case TKind::Release:
        Station.SendOperatorStop(id);
        return;
    case TKind::Stop:
        Station.SendCommand(id, cmdStop, static_cast<uint8_t>(options.Speed));
        return;
    case TKind::Preset:
        if (command.Number >= 1 && command.Number <= static_cast<int>(PresetButtons.size()))
            Station.SendCommand(id, PresetCode(command.Choice), static_cast<uint8_t>(command.Number));
        return;
    case TKind::CustomCommand:
        Station.SendCustomCommand(command.Number, id);
        return;
    }
}

void TFormTarvik::LoadGamepadSettings(const TIniFile& ini)
{
    GamepadChosen = QString::fromStdString(ini.ReadString(kSection, "GamepadController", ""));
    for (const TGamepadKind kind : {TGamepadKind::Controller, TGamepadKind::Joystick}) {
        const TGamepadBindings defaults = DefaultBindings(kind);
        TGamepadBindings& bindings = GamepadBindings[static_cast<size_t>(kind)];
        for (size_t i = 0; i < kGamepadActionCount; ++i) {
            const std::string key = BindingKey(kind, ActionAt(i));
            // A missing key, or text naming no control, keeps the default.
            std::optional<std::vector<TGamepadControl>> stored;
            if (ini.ValueExists(kSection, key))
                stored = ParseBinding(kind, ActionAt(i), ini.ReadString(kSection, key, ""));
            bindings[i] = stored ? *stored : defaults[i];
        }
    }
    ShowGamepadBindings();
    if (!GamepadReader || !GamepadReader->IsUp())
        return;
    GamepadMapper.SetBindings(GamepadBindings[static_cast<size_t>(GamepadKindInUse())]);
    if (GamepadState)
        GamepadMapper.Prime(*GamepadState);
    ChooseGamepad();
}

void TFormTarvik::SaveGamepadSettings(TIniFile& ini) const
{
    ini.WriteString(kSection, "GamepadController", GamepadChosen.toStdString());
    for (const TGamepadKind kind : {TGamepadKind::Controller, TGamepadKind::Joystick}) {
        const TGamepadBindings& bindings = GamepadBindings[static_cast<size_t>(kind)];
        for (size_t i = 0; i < kGamepadActionCount; ++i)
            ini.WriteString(kSection, BindingKey(kind, ActionAt(i)), BindingText(kind, bindings[i]));
    }
}
