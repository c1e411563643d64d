// The port list over fake sysfs and /dev trees: kernel names in numeric
// order, the stable by-id names beside the device each leads to, and what
// sysfs tells about USB adapters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_serial_tree.h"
#include "transport/com_port_list.h"

// Found by the test framework beside the type, for readable failures.
void PrintTo(const TSerialPortEntry& entry, std::ostream* out)
{
    *out << "{" << entry.Path << ", " << entry.KernelName << ", " << (entry.StableName ? "stable" : "kernel")
         << ", \"" << entry.Description << "\"}";
}

namespace {

using TAdapter = TFakeSerialTree::TAdapter;

// The lister reads the fake tree's sysfs and /dev roots instead of the real ones.
TSerialPortTree TreeOf(const TFakeSerialTree& fake)
{
    return {fake.SysfsRoot(), fake.DevRoot()};
}

TEST(SerialPortListStableNames, EachFollowsTheDeviceItLeadsTo)
{
    TFakeSerialTree fake;
    fake.AddPort("ttyS1", "4");
    fake.AddPort("ttyS3", "4");
    // ttyS3 is named a console, and the expected list has no entry for it or for its stable name.
    fake.SetConsoles("tty0 ttyS3");
    fake.AddUsbPort("ttyUSB1", 2, {"FTDI", "FT232R USB UART", "A50285BI"});
    fake.AddUsbPort("ttyUSB0", 2, {"Prolific Technology Inc.", "USB-Serial Controller", std::nullopt});
    fake.AddUsbPort("ttyACM0", 1, {"Arduino (www.arduino.cc)", "Arduino Uno", "85735313"});
    // The virtual terminal tty1 is not listed either.
    fake.AddVirtualTty("tty1");
    fake.AddStableName("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB1");
    fake.AddStableName("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "../../ttyUSB0");
    // A second name for one device (udev keeps both for some adapters).
    fake.AddStableName("usb-Arduino__www.arduino.cc__Arduino_Uno_85735313-if00", "../../ttyACM0");
    // An absolute link target also leads to ttyACM0 in the expected list, beside the relative one.
    fake.AddStableName("usb-Arduino_Uno-if00", "/dev/ttyACM0");
    // Names of devices that are not on the list: the console, one unplugged,
    // a virtual terminal; and a plain file, which is no name at all.
    fake.AddStableName("usb-Console_Adapter-if00-port0", "../../ttyS3");
    fake.AddStableName("usb-Gone_Adapter-if00-port0", "../../ttyUSB7");
    fake.AddStableName("usb-Virtual-if00", "../../tty1");
    // A plain file in the by-id folder gives no entry.
    WriteFileText(fake.StableNamePath("README"), "not a link\n");

    const std::string dev = fake.DevRoot();
    const std::string byId = dev + "/serial/by-id/";
    const std::string arduino = "Arduino (www.arduino.cc) Arduino Uno, serial 85735313";
    // Kernel names sort by number first, then by name: ACM0, USB0, S1, USB1. Each device's stable
    // names follow it in byte order, so "usb-Arduino_U" comes before "usb-Arduino__" because 'U'
    // is below '_'. A device and its stable names share one description. The Prolific adapter has
    // no serial, so no ", serial" part, and ttyS1 has no description.
    const std::vector<TSerialPortEntry> expected = {
        {dev + "/ttyACM0", "ttyACM0", false, arduino},
        {byId + "usb-Arduino_Uno-if00", "ttyACM0", true, arduino},
        {byId + "usb-Arduino__www.arduino.cc__Arduino_Uno_85735313-if00", "ttyACM0", true, arduino},
        {dev + "/ttyUSB0", "ttyUSB0", false, "Prolific Technology Inc. USB-Serial Controller"},
        {byId + "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB0", true,
         "Prolific Technology Inc. USB-Serial Controller"},
        {dev + "/ttyS1", "ttyS1", false, ""},
        {dev + "/ttyUSB1", "ttyUSB1", false, "FTDI FT232R USB UART, serial A50285BI"},
        {byId + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB1", true,
         "FTDI FT232R USB UART, serial A50285BI"},
    };
    EXPECT_EQ(ListSerialPorts(TreeOf(fake)), expected);

    std::vector<std::string> paths = {"stale entry"};
    // The stale entry is dropped. The paths come out in the same order as ListSerialPorts gives
    // them.
    ListCOMPorts(paths, fake.SysfsRoot(), fake.DevRoot());
    ASSERT_EQ(paths.size(), expected.size());
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(paths[i], expected[i].Path) << i;
}

TEST(SerialPortListStableNames, WithoutAByIdFolderOnlyKernelNamesAreListed)
{
    TFakeSerialTree fake;
    fake.AddUsbPort("ttyUSB0", 2, {"FTDI", "FT232R USB UART", "A50285BI"});
    fake.AddPort("ttyS0", "4");
    const std::vector<TSerialPortEntry> list = ListSerialPorts(TreeOf(fake));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Path, fake.DevRoot() + "/ttyS0");
    // At number 0, ttyS0 comes before ttyUSB0 by name.
    EXPECT_EQ(list[1].Path, fake.DevRoot() + "/ttyUSB0");
    EXPECT_FALSE(list[1].StableName);
}

TEST(SerialPortListStableNames, TheAdaptersStringsAreShownSafelyAndShort)
{
    const std::string longProduct(80, 'P');
    // "é" is two bytes in UTF-8; the 64-byte cut must not split it.
    const std::string accented = std::string(63, 'x') + "\xC3\xA9" + "tail";
    struct TCase {
        const char* Name;
        TAdapter Adapter;
        std::string Expected;
    };
    // The maker is not repeated when the product already names it ("FTDI USB Serial"). Empty
    // strings count as absent. Each control character becomes a blank, and blanks at the ends are
    // trimmed. The 80-byte product comes out as 64 bytes. In the accented case, byte 64 would fall
    // inside the two-byte "é", so the whole character and what follows are dropped, leaving 63
    // bytes.
    const std::vector<TCase> cases = {
        {"all three", {"FTDI", "FT232R USB UART", "A1"}, "FTDI FT232R USB UART, serial A1"},
        {"product names the maker", {"FTDI", "FTDI USB Serial", "A1"}, "FTDI USB Serial, serial A1"},
        {"no product", {"FTDI", std::nullopt, std::nullopt}, "FTDI"},
        {"no maker", {std::nullopt, "USB Serial", std::nullopt}, "USB Serial"},
        {"serial alone", {std::nullopt, std::nullopt, "0001"}, "serial 0001"},
        {"nothing", {std::nullopt, std::nullopt, std::nullopt}, ""},
        {"empty strings", {"", "", ""}, ""},
        {"control characters", {"Evil\x1B[31m\tCorp", "Cable\r\x7F", std::nullopt}, "Evil [31m Corp Cable"},
        {"blanks around", {"  Acme  ", "Bridge   ", std::nullopt}, "Acme Bridge"},
        {"too long", {std::nullopt, longProduct, std::nullopt}, std::string(64, 'P')},
        {"cut inside a character", {std::nullopt, accented, std::nullopt}, std::string(63, 'x')},
    };
    for (const TCase& testCase : cases) {
        // A fresh fake tree per case, so exactly one port is found each time.
        TFakeSerialTree fake;
        fake.AddUsbPort("ttyUSB0", 2, testCase.Adapter);
        const std::vector<TSerialPortEntry> list = ListSerialPorts(TreeOf(fake));
        ASSERT_EQ(list.size(), 1u) << testCase.Name;
        EXPECT_EQ(list[0].Description, testCase.Expected) << testCase.Name;
    }
}

TEST(SerialPortListStableNames, OnlyTheFirstLineOfAnAttributeCounts)
{
    TFakeSerialTree fake;
    fake.AddUsbPort("ttyACM3", 1, {std::nullopt, std::string("Modem\nSecond line"), std::nullopt});
    const std::vector<TSerialPortEntry> list = ListSerialPorts(TreeOf(fake));
    ASSERT_EQ(list.size(), 1u);
    // Text after the first newline of the product attribute is ignored.
    EXPECT_EQ(list[0].Description, "Modem");
}

} // namespace
