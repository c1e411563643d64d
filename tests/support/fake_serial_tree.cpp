/*
 * Builds a fake sysfs tty class and /dev tree inside a temporary folder that TFakeSerialTree owns.
 * Port entries go under SysfsRoot(), with a "device" folder or link when a device backs them, and
 * USB adapters get a device folder with attribute files. Stable names and device nodes are
 * symlinks under DevRoot(). Every text file ends in a newline, as sysfs attributes do.
 */
#include "support/fake_serial_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void WriteAttribute(const fs::path& folder, const char* name, const std::optional<std::string>& value)
{
    // An absent value leaves no file at all, so a reader finds the attribute missing rather than
    // empty.
    if (value)
        WriteFileText((folder / name).string(), *value + "\n");
}

} // namespace

void TFakeSerialTree::AddPort(const std::string& name, const char* type) const
{
    const fs::path entry = SysfsRoot() + "/" + name;
    // The "device" folder marks the tty as backed by hardware; AddVirtualTty leaves it out.
    fs::create_directories(entry / "device");
    if (type != nullptr)
        WriteFileText((entry / "type").string(), std::string(type) + "\n");
}

void TFakeSerialTree::AddUsbPort(const std::string& name, int depth, const TAdapter& adapter) const
{
    // As the kernel lays it out: the USB device, its interface, and for
    // usb-serial a port device below the interface.
    const fs::path usbDevice = Root.Path("sys/devices/usb1/1-" + name);
    // For name ttyUSB0 the interface is 1-ttyUSB0/1-ttyUSB0:1.0, and depth 2 puts a ttyUSB0 folder
    // below it.
    fs::path device = usbDevice / (usbDevice.filename().string() + ":1.0");
    if (depth >= 2)
        device /= name;
    fs::create_directories(device);
    // Every fake adapter gets the same vendor id.
    WriteFileText((usbDevice / "idVendor").string(), "0403\n");
    WriteAttribute(usbDevice, "manufacturer", adapter.Manufacturer);
    WriteAttribute(usbDevice, "product", adapter.Product);
    WriteAttribute(usbDevice, "serial", adapter.Serial);

    const fs::path entry = SysfsRoot() + "/" + name;
    fs::create_directories(entry);
    // The entry's "device" is a link to the deepest folder, so a reader walking up from it passes
    // the interface before it reaches the USB device's attribute files.
    fs::create_directory_symlink(device, entry / "device");
}

void TFakeSerialTree::AddVirtualTty(const std::string& name) const
{
    fs::create_directories(SysfsRoot() + "/" + name);
}

void TFakeSerialTree::SetConsoles(const std::string& consoles) const
{
    fs::create_directories(SysfsRoot() + "/console");
    WriteFileText(SysfsRoot() + "/console/active", consoles + "\n");
}

void TFakeSerialTree::AddStableName(const std::string& name, const std::string& target) const
{
    const fs::path folder = DevRoot() + "/serial/by-id";
    fs::create_directories(folder);
    // The target is stored as given, so a relative target such as "../../ttyUSB0" resolves from
    // the by-id folder; std::filesystem throws if the link already exists.
    fs::create_symlink(target, folder / name);
}

void TFakeSerialTree::AddDeviceNode(const std::string& name, const std::string& device) const
{
    fs::create_directories(DevRoot());
    // Opening the fake node follows the link to the real device.
    fs::create_symlink(device, DevRoot() + "/" + name);
}

std::string TFakeSerialTree::StableNamePath(const std::string& name) const
{
    return DevRoot() + "/serial/by-id/" + name;
}
