#pragma once

#include <optional>
#include <string>

#include "support/temp_folder.h"

// A fake /sys/class/tty and /dev for the port list, removed again at the
// end: ports with and without a USB adapter behind them, and the stable
// names udev makes under /dev/serial/by-id.
class TFakeSerialTree {
public:
    // What sysfs tells about a USB adapter; an absent part has no file.
    struct TAdapter {
        std::optional<std::string> Manufacturer;
        std::optional<std::string> Product;
        std::optional<std::string> Serial;
    };

    // A tty backed by a device that is no USB adapter (a UART); `type` is the
    // 8250 driver's port type, none for other drivers.
    void AddPort(const std::string& name, const char* type = nullptr) const;
    // A tty `depth` levels below a USB device with `adapter`'s strings: 1 as
    // cdc-acm puts ttyACM0, 2 as usb-serial puts ttyUSB0.
    void AddUsbPort(const std::string& name, int depth, const TAdapter& adapter) const;
    // A tty entry without a device: a virtual console or a pseudo-terminal.
    void AddVirtualTty(const std::string& name) const;
    // Names `consoles` (blank-separated) as the system console's terminals.
    void SetConsoles(const std::string& consoles) const;

    // A link in /dev/serial/by-id, written as udev writes it ("../../ttyUSB0").
    void AddStableName(const std::string& name, const std::string& target) const;
    // A node in /dev: here a link to `device`, a real terminal such as a
    // pseudo-terminal's slave, so opening the fake path opens it.
    void AddDeviceNode(const std::string& name, const std::string& device) const;

    [[nodiscard]] std::string SysfsRoot() const { return Root.Path("sys/class/tty"); }
    [[nodiscard]] std::string DevRoot() const { return Root.Path("dev"); }
    [[nodiscard]] std::string StableNamePath(const std::string& name) const;

private:
    TTempFolder Root;
};
