/*
 * Reads controllers through SDL's game controller subsystem by polling state instead of events.
 * The constructor starts the subsystem and keeps its error on failure; TSdl exists only after a
 * successful start, owns the open device and shuts the subsystem down. Update refreshes SDL's
 * state, rebuilds the device list when it changed and reports arrivals and departures, closing the
 * open device when it goes. Open finds a listed device by instance id and opens it as a game
 * controller or a plain joystick, and Read copies that device's axes, buttons and hats into a
 * snapshot. Open only finds devices that an earlier Update has listed.
 */
#include "gamepad/gamepad_reader.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>

namespace {

// Read copies SDL's axis and button numbers straight into snapshot indices, so the build stops if
// the local numbering and SDL's differ.
static_assert(int{SDL_CONTROLLER_AXIS_LEFTX} == caLeftX && int{SDL_CONTROLLER_AXIS_TRIGGERRIGHT} == caRightTrigger &&
                  int{SDL_CONTROLLER_AXIS_MAX} == kControllerAxisCount,
              "the controller axes follow SDL's order");
static_assert(int{SDL_CONTROLLER_BUTTON_A} == cbA && int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT} == cbDPadRight &&
                  int{SDL_CONTROLLER_BUTTON_TOUCHPAD} == cbTouchpad && int{SDL_CONTROLLER_BUTTON_MAX} == kControllerButtonCount,
              "the controller buttons follow SDL's order");
static_assert(SDL_HAT_UP == hatUp && SDL_HAT_RIGHT == hatRight && SDL_HAT_DOWN == hatDown && SDL_HAT_LEFT == hatLeft);

// More than any device has; a broken driver reporting thousands is cut short.
constexpr int kMaxJoystickControls = 128;

std::string DeviceName(int deviceIndex, bool controller)
{
    const char* name = controller ? SDL_GameControllerNameForIndex(deviceIndex) : nullptr;
    // An empty name counts as missing: the controller name, then the joystick name, then a fixed
    // text.
    if (name == nullptr || *name == '\0')
        name = SDL_JoystickNameForIndex(deviceIndex);
    return name != nullptr && *name != '\0' ? std::string(name) : std::string("Unnamed controller");
}

// The devices plugged in now. A device already known keeps its entry: SDL
// is asked for the name and kind of a new one only, since asking costs more
// than the rest of a poll together (and, for a device SDL maps by itself,
// more with each asking).
std::vector<TGamepadDevice> PluggedDevices(const std::vector<TGamepadDevice>& known)
{
    std::vector<TGamepadDevice> devices;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative instance id means SDL could not give one for that index; the device is left
        // out.
        if (id < 0)
            continue;
        const auto seen = std::find_if(known.begin(), known.end(),
                                       [id](const TGamepadDevice& device) { return device.InstanceId == id; });
        if (seen != known.end()) {
            // A known entry is copied whole, so name and kind stay as first read; the list keeps
            // SDL's index order, which SameDevices relies on.
            devices.push_back(*seen);
            continue;
        }
        const bool controller = SDL_IsGameController(i) == SDL_TRUE;
        devices.push_back({id, DeviceName(i, controller), controller ? TGamepadKind::Controller : TGamepadKind::Joystick});
    }
    return devices;
}

int DeviceIndexOf(int32_t instanceId)
{
    // Device indices shift as devices come and go, so the index is looked up fresh from the
    // instance id; -1 when the device is not plugged in.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId)
            return i;
    }
    return -1;
}

bool Listed(const std::vector<TGamepadDevice>& devices, int32_t instanceId)
{
    return std::any_of(devices.begin(), devices.end(),
                       [instanceId](const TGamepadDevice& device) { return device.InstanceId == instanceId; });
}

} // namespace

// The SDL side: the subsystem reference and the handle of the opened device.
struct TGamepadReader::TSdl {
    // When Controller is set, Joystick is the controller's own joystick, and CloseDevice closes
    // only the controller.
    SDL_GameController* Controller = nullptr;
    SDL_Joystick* Joystick = nullptr;
    TGamepadDevice Device;

    ~TSdl()
    {
        CloseDevice();
        // Balances the SDL_InitSubSystem in the constructor; TSdl is created only after that call
        // succeeded.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void CloseDevice()
    {
        if (Controller != nullptr)
            SDL_GameControllerClose(Controller);
        else if (Joystick != nullptr)
            SDL_JoystickClose(Joystick);
        Controller = nullptr;
        Joystick = nullptr;
    }
};

TGamepadReader::TGamepadReader()
{
    // The station handles SIGINT and SIGTERM itself; SDL would turn them
    // into quit events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL_MAIN_HANDLED leaves SDL's main setup undone, so SDL is told here that main is ready.
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Error = SDL_GetError();
        if (Error.empty())
            Error = "SDL could not start its game controller support";
        // Sdl stays null: IsUp is false and Update, Open and Read do nothing.
        return;
    }
    Sdl = std::make_unique<TSdl>();
    // The state is read, not the events: without this they would pile up
    // in a queue nothing drains.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
}

TGamepadReader::~TGamepadReader() = default;

bool TGamepadReader::IsUp() const
{
    return Sdl != nullptr;
}

const std::string& TGamepadReader::StartError() const
{
    return Error;
}

