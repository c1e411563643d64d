#pragma once

#include <string>
#include <vector>

// Where the port list looks. Tests give fake trees.
struct TSerialPortTree {
    std::string SysfsRoot = "/sys/class/tty";
    std::string DevRoot = "/dev";
};

// One name the port list offers.
struct TSerialPortEntry {
    // What is opened and stored: "/dev/ttyUSB0", or a stable name such as
    // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0".
    std::string Path;
    // The kernel's name of the device behind it: "ttyUSB0".
    std::string KernelName;
    // Whether Path is a stable name leading to KernelName.
    bool StableName = false;
    // The USB adapter's manufacturer, product and serial number as sysfs has
    // them, printable characters only; empty when sysfs has none.
    std::string Description;

    bool operator==(const TSerialPortEntry&) const = default;
};

// The serial ports present: the device path of each, sorted by the number at
// the end of the name, then by name, each followed by the names under
// serial/by-id that lead to it, which survive a replug.
[[nodiscard]] std::vector<TSerialPortEntry> ListSerialPorts(const TSerialPortTree& tree = {});

// Replaces `list` with the Path of every entry of ListSerialPorts.
void ListCOMPorts(std::vector<std::string>& list, const std::string& sysfsRoot = TSerialPortTree().SysfsRoot,
                  const std::string& devRoot = TSerialPortTree().DevRoot);
