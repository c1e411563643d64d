/*
 * Tests TCOMSocket, a serial port with COM-style names, a DCB and time-outs, carried over onto
 * POSIX terminals. Most tests open the slave of a pseudo-terminal pair and run the same connect
 * sequence. They then check, through the master and tcgetattr, what the driver really holds. Other
 * tests cover name parsing without opening, calls on a closed port, refusal of consoles,
 * non-terminals and second openers, behaviour once the far end vanishes, and ListCOMPorts over a
 * fake sysfs tree.
 */
#include "transport/tcomsocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <termios.h>
#include <thread>

#include "support/bytes.h"
#include "support/elapsed.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"
#include "transport/system_error.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the connect sequence the window uses: read, set 8N1 at `rate` with no
// handshake, apply, buffers, time-outs, read back.
bool ApplyLineSettings(TCOMSocket& port, uint32_t rate)
{
    // A closed port or an unreadable line fails here, before any setting is written.
    if (!port.GetState())
        return false;
    WriteLineSettings(port, rate);
    // The && chain stops at the first failing step. The closing GetState refills DCB, so callers
    // check what the driver kept rather than what was asked.
    return port.SetState() && port.SetupBuffers() && port.SetTimeouts() && port.GetState();
}

// Each test gets a fresh pty pair and a Port opened on its slave at 9600. A failed ASSERT in SetUp
// stops the test body from running on an unopened port.
class SerialPortTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Port.SetPortName(Pty.SlavePath()));
        // On failure the message carries the system error text behind the failed open.
        ASSERT_TRUE(Port.Open()) << GetSystemErrorText(GetLastSystemError(), "?");
        ASSERT_TRUE(ApplyLineSettings(Port, 9600));
    }

    // Bytes from the master reach the slave's queue a moment later.
    void WaitQueued(uint32_t count) { ASSERT_TRUE(Port.WaitForBytes(count, 2000, nullptr, 5)); }

    // Pty is declared before Port, so it is built first and destroyed last, and Port closes its
    // descriptor while the pty still exists.
    TPtyPair Pty;
    TCOMSocket Port;
};

// One row per typed name: whether SetPortName accepts it, and the PortNumber and DevicePath it
// leaves behind.
struct PortNameCase {
    const char* Name;
    bool Accepted;
    int32_t Number;
    const char* Device;
};

TEST(SerialPortNameTest, ParsesNamesAsTheWindowTypesThem)
{
    // COMn maps to /dev/ttyS(n-1), so COM3 gives ttyS2 and COM1 gives ttyS0. Leading zeros and a
    // space after COM are accepted, but a trailing space or a non-digit is not. COM$A is read as
    // hex, so 10 gives ttyS9. COM0 is refused because numbering starts at 1. Paths are kept as
    // typed, with PortNumber taken from their trailing digits, e.g. pts/7 gives 7.
    const PortNameCase cases[] = {
        {"COM3", true, 3, "/dev/ttyS2"},
        {"COM03", true, 3, "/dev/ttyS2"},
        {"COM 3", true, 3, "/dev/ttyS2"},
        {"COM1", true, 1, "/dev/ttyS0"},
        {"COM$A", true, 10, "/dev/ttyS9"},
        {"COM0", false, 0, ""},
        {"COM", false, 0, ""},
        {"COMx", false, 0, ""},
        {"COM3 ", false, 0, ""},
        {"COM-3", false, -3, ""},
        {"/dev/pts/7", true, 7, "/dev/pts/7"},
        {"/dev/ttyUSB0", true, 0, "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true, 0, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
    };
    for (const PortNameCase& entry : cases) {
        TCOMSocket port;
        EXPECT_EQ(port.SetPortName(entry.Name), entry.Accepted) << entry.Name;
        EXPECT_EQ(port.PortNumber, entry.Number) << entry.Name;
        EXPECT_EQ(port.DevicePath(), entry.Device) << entry.Name;
    }
}

// A refused name must leave the earlier COM5 setting as it was, both the number and the device
// path.
TEST(SerialPortNameTest, RefusedNameChangesNothing)
{
    const char* refused[] = {"com3", "Com3", "", "ttyS0", "dev/ttyS0"};
    for (const char* name : refused) {
        TCOMSocket port;
        ASSERT_TRUE(port.SetPortName("COM5"));
        EXPECT_FALSE(port.SetPortName(name)) << name;
        EXPECT_EQ(port.PortNumber, 5) << name;
        EXPECT_EQ(port.DevicePath(), "/dev/ttyS4") << name;
    }
    TCOMSocket port;
    // The 13-byte string holds an embedded NUL after /dev/pts/1. It is refused as a whole rather
    // than cut at the NUL.
    EXPECT_FALSE(port.SetPortName(std::string("/dev/pts/1\0/x", 13)));
}

// On a closed port every call returns zero or false without blocking. WaitForBytes must return
// well inside its 1000 ms time-out, and Close still reports true.
TEST(SerialPortClosedTest, EveryOperationReportsTheClosedPort)
{
    TCOMSocket port;
    uint8_t buffer[8] = {1, 2, 3};
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0u);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(port.Write(buffer, 3), 0u);
    EXPECT_FALSE(port.GetState());
    EXPECT_FALSE(port.SetState());
    EXPECT_FALSE(port.SetTimeouts());
    EXPECT_FALSE(port.SetupBuffers());
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitForBytes(1, 1000, nullptr, 10));
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_TRUE(port.Close());
}