TGamepadReader::TChanges TGamepadReader::Update()
{
    TChanges changes;
    if (!Sdl)
        return changes;
    // Reads every open device and looks for devices come and gone.
    SDL_JoystickUpdate();
    // An unchanged list skips PluggedDevices entirely and reports no changes.
    if (SameDevices())
        return changes;
    std::vector<TGamepadDevice> devices = PluggedDevices(DeviceList);
    for (const TGamepadDevice& device : devices) {
        if (!Listed(DeviceList, device.InstanceId))
            changes.Arrived.push_back(device);
    }
    for (const TGamepadDevice& device : DeviceList) {
        if (!Listed(devices, device.InstanceId))
            changes.Left.push_back(device);
    }
    DeviceList = std::move(devices);
    // The opened device no longer listed is closed; it also appears in Left.
    if (Opened() && !Listed(DeviceList, Sdl->Device.InstanceId))
        Close();
    return changes;
}

bool TGamepadReader::SameDevices() const
{
    const int count = SDL_NumJoysticks();
    // A negative count is an SDL error and counts as changed; devices compare by position, so a
    // reordering also counts as changed and merely rebuilds the list.
    if (count < 0 || static_cast<size_t>(count) != DeviceList.size())
        return false;
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != DeviceList[static_cast<size_t>(i)].InstanceId)
            return false;
    }
    return true;
}

const std::vector<TGamepadDevice>& TGamepadReader::Devices() const
{
    return DeviceList;
}

bool TGamepadReader::Open(int32_t instanceId)
{
    if (!Sdl)
        return false;
    // Any open device is closed first, so a failed open leaves nothing open.
    Close();
    const auto listed = std::find_if(DeviceList.begin(), DeviceList.end(),
                                     [instanceId](const TGamepadDevice& device) { return device.InstanceId == instanceId; });
    const int index = DeviceIndexOf(instanceId);
    if (listed == DeviceList.end() || index < 0)
        return false;
    if (listed->Kind == TGamepadKind::Controller) {
        Sdl->Controller = SDL_GameControllerOpen(index);
        Sdl->Joystick = Sdl->Controller != nullptr ? SDL_GameControllerGetJoystick(Sdl->Controller) : nullptr;
    } else {
        Sdl->Joystick = SDL_JoystickOpen(index);
    }
    // A null Joystick means either open call failed; CloseDevice resets both handles, and Device
    // is set only on success.
    if (Sdl->Joystick == nullptr) {
        Sdl->CloseDevice();
        return false;
    }
    Sdl->Device = *listed;
    // A controller just opened reads its triggers as released until SDL
    // has updated it once; what is held now must show as held.
    SDL_JoystickUpdate();
    return true;
}

void TGamepadReader::Close()
{
    if (Sdl)
        Sdl->CloseDevice();
}

std::optional<TGamepadDevice> TGamepadReader::Opened() const
{
    if (!Sdl || Sdl->Joystick == nullptr)
        return std::nullopt;
    return Sdl->Device;
}

bool TGamepadReader::Read(TGamepadSnapshot& snapshot) const
{
    if (!Sdl || Sdl->Joystick == nullptr)
        return false;
    snapshot.Kind = Sdl->Device.Kind;
    if (Sdl->Controller != nullptr) {
        // A controller always has SDL's fixed axis and button counts; its d-pad arrives as
        // buttons, so Hats is emptied.
        snapshot.Axes.resize(kControllerAxisCount);
        for (int i = 0; i < kControllerAxisCount; ++i)
            snapshot.Axes[static_cast<size_t>(i)] =
                SDL_GameControllerGetAxis(Sdl->Controller, static_cast<SDL_GameControllerAxis>(i));
        snapshot.Buttons.resize(kControllerButtonCount);
        for (int i = 0; i < kControllerButtonCount; ++i)
            snapshot.Buttons[static_cast<size_t>(i)] =
                SDL_GameControllerGetButton(Sdl->Controller, static_cast<SDL_GameControllerButton>(i));
        snapshot.Hats.clear();
        return true;
    }
    SDL_Joystick* joystick = Sdl->Joystick;
    // std::clamp also turns a negative count, which SDL gives on error, into an empty list.
    snapshot.Axes.resize(static_cast<size_t>(std::clamp(SDL_JoystickNumAxes(joystick), 0, kMaxJoystickControls)));
    for (size_t i = 0; i < snapshot.Axes.size(); ++i)
        snapshot.Axes[i] = SDL_JoystickGetAxis(joystick, static_cast<int>(i));
    snapshot.Buttons.resize(static_cast<size_t>(std::clamp(SDL_JoystickNumButtons(joystick), 0, kMaxJoystickControls)));
    for (size_t i = 0; i < snapshot.Buttons.size(); ++i)
        snapshot.Buttons[i] = SDL_JoystickGetButton(joystick, static_cast<int>(i));
    snapshot.Hats.resize(static_cast<size_t>(std::clamp(SDL_JoystickNumHats(joystick), 0, kMaxJoystickControls)));
    for (size_t i = 0; i < snapshot.Hats.size(); ++i)
        snapshot.Hats[i] = SDL_JoystickGetHat(joystick, static_cast<int>(i));
    return true;
}
