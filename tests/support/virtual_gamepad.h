#pragma once

// SDL's virtual joysticks standing in for controllers, so the gamepad code
// runs against the real SDL with no hardware. The test holds its own
// reference on SDL's game controller support, so devices it plugs in stay
// while readers come and go. Test executables that use this link SDL.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <stdexcept>
#include <string>

// Keeps SDL's game controller support up for the test's lifetime.
class TSdlForTests {
public:
    TSdlForTests()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetMainReady();
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            throw std::runtime_error(std::string("SDL did not start: ") + SDL_GetError());
    }
    ~TSdlForTests() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
    TSdlForTests(const TSdlForTests&) = delete;
    TSdlForTests& operator=(const TSdlForTests&) = delete;
};

// One virtual device, plugged in on construction and pulled out on
// Unplug() or destruction. Values set here reach readers at their next
// SDL update.
class TVirtualGamepad {
public:
    // A game controller of SDL's standard layout (six axes, 21 buttons).
    static TVirtualGamepad Controller(const char* name = "Virtual Pad")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        return TVirtualGamepad(desc);
    }

    // A plain joystick, which SDL's controller database does not know.
    static TVirtualGamepad Joystick(int axes, int buttons, int hats, const char* name = "Virtual Stick")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        return TVirtualGamepad(desc);
    }

    TVirtualGamepad(TVirtualGamepad&& other) noexcept : Handle(other.Handle), Id(other.Id) { other.Handle = nullptr; }
    TVirtualGamepad& operator=(TVirtualGamepad&&) = delete;
    TVirtualGamepad(const TVirtualGamepad&) = delete;
    TVirtualGamepad& operator=(const TVirtualGamepad&) = delete;
    ~TVirtualGamepad() { Unplug(); }

    // A virtual controller's trigger spans the whole axis: this is let go,
    // 32767 pressed all the way.
    static constexpr int kTriggerReleased = -32768;

    [[nodiscard]] SDL_JoystickID InstanceId() const { return Id; }
    [[nodiscard]] bool Plugged() const { return Handle != nullptr; }

    void SetAxis(int axis, int value) const
    {
        SDL_JoystickSetVirtualAxis(Handle, axis, static_cast<Sint16>(value));
    }
    void SetButton(int button, bool held) const
    {
        SDL_JoystickSetVirtualButton(Handle, button, held ? SDL_PRESSED : SDL_RELEASED);
    }
    void SetHat(int hat, Uint8 value) const { SDL_JoystickSetVirtualHat(Handle, hat, value); }

    void Unplug()
    {
        if (Handle == nullptr)
            return;
        SDL_JoystickClose(Handle);
        Handle = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == Id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }

private:
    explicit TVirtualGamepad(const SDL_VirtualJoystickDesc& desc)
    {
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0)
            throw std::runtime_error(std::string("no virtual joystick: ") + SDL_GetError());
        Handle = SDL_JoystickOpen(index);
        if (Handle == nullptr)
            throw std::runtime_error(std::string("virtual joystick not opened: ") + SDL_GetError());
        Id = SDL_JoystickInstanceID(Handle);
    }

    SDL_Joystick* Handle = nullptr;
    SDL_JoystickID Id = -1;
};