// Open fails with ENOENT both with no name set and after the refused COM0.
TEST(SerialPortClosedTest, OpenWithoutAPortFails)
{
    TCOMSocket port;
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.SetPortName("COM0"));
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(GetLastSystemError(), ENOENT);
}

// /dev/null opens as a file but is no terminal, so Open fails with ENOTTY and leaves the port
// closed.
TEST(SerialPortClosedTest, DeviceThatIsNoTerminalIsRefused)
{
    TCOMSocket port;
    ASSERT_TRUE(port.SetPortName("/dev/null"));
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(GetLastSystemError(), ENOTTY);
}

TEST(SerialPortClosedTest, MissingDeviceGivesItsErrorText)
{
    TCOMSocket port;
    ASSERT_TRUE(port.SetPortName("/dev/tarvik-no-such-port"));
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(GetSystemErrorText(GetLastSystemError(), "?"), "No such file or directory");
}

TEST(SerialPortConsoleTest, SystemConsoleIsNeverTakenAsAPort)
{
    // Checked before anything is opened, so the console is not touched.
    for (const char* path : {"/dev/console", "/dev/tty"}) {
        TCOMSocket port;
        ASSERT_TRUE(port.SetPortName(path));
        EXPECT_FALSE(port.Open()) << path;
        EXPECT_FALSE(port.IsOpen()) << path;
    }
    // The active-console file lists device names separated by whitespace. Each ttyS entry that has
    // a node in /dev must be refused with EBUSY. Without a serial console the loop checks nothing.
    std::ifstream active("/sys/class/tty/console/active");
    std::string name;
    while (active >> name) {
        if (!name.starts_with("ttyS") || !std::filesystem::exists("/dev/" + name))
            continue;
        TCOMSocket port;
        ASSERT_TRUE(port.SetPortName("/dev/" + name));
        EXPECT_FALSE(port.Open()) << name;
        EXPECT_EQ(GetLastSystemError(), EBUSY) << name;
    }
}

// The rate is changed through the test's own slave descriptor, so a matching GetState shows that
// DCB is read from the driver, not kept from earlier.
TEST_F(SerialPortTest, RateSetFromOutsideReadsBack)
{
    termios line{};
    ASSERT_EQ(tcgetattr(Pty.SlaveFd(), &line), 0);
    cfsetspeed(&line, B19200);
    ASSERT_EQ(tcsetattr(Pty.SlaveFd(), TCSANOW, &line), 0);
    ASSERT_TRUE(Port.GetState());
    EXPECT_EQ(Port.DCB.BaudRate, 19200u);
}

// Renaming is refused while open and the path stays the same. After Close the same name is
// accepted.
TEST_F(SerialPortTest, NameIsRefusedWhileOpen)
{
    EXPECT_FALSE(Port.SetPortName("COM3"));
    EXPECT_FALSE(Port.SetPortName("/dev/pts/0"));
    EXPECT_EQ(Port.DevicePath(), Pty.SlavePath());
    ASSERT_TRUE(Port.Close());
    EXPECT_TRUE(Port.SetPortName("COM3"));
}

