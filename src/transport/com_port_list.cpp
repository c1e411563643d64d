#include "transport/com_port_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace {

namespace fs = std::filesystem;

// A USB serial port's tty sits one level (ACM) or two (usb-serial) below the
// USB device that carries the adapter's strings.
constexpr int kUsbDeviceSearchDepth = 3;
// sysfs attributes are short; a longer one is cut, so nothing floods the list.
constexpr size_t kAttributeReadLimit = 256;
constexpr size_t kAttributeShownLimit = 64;

// The digits a name ends in, without leading zeros; empty when there are none.
std::string_view TrailingDigits(std::string_view name)
{
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    std::string_view digits = name.substr(start);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

// Compares the trailing numbers as digit strings, so no length overflows.
// A name without a number sorts with 0.
bool NumberLess(std::string_view a, std::string_view b)
{
    std::string_view left = TrailingDigits(a);
    std::string_view right = TrailingDigits(b);
    if (left.empty())
        left = "0";
    if (right.empty())
        right = "0";
    if (left.size() != right.size())
        return left.size() < right.size();
    return left < right;
}

// The 8250 driver registers placeholder ports (ttyS0 to ttyS31) whether or not
// a UART answers; those report type 0 ("unknown") and cannot be opened.
bool IsPlaceholderPort(const fs::path& entry)
{
    std::ifstream typeFile(entry / "type");
    int type = -1;
    return typeFile >> type && type == 0;
}

// The terminals the system console writes to: not for a positioner.
std::vector<std::string> ConsoleNames(const fs::path& root)
{
    std::vector<std::string> names;
    std::ifstream active(root / "console" / "active");
    std::string name;
    while (active >> name)
        names.push_back(name);
    return names;
}

bool PortNameLess(const std::string& a, const std::string& b)
{
    if (NumberLess(a, b))
        return true;
    if (NumberLess(b, a))
        return false;
    return a < b;
}

// The kernel names of the serial ports present, in the list's order.
std::vector<std::string> KernelPortNames(const fs::path& sysfsRoot)
{
    const std::vector<std::string> consoles = ConsoleNames(sysfsRoot);
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(sysfsRoot, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        std::error_code existsError;
        // Only entries backed by a device are ports; virtual consoles and
        // pseudo-terminals have none.
        if (!fs::exists(entry / "device", existsError) || IsPlaceholderPort(entry))
            continue;
        std::string name = entry.filename().string();
        if (std::find(consoles.begin(), consoles.end(), name) == consoles.end())
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), PortNameLess);
    return names;
}

// The first line of a sysfs attribute with every control character made a
// blank, blanks run together and trimmed, and cut to a length that fits a
// list. A device chooses these strings itself, so nothing in them is trusted.
std::string ReadAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string raw(kAttributeReadLimit, '\0');
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    raw.resize(static_cast<size_t>(in.gcount()));
    raw = raw.substr(0, raw.find('\n'));
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        const bool blank = byte <= 0x20 || byte == 0x7F;
        if (blank && (text.empty() || text.back() == ' '))
            continue;
        text += blank ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.size() > kAttributeShownLimit) {
        size_t cut = kAttributeShownLimit;
        // Never half a UTF-8 sequence, which is what sysfs gives.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::optional<fs::path> UsbDeviceOf(const fs::path& ttyEntry)
{
    std::error_code error;
    fs::path node = fs::canonical(ttyEntry / "device", error);
    if (error)
        return std::nullopt;
    for (int level = 0; level <= kUsbDeviceSearchDepth; ++level, node = node.parent_path()) {
        if (fs::exists(node / "idVendor", error))
            return node;
    }
    return std::nullopt;
}

// "FTDI FT232R USB UART, serial A50285BI", from whichever of the three parts
// the adapter reports.
std::string AdapterDescription(const fs::path& ttyEntry)
{
    const std::optional<fs::path> usbDevice = UsbDeviceOf(ttyEntry);
    if (!usbDevice)
        return {};
    const std::string manufacturer = ReadAttribute(*usbDevice / "manufacturer");
    const std::string product = ReadAttribute(*usbDevice / "product");
    const std::string serial = ReadAttribute(*usbDevice / "serial");
    std::string text = product;
    if (!manufacturer.empty() && !product.starts_with(manufacturer))
        text = product.empty() ? manufacturer : manufacturer + " " + product;
    if (!serial.empty())
        text += (text.empty() ? "serial " : ", serial ") + serial;
    return text;
}

// The names under serial/by-id with the kernel name each leads to. udev
// makes each a link straight to the device ("../../ttyUSB0"), so the link's
// own target names it, even where that device is a link in turn.
std::vector<std::pair<std::string, std::string>> StableNames(const fs::path& devRoot)
{
    std::vector<std::pair<std::string, std::string>> names;
    std::error_code error;
    const fs::path folder = devRoot / "serial" / "by-id";
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError && !target.filename().empty())
            names.emplace_back(it->path().string(), target.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<TSerialPortEntry> ListSerialPorts(const TSerialPortTree& tree)
{
    const fs::path sysfsRoot = tree.SysfsRoot;
    const fs::path devRoot = tree.DevRoot;
    const std::vector<std::pair<std::string, std::string>> stableNames = StableNames(devRoot);
    std::vector<TSerialPortEntry> list;
    for (const std::string& name : KernelPortNames(sysfsRoot)) {
        const std::string description = AdapterDescription(sysfsRoot / name);
        list.push_back({(devRoot / name).string(), name, false, description});
        for (const auto& [path, kernelName] : stableNames) {
            if (kernelName == name)
                list.push_back({path, name, true, description});
        }
    }
    return list;
}

void ListCOMPorts(std::vector<std::string>& list, const std::string& sysfsRoot, const std::string& devRoot)
{
    list.clear();
    for (TSerialPortEntry& entry : ListSerialPorts({sysfsRoot, devRoot}))
        list.push_back(std::move(entry.Path));
}
