#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamepad/gamepad_snapshot.h"

// The station's one door to SDL: brings its game controller support up for
// as long as the reader lives, keeps the list of plugged-in controllers and
// reads the state of the one opened as plain snapshots. Nothing of SDL shows
// through this header. Every call comes from the GUI thread; SDL is asked
// only from there, and only when Update is called, so no thread or loop of
// its own runs.
class TGamepadReader {
public:
    TGamepadReader();
    ~TGamepadReader();
    TGamepadReader(const TGamepadReader&) = delete;
    TGamepadReader& operator=(const TGamepadReader&) = delete;

    // Whether SDL started; when not, StartError says why and nothing else
    // does anything.
    [[nodiscard]] bool IsUp() const;
    [[nodiscard]] const std::string& StartError() const;

    struct TChanges {
        std::vector<TGamepadDevice> Arrived;
        std::vector<TGamepadDevice> Left;
    };
    // Lets SDL look for devices and read their state. Returns what was
    // plugged in and what went since the last call (the first call finds
    // every device already there). An opened device that went is closed.
    [[nodiscard]] TChanges Update();
    [[nodiscard]] const std::vector<TGamepadDevice>& Devices() const;

    // Opens a device of the list in place of the one open; false when it is
    // not there or SDL cannot open it, which leaves none open.
    bool Open(int32_t instanceId);
    void Close();
    [[nodiscard]] std::optional<TGamepadDevice> Opened() const;

    // The opened device's state as of the last Update; false when none is open.
    bool Read(TGamepadSnapshot& snapshot) const;

private:
    // Whether SDL lists the same devices in the same order as DeviceList;
    // the usual case, answered without building anything.
    [[nodiscard]] bool SameDevices() const;

    struct TSdl;
    std::unique_ptr<TSdl> Sdl;
    std::string Error;
    std::vector<TGamepadDevice> DeviceList;
};