// The list includes rates with no B-constant in the classic termios set, such as 7200, 14400,
// 28800 and 56000. Each must still round-trip exactly.
TEST_F(SerialPortTest, EveryRateOfTheListAppliesAndReadsBack)
{
    const uint32_t rates[] = {1200,  2400,  4800,  7200,   9600,   14400,  19200, 28800,
                              38400, 56000, 57600, 115200, 230400, 460800, 921600};
    for (uint32_t rate : rates) {
        ASSERT_TRUE(ApplyLineSettings(Port, rate)) << rate;
        EXPECT_EQ(Port.DCB.BaudRate, rate);
        // DCB is replaced with rate 1 before reading back, so the rate checked can only have come
        // from the driver.
        TDCB fresh;
        fresh.BaudRate = 1;
        Port.DCB = fresh;
        ASSERT_TRUE(Port.GetState());
        EXPECT_EQ(Port.DCB.BaudRate, rate);
    }
}

TEST_F(SerialPortTest, LineIsRawEightNoneOneWithoutFlowControl)
{
    EXPECT_EQ(Port.DCB.ByteSize, 8);
    EXPECT_EQ(Port.DCB.Parity, 0);
    EXPECT_EQ(Port.DCB.StopBits, 0);
    EXPECT_FALSE(Port.DCB.fOutxCtsFlow);
    EXPECT_FALSE(Port.DCB.fOutX);
    EXPECT_FALSE(Port.DCB.fInX);

    // Seen from outside, through the C library's view of the same line.
    termios line{};
    ASSERT_EQ(tcgetattr(Pty.SlaveFd(), &line), 0);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // HUPCL clear keeps modem lines up on close. CLOCAL set ignores modem status, and CREAD
    // enables the receiver.
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

// In DCB terms StopBits 0 is one stop bit and 2 is two. After resetting DCB to its defaults, the
// read-back must still show two with eight data bits.
TEST_F(SerialPortTest, TwoStopBitsApplyAndReadBack)
{
    Port.DCB.StopBits = 2;
    ASSERT_TRUE(Port.SetState());
    Port.DCB = TDCB{};
    ASSERT_TRUE(Port.GetState());
    EXPECT_EQ(Port.DCB.StopBits, 2);
    EXPECT_EQ(Port.DCB.ByteSize, 8);
}

TEST_F(SerialPortTest, FramingTheDriverReplacesIsAFailure)
{
    // A pseudo-terminal frames every byte as 8 bits without parity.
    struct Framing {
        uint8_t ByteSize;
        uint8_t Parity;
    };
    const Framing framings[] = {{7, 2}, {7, 1}, {8, 3}, {8, 4}, {6, 0}};
    for (const Framing& framing : framings) {
        ASSERT_TRUE(ApplyLineSettings(Port, 38400));
        Port.DCB.ByteSize = framing.ByteSize;
        Port.DCB.Parity = framing.Parity;
        // SetState reports EINVAL instead of letting the pty substitute 8N1. The read-back then
        // shows the earlier 38400 line untouched, so a refused SetState changes nothing.
        EXPECT_FALSE(Port.SetState());
        EXPECT_EQ(GetLastSystemError(), EINVAL);
        Port.DCB = TDCB{};
        ASSERT_TRUE(Port.GetState());
        EXPECT_EQ(Port.DCB.ByteSize, 8);
        EXPECT_EQ(Port.DCB.Parity, 0);
        EXPECT_EQ(Port.DCB.BaudRate, 38400u) << "the line is left as it was";
    }
}

TEST_F(SerialPortTest, SettingsThisPlatformCannotHonourAreRefused)
{
    // A rate of 0 would hang up the line; DSR handshake has no equivalent.
    const auto refuse = [this](auto change) {
        ASSERT_TRUE(ApplyLineSettings(Port, 19200));
        change(Port.DCB);
        EXPECT_FALSE(Port.SetState());
        EXPECT_EQ(GetLastSystemError(), EINVAL);
        ASSERT_TRUE(Port.GetState());
        EXPECT_EQ(Port.DCB.BaudRate, 19200u);
    };
    refuse([](TDCB& dcb) { dcb.BaudRate = 0; });
    refuse([](TDCB& dcb) { dcb.ByteSize = 9; });
    refuse([](TDCB& dcb) { dcb.StopBits = 1; });
    refuse([](TDCB& dcb) { dcb.Parity = 5; });
    refuse([](TDCB& dcb) { dcb.fOutxDsrFlow = true; });
}

TEST_F(SerialPortTest, FrameIsWrittenByteExact)
{
    // Bytes a cooked line would translate or act on: CR, LF, XON, XOFF, ^C, DEL.
    const std::vector<uint8_t> frame = Bytes("FF 0A 0D 11 13 03 7F 00 FF");
    EXPECT_EQ(Port.Write(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(Hex(Pty.ReadMaster(frame.size())), Hex(frame));
}

// The frame also holds 04, end-of-file for a canonical line. WaitQueued is needed because master
// writes reach the slave's queue later.
TEST_F(SerialPortTest, FrameIsReadByteExact)
{
    const std::vector<uint8_t> frame = Bytes("A0 0D 0A 11 13 03 7F 00 AF 04");
    Pty.WriteMaster(frame);
    WaitQueued(static_cast<uint32_t>(frame.size()));
    EXPECT_EQ(Port.BytesWaiting(), frame.size());
    std::vector<uint8_t> got(frame.size());
    ASSERT_EQ(Port.Read(got.data(), got.size()), frame.size());
    EXPECT_EQ(Hex(got), Hex(frame));
}

// Read never blocks and returns the smaller of what waits and what was asked. With 3 waiting,
// asking for 2 gives 2 and the next read gives 1. BytesWaiting also fills Status.cbInQue. A null
// buffer or zero size gives 0.
TEST_F(SerialPortTest, ReadTakesOnlyWhatIsWaiting)
{
    uint8_t buffer[100] = {};
    EXPECT_EQ(Port.BytesWaiting(), 0u);
    EXPECT_EQ(Port.Read(buffer, sizeof buffer), 0u);

    Pty.WriteMaster(Bytes("01 02 03"));
    WaitQueued(3);
    EXPECT_EQ(Port.BytesWaiting(), 3u);
    EXPECT_EQ(Port.Status.cbInQue, 3u);
    EXPECT_EQ(Port.Read(buffer, 100), 3u);
    EXPECT_EQ(Hex(buffer, 3), "01 02 03");
    EXPECT_EQ(Port.BytesWaiting(), 0u);

    Pty.WriteMaster(Bytes("04 05 06"));
    WaitQueued(3);
    EXPECT_EQ(Port.Read(buffer, 2), 2u);
    EXPECT_EQ(Port.Read(buffer + 2, 100), 1u);
    EXPECT_EQ(Hex(buffer, 3), "04 05 06");
    EXPECT_EQ(Port.Read(nullptr, 10), 0u);
    EXPECT_EQ(Port.Read(buffer, 0), 0u);
}

TEST_F(SerialPortTest, WaitForBytesReturnsAsSoonAsTheyWait)
{
    const auto start = Clock::now();
    int64_t writtenAfter = 0;
    std::thread device([&] {
        std::this_thread::sleep_for(50ms);
        // writtenAfter is read only after join, so the main thread sees the device thread's value.
        writtenAfter = MillisecondsSince(start);
        Pty.WriteMaster(Bytes("FF 01 00 08 00 20"));
    });
    uint32_t elapsed = 0;
    const bool arrived = Port.WaitForBytes(6, 30000, &elapsed, 10);
    const int64_t waited = MillisecondsSince(start);
    device.join();
    // Long before its time-out, and not before the bytes came.
    EXPECT_TRUE(arrived);
    EXPECT_GE(waited, writtenAfter);
    // The elapsed time WaitForBytes reports may not exceed the wall time measured outside, with 1
    // ms allowed for rounding.
    EXPECT_LE(elapsed, static_cast<uint32_t>(waited) + 1);
}

TEST_F(SerialPortTest, WaitForBytesGivesUpAfterTheTimeOut)
{
    // Only two of the six bytes arrive, so the wait can end only through its 100 ms time-out. The
    // 95 ms bound allows for clock granularity.
    Pty.WriteMaster(Bytes("FF 01"));
    const auto start = Clock::now();
    EXPECT_FALSE(Port.WaitForBytes(6, 100, nullptr, 10));
    const int64_t waited = MillisecondsSince(start);
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 10000) << "it gives up rather than waiting on";
}

TEST_F(SerialPortTest, WaitForBytesWithTimeOutZeroIsFalseAtOnce)
{
    Pty.WriteMaster(Bytes("FF 01 00 08 00 20 29"));
    WaitQueued(7);
    const auto start = Clock::now();
    // A zero time-out gives false even with seven bytes already queued, so 0 cannot serve as a
    // single poll.
    EXPECT_FALSE(Port.WaitForBytes(6, 0, nullptr, 10));
    EXPECT_LT(MillisecondsSince(start), 50);
}

TEST_F(SerialPortTest, WriteGivesUpAfterItsTimeOutAndReportsWhatWent)
{
    // Nobody reads the master, so the line's buffers fill up.
    Port.Timeouts.WriteTotalTimeoutConstant = 150;
    Port.Timeouts.WriteTotalTimeoutMultiplier = 0;
    ASSERT_TRUE(Port.SetTimeouts());
    // One MiB cannot fit in the pty buffers. Write stops after the 150 ms constant time-out and
    // returns the partial count, with ETIMEDOUT as the last error.
    const std::vector<uint8_t> flood(1 << 20, 0x55);
    const auto start = Clock::now();
    const size_t written = Port.Write(flood.data(), flood.size());
    const int64_t waited = MillisecondsSince(start);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, flood.size());
    EXPECT_EQ(GetLastSystemError(), ETIMEDOUT);
    EXPECT_GE(waited, 140);
    EXPECT_LT(waited, 10000) << "the write gives up";
}

// Open takes the device exclusively: a second socket gets EBUSY while the first is open, and the
// roles swap once it closes.
TEST_F(SerialPortTest, SecondOpenIsRefusedUntilTheFirstCloses)
{
    TCOMSocket second;
    ASSERT_TRUE(second.SetPortName(Pty.SlavePath()));
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(GetSystemErrorText(GetLastSystemError(), "?"), "Device or resource busy");
    EXPECT_TRUE(Port.IsOpen());

    ASSERT_TRUE(Port.Close());
    EXPECT_TRUE(second.Open()) << GetSystemErrorText(GetLastSystemError(), "?");
    EXPECT_FALSE(Port.Open());
    ASSERT_TRUE(second.Close());
    EXPECT_TRUE(Port.Open());
}

TEST_F(SerialPortTest, OpenOnAnOpenPortReopensIt)
{
    // Open on an open port reopens it. The descriptor number may come back the same; otherwise the
    // old one must be invalid, so fcntl F_GETFD fails on it.
    const int before = Port.Handle;
    EXPECT_TRUE(Port.Open());
    EXPECT_TRUE(Port.IsOpen());
    EXPECT_GE(Port.Handle, 0);
    // The old descriptor went back to the system.
    EXPECT_TRUE(before == Port.Handle || fcntl(before, F_GETFD) < 0);
    ASSERT_TRUE(ApplyLineSettings(Port, 4800));
    const std::vector<uint8_t> frame = Bytes("FF 01 00 00 00 00 01");
    EXPECT_EQ(Port.Write(frame.data(), frame.size()), frame.size());
    EXPECT_EQ(Hex(Pty.ReadMaster(frame.size())), Hex(frame));
}

TEST_F(SerialPortTest, VanishedDeviceGivesNothingAndNeverSpins)
{
    Pty.WriteMaster(Bytes("01 02"));
    WaitQueued(2);
    uint8_t buffer[16] = {};
    ASSERT_EQ(Port.Read(buffer, 1), 1u);

    Pty.CloseMaster();
    // With both pty ends gone, every call must come back without tight looping.
    Pty.ReleaseSlave();

    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const auto start = Clock::now();
    for (int pass = 0; pass < 3; ++pass) {
        (void)Port.BytesWaiting();
        (void)Port.Read(buffer, sizeof buffer);
        EXPECT_FALSE(Port.WaitForBytes(6, 100, nullptr, 10));
    }
    const int64_t waited = MillisecondsSince(start);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    const auto cpuMs = [](const rusage& usage) {
        // Thread CPU time in milliseconds, user plus system, from the seconds and microseconds
        // fields.
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
               + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    // Three rounds of 100 ms waits take at least 280 ms of wall time. CPU time under half of that
    // shows the waits sleep rather than spin.
    EXPECT_GE(waited, 280);
    EXPECT_LT(cpuMs(after) - cpuMs(before), waited / 2);

    const std::vector<uint8_t> frame = Bytes("FF 01 00 00 00 00 01");
    const auto writeStart = Clock::now();
    // Writing to the vanished device returns 0 within 500 ms instead of waiting for room that
    // never comes.
    EXPECT_EQ(Port.Write(frame.data(), frame.size()), 0u);
    EXPECT_LT(MillisecondsSince(writeStart), 500);
    EXPECT_TRUE(Port.Close());
    EXPECT_FALSE(Port.IsOpen());
}

TEST_F(SerialPortTest, DeviceGoneTellsAVanishedDeviceFromAQuietLine)
{
    // DeviceGone stays false while the master is open, whether bytes wait or not. It turns true
    // with ENODEV once the master closes, stays true on repeat calls, and is false again after
    // Close.
    EXPECT_FALSE(Port.DeviceGone());
    Pty.WriteMaster(Bytes("01 02"));
    WaitQueued(2);
    EXPECT_FALSE(Port.DeviceGone());
    uint8_t buffer[16] = {};
    ASSERT_EQ(Port.Read(buffer, sizeof buffer), 2u);
    EXPECT_FALSE(Port.DeviceGone());

    // The test's own slave descriptor keeps nothing alive: the far end is gone.
    Pty.CloseMaster();
    EXPECT_TRUE(Port.DeviceGone());
    EXPECT_EQ(GetLastSystemError(), ENODEV);
    EXPECT_TRUE(Port.DeviceGone());
    EXPECT_TRUE(Port.Close());
    EXPECT_FALSE(Port.DeviceGone());
}

// A fake /sys/class/tty, removed again at the end.
class FakeSysfs {
public:
    // Makes one tty directory, optionally with a device subdirectory and a type file, matching
    // what ListCOMPorts inspects.
    void AddTty(const std::string& name, bool withDevice, const char* type = nullptr) const
    {
        const std::filesystem::path entry = Root.Path(name);
        std::filesystem::create_directories(entry);
        if (withDevice)
            std::filesystem::create_directory(entry / "device");
        if (type != nullptr)
            std::ofstream(entry / "type") << type << "\n";
    }

    [[nodiscard]] std::string Path() const { return Root.Path(); }

private:
    TTempFolder Root;
};

TEST(SerialPortListTest, ListsPortsWithADeviceInNumericOrder)
{
    FakeSysfs sysfs;
    sysfs.AddTty("ttyS10", true, "4");
    sysfs.AddTty("ttyS2", true, "4");
    sysfs.AddTty("ttyS1", true, "4");
    // ttyS0 has type 0 and ttyS3 is an active console, so both must be left out, and so must
    // entries without a device subdirectory.
    sysfs.AddTty("ttyS0", true, "0"); // a placeholder without a UART
    sysfs.AddTty("ttyUSB0", true);
    sysfs.AddTty("ttyACM0", true);
    sysfs.AddTty("ttyUSB12", true);
    sysfs.AddTty("tty5", false);
    sysfs.AddTty("console", false);
    sysfs.AddTty("ptmx", false);
    sysfs.AddTty("ttyS3", true, "4"); // the system console, below
    std::ofstream(std::filesystem::path(sysfs.Path()) / "console" / "active") << "tty0 ttyS3\n";

    // A /dev of its own, so no stable name of a real adapter joins the list.
    const std::string dev = sysfs.Path() + "/dev";
    // The stale entry must be gone afterwards, showing the list is cleared before it is filled.
    std::vector<std::string> list = {"stale entry"};
    ListCOMPorts(list, sysfs.Path(), dev);
    // Ordered by trailing number, with names breaking ties: ACM0 and USB0 share 0, so they come in
    // name order. S10 precedes USB12 because 10 is less than 12.
    const std::vector<std::string> expected = {dev + "/ttyACM0", dev + "/ttyUSB0", dev + "/ttyS1",
                                               dev + "/ttyS2",   dev + "/ttyS10",  dev + "/ttyUSB12"};
    EXPECT_EQ(list, expected);
}

// On the real tree only the entry format can be checked, since the ports present differ from
// machine to machine.
TEST(SerialPortListTest, RealTreeListsOnlyDevicePaths)
{
    std::vector<std::string> list;
    ListCOMPorts(list);
    for (const std::string& port : list)
        EXPECT_TRUE(port.starts_with("/dev/")) << port;
}

TEST(SerialPortListTest, MissingTreeGivesAnEmptyList)
{
    std::vector<std::string> list = {"/dev/ttyS0"};
    // A missing sysfs root gives an empty list and still clears the earlier entry.
    ListCOMPorts(list, "/tmp/tarvik-no-such-sysfs");
    EXPECT_TRUE(list.empty());
}

} // namespace
