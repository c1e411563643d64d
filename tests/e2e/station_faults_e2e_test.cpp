// Faults around the real tarvik process: the line's far end vanishing or
// resetting, settings files and control pages that are broken, unreadable
// or huge, and SIGTERM while frames go out. Each ends with the station
// still working (it serves its web panel, ends on SIGTERM with status 0)
// and with nothing of the operator's lost; the log lines that go with them
// are tested on the window in process.

#include "station_harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/process_status.h"
#include "support/raw_listener.h"
#include "support/temp_folder.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A station whose line has gone must not spin: over five seconds it may use
// no more CPU than this (a spinning loop would use all five).
constexpr int64_t kQuietCpuMs = 500;
constexpr auto kQuietWindow = milliseconds(5000);

// The CPU time the station uses over kQuietWindow.
int64_t CpuUsedWhileQuiet(pid_t pid)
{
    const std::optional<int64_t> before = ProcessCpuMilliseconds(pid);
    std::this_thread::sleep_for(kQuietWindow);
    const std::optional<int64_t> after = ProcessCpuMilliseconds(pid);
    return before && after ? *after - *before : -1;
}

std::optional<std::string> Value(const TSettings& settings, const std::string& key)
{
    const auto found = std::find_if(settings.begin(), settings.end(), [&](const auto& entry) { return entry.first == key; });
    return found == settings.end() ? std::nullopt : std::optional<std::string>(found->second);
}

TSettings ServerSettings(uint16_t httpPort)
{
    return {{"ServerHTTPLocalAddress", "127.0.0.1"}, {"ServerHTTPLocalPort", std::to_string(httpPort)}, {"ServerHTTP", "1"}};
}

// `count` bytes from a seeded generator: every byte value, NUL, CR and LF included.
std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The station answers a request that makes no command: it is still serving.
void ExpectServing(uint16_t httpPort)
{
    const std::optional<THttpResponse> script = HttpGet(httpPort, "/control.js");
    ASSERT_TRUE(script) << "the web panel does not answer";
    EXPECT_EQ(script->Status, 200);
    EXPECT_EQ(script->Body, "var pcCmd = -1;\r\n");
}

// ---- The line's far end goes away ----

struct TVanishCase {
    const char* Name;
    bool Flooding; // the positioner sends frames all the while
    bool Moving;   // the station repeats a movement all the while
};

void PrintTo(const TVanishCase& c, std::ostream* out)
{
    *out << c.Name;
}

class VanishingDevice : public testing::TestWithParam<TVanishCase> {};

// The positioner on the pseudo-terminal dies (SIGKILL: its end of the line
// closes at once) while frames come in or go out. The station notices, uses
// next to no CPU afterwards, serves its panel on, and at SIGTERM saves the
// connection as ended.
TEST_P(VanishingDevice, TheStationStopsUsingTheLineWithoutSpinningAndServesOn)
{
    const TVanishCase& c = GetParam();
    TStation station;
    std::vector<std::string> options;
    if (c.Flooding) {
        std::string flood;
        for (int i = 0; i < 4000; ++i)
            flood += "5 FF 01 00 02 20 00 23\r\n";
        WriteFileText(station.File("flood.macro"), flood);
        options = {"--send", station.File("flood.macro")};
    }
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartPty(station.File("positioner"), error, options)) << error;
    const uint16_t httpPort = FreeLoopbackPort();
    station.WriteSettings(ConnectedSettings(simulator, false, true, httpPort));
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "station:\n" + station.Diagnostics(); };
    ASSERT_TRUE(station.Start(error)) << error;
    ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << diagnostics();
    if (c.Flooding) {
        ASSERT_TRUE(simulator.WaitForEvent("sent", kStartMs)) << diagnostics();
    }
    if (c.Moving) {
        ASSERT_TRUE(WaitUntilStationSends(simulator, httpPort, true, 1, {}, error)) << error << diagnostics();
        const std::string right = ExpectedFrame(true, 2, 1, 0x20);
        ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(2, 1, 0x20)));
        ASSERT_TRUE(simulator.WaitForFrame(right, ExpectedFrame(true, 0, 1, 0), kFrameMs, error)) << error << diagnostics();
        // A repetition: the repeater is at work.
        ASSERT_TRUE(simulator.WaitForFrame(right, "", kFrameMs, error)) << error << diagnostics();
    }

    simulator.Kill();
    const int64_t cpuMs = CpuUsedWhileQuiet(station.ProcessId());
    EXPECT_GE(cpuMs, 0) << "the station is gone" << diagnostics();
    EXPECT_LT(cpuMs, kQuietCpuMs) << diagnostics();
    ExpectServing(httpPort);

    EXPECT_EQ(station.Terminate(), 0) << diagnostics();
    EXPECT_EQ(Value(ParseSettings(station.ReadSettingsFile()), "Connected"), "0") << "the station did not notice";
}

INSTANTIATE_TEST_SUITE_P(Moments, VanishingDevice,
                         testing::Values(TVanishCase{"MidReceive", true, false}, TVanishCase{"MidSend", false, true}),
                         [](const testing::TestParamInfo<TVanishCase>& c) { return std::string(c.param.Name); });

// ---- The remote host resets the connection ----

struct TResetCase {
    const char* Name;
    const char* PeerSendsFirst; // what the host sends before its reset
    bool Moving;                // the station repeats a movement all the while
};

void PrintTo(const TResetCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ResettingHost : public testing::TestWithParam<TResetCase> {};

// The remote host drops the TCP connection with a reset (SO_LINGER 0), in
// the middle of a frame it was sending or while the station sends.
TEST_P(ResettingHost, TheStationEndsTheConnectionWithoutSpinningAndServesOn)
{
    const TResetCase& c = GetParam();
    TRawListener host;
    ASSERT_TRUE(host.IsListening());
    const uint16_t httpPort = FreeLoopbackPort();
    TStation station;
    TSettings settings = ServerSettings(httpPort);
    settings.insert(settings.end(), {{"RemoteHost", "127.0.0.1"},
                                     {"RemotePort", std::to_string(host.Port())},
                                     {"SocketMode", "1"},
                                     {"Connected", "1"}});
    station.WriteSettings(settings);
    std::string error;
    ASSERT_TRUE(station.Start(error)) << error;
    const std::unique_ptr<TRawConnection> connection = host.Accept(kStartMs);
    ASSERT_TRUE(connection) << station.Diagnostics();
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Diagnostics();

    if (c.Moving) {
        // The queue is emptied when the connect completes: ask until frames come.
        std::string received;
        for (int attempt = 0; attempt < 15 && received.empty(); ++attempt) {
            ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(2, 1, 0x20)));
            received = connection->ReadFor(1000);
        }
        ASSERT_FALSE(received.empty()) << "the station sends nothing" << station.Diagnostics();
        ASSERT_FALSE(connection->ReadFor(1000).empty()) << "the movement is not repeated";
    }
    ASSERT_TRUE(connection->Send(c.PeerSendsFirst));
    connection->Reset();

    const int64_t cpuMs = CpuUsedWhileQuiet(station.ProcessId());
    EXPECT_GE(cpuMs, 0) << "the station is gone" << station.Diagnostics();
    EXPECT_LT(cpuMs, kQuietCpuMs) << station.Diagnostics();
    ExpectServing(httpPort);

    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();
    EXPECT_EQ(Value(ParseSettings(station.ReadSettingsFile()), "Connected"), "0") << "the station did not notice";
}

INSTANTIATE_TEST_SUITE_P(Moments, ResettingHost,
                         testing::Values(TResetCase{"MidFrame", "\xFF\x01\x20", false},
                                         TResetCase{"WhileTheStationSends", "", true}),
                         [](const testing::TestParamInfo<TResetCase>& c) { return std::string(c.param.Name); });

// ---- Settings files ----

constexpr const char* kNotSavedNote = "could not be read; it is left as it is and the settings are not saved.";

// A settings file only its owner (root) may read, beside a station run by
// an ordinary user in a folder that user may write: the station starts with
// its defaults, leaves the file as it was and says why on stderr.
TEST(StationSettingsFaults, AnUnreadableFileIsLeftAsItIs)
{
    TStation station;
    station.WriteSettings(ServerSettings(FreeLoopbackPort()));
    const std::string original = station.ReadSettingsFile();
    fs::permissions(station.SettingsPath(), fs::perms::none);
    fs::permissions(station.File(""), fs::perms::all);
    std::string error;
    ASSERT_TRUE(station.StartAsOrdinaryUser(error)) << error;
    ASSERT_TRUE(station.WaitUntilIdle(kStartMs)) << station.Diagnostics();
    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();

    EXPECT_EQ(ReadFileText(station.SettingsPath()), original);
    EXPECT_EQ(fs::status(station.SettingsPath()).permissions(), fs::perms::none);
    EXPECT_NE(station.Stderr().find(station.SettingsPath() + " " + kNotSavedNote), std::string::npos) << station.Stderr();
    EXPECT_FALSE(fs::exists(station.File("config/tarvik/tarvik.ini")));
}

// A settings file of binary garbage: the station starts with its defaults;
// its save keeps the garbage and adds its own section, which it then reads
// and writes back unchanged.
TEST(StationSettingsFaults, BinaryGarbageIsKeptAndTheSettingsAddedToIt)
{
    TStation station;
    const std::string garbage = RandomBytes(256 * 1024, 11);
    WriteFileText(station.SettingsPath(), garbage);
    std::string error;
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(station.Start(error)) << error;
        ASSERT_TRUE(station.WaitUntilIdle(kStartMs)) << station.Diagnostics();
        EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();
    }
    const std::string saved = station.ReadSettingsFile();
    EXPECT_TRUE(saved.starts_with(garbage.substr(0, garbage.find_first_of("\r\n"))));
    const size_t section = saved.rfind("[Settings]\r\n");
    ASSERT_NE(section, std::string::npos);
    const TSettings keys = ParseSettings(saved.substr(section));
    EXPECT_EQ(keys.size(), SavedKeyOrder().size());
    EXPECT_EQ(Value(keys, "ServerHTTP"), "0");
    EXPECT_TRUE(saved.ends_with("\r\n" + SavedKeyOrder().back() + "=0\r\n"));
}

// A settings file of 50 MB is not taken into memory, and is not replaced:
// the station's peak memory stays near that of a start with an ordinary
// file (within 25 MB, half the file), and it starts with its defaults.
TEST(StationSettingsFaults, AFiftyMegabyteFileIsNotReadAndNotReplaced)
{
    TStation station;
    const uint16_t httpPort = FreeLoopbackPort();
    station.WriteSettings(ServerSettings(httpPort));
    std::string error;
    ASSERT_TRUE(station.Start(error)) << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Diagnostics();
    ASSERT_TRUE(station.WaitUntilIdle(kStartMs)) << station.Diagnostics();
    const std::optional<TProcessStatus> ordinary = ReadProcessStatus(station.ProcessId());
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();

    std::string huge = station.ReadSettingsFile();
    const std::string padding = "; a line of a file far larger than any settings file\r\n";
    while (huge.size() < 50 * 1024 * 1024)
        huge += padding;
    WriteFileText(station.SettingsPath(), huge);
    ASSERT_TRUE(station.Start(error)) << error;
    ASSERT_TRUE(station.WaitUntilIdle(kStartMs)) << station.Diagnostics();
    const std::optional<TProcessStatus> loaded = ReadProcessStatus(station.ProcessId());
    ASSERT_TRUE(loaded);
    EXPECT_LT(loaded->PeakResidentKiB, ordinary->PeakResidentKiB + 25 * 1024);
    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();

    EXPECT_TRUE(ReadFileText(station.SettingsPath()) == huge) << "the file was changed";
    EXPECT_NE(station.Stderr().find(kNotSavedNote), std::string::npos) << station.Stderr();
}

// The folder beside the program is read-only for the user running it: the
// station reads its settings there, serves, and saves into the user's
// configuration folder, leaving the file beside it as it was.
TEST(StationSettingsFaults, AReadOnlyFolderSendsTheSaveToTheUsersFolder)
{
    TStation station;
    const uint16_t httpPort = FreeLoopbackPort();
    TSettings settings = ServerSettings(httpPort);
    settings.emplace_back("ID", "42");
    station.WriteSettings(settings);
    const std::string original = station.ReadSettingsFile();
    fs::create_directories(station.File("config"));
    fs::permissions(station.File(""), fs::perms(0555));
    std::string error;
    ASSERT_TRUE(station.StartAsOrdinaryUser(error)) << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Diagnostics();
    ExpectServing(httpPort);
    ASSERT_TRUE(station.WaitUntilIdle(kStartMs)) << station.Diagnostics();
    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();

    EXPECT_EQ(station.ReadSettingsFile(), original);
    const std::string saved = ReadFileText(station.File("config/tarvik/tarvik.ini"));
    const TSettings keys = ParseSettings(saved);
    EXPECT_EQ(keys.size(), SavedKeyOrder().size()) << saved;
    EXPECT_EQ(Value(keys, "ID"), "42");
    EXPECT_EQ(Value(keys, "ServerHTTP"), "1");
}

// ---- The control page file ----

// The page the station makes of a file: its lines, whatever ended them,
// each followed by CR LF.
std::string WithCrLfLines(const std::string& text)
{
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find_first_of("\r\n", pos);
        out += text.substr(pos, end == std::string::npos ? std::string::npos : end - pos) + "\r\n";
        if (end == std::string::npos)
            break;
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

// An "index.html" of binary bytes is served as the station reads any page
// file: byte for byte, line ends made CR LF, with its true length.
TEST(StationPageFaults, ABinaryIndexFileIsServedWithItsTrueLength)
{
    TStation station;
    const std::string binary = RandomBytes(64 * 1024, 5);
    WriteFileText(station.File("index.html"), binary);
    const uint16_t httpPort = FreeLoopbackPort();
    station.WriteSettings(ServerSettings(httpPort));
    std::string error;
    ASSERT_TRUE(station.Start(error)) << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Diagnostics();

    const std::optional<THttpResponse> page = HttpGet(httpPort, "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Status, 200);
    EXPECT_TRUE(page->Body == WithCrLfLines(binary)) << page->Body.size() << " bytes";
    EXPECT_NE(page->Head.find("\r\nContent-Length: " + std::to_string(page->Body.size()) + "\r\n"), std::string::npos);
    ExpectServing(httpPort);
    EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();
}

// An "index.html" that is there but cannot be read: browsers get the
// built-in page.
TEST(StationPageFaults, AnUnreadableIndexFileGivesTheBuiltInPage)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a file its user may not read");
        TStation station;
        if (folder) {
            fs::create_directory(station.File("index.html"));
        } else {
            WriteFileText(station.File("index.html"), "<p>own page</p>\n");
            fs::permissions(station.File("index.html"), fs::perms::none);
        }
        const uint16_t httpPort = FreeLoopbackPort();
        station.WriteSettings(ServerSettings(httpPort));
        std::string error;
        ASSERT_TRUE(folder ? station.Start(error) : station.StartAsOrdinaryUser(error)) << error;
        ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << station.Diagnostics();
        const std::optional<THttpResponse> page = HttpGet(httpPort, "/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Status, 200);
        EXPECT_NE(page->Body.find("ptz_form"), std::string::npos);
        EXPECT_EQ(page->Body.find("own page"), std::string::npos);
        EXPECT_EQ(station.Terminate(), 0) << station.Diagnostics();
    }
}

// ---- SIGTERM while frames go out ----

// SIGTERM comes at a random moment while the station repeats a movement and
// browsers keep sending commands, each of which it writes to the line: it
// ends with status 0 every time, its settings whole, and the positioner
// never sees a piece of a frame.
TEST(StationSigterm, DuringSendsEndsCleanlyAndCutsNoFrame)
{
    TStation station;
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartPty(station.File("positioner"), error)) << error;
    const uint16_t httpPort = FreeLoopbackPort();
    station.WriteSettings(ConnectedSettings(simulator, false, true, httpPort));
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "station:\n" + station.Diagnostics(); };

    std::mt19937 random(4);
    std::uniform_int_distribution<int> sigtermAfterMs(0, 600);
    constexpr int kRuns = 5;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(station.Start(error)) << error;
        ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
        ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << diagnostics();
        ASSERT_TRUE(WaitUntilStationSends(simulator, httpPort, true, 1, {}, error)) << error << diagnostics();
        ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(2, 1, 0x20)));

        std::atomic<bool> stop{false};
        std::jthread browsers([&] {
            for (int i = 0; !stop; ++i)
                (void)HttpGet(httpPort, PageCommandTarget(1 + i % 8, 1, i % 64));
        });
        std::this_thread::sleep_for(milliseconds(sigtermAfterMs(random)));
        EXPECT_EQ(station.Terminate(), 0) << diagnostics();
        stop = true;
        browsers.join();
        ASSERT_TRUE(simulator.WaitForEvent("disconnected", kStartMs)) << diagnostics();

        const std::string saved = station.ReadSettingsFile();
        EXPECT_EQ(ParseSettings(saved).size(), SavedKeyOrder().size()) << saved;
        EXPECT_TRUE(saved.ends_with("\r\n" + SavedKeyOrder().back() + "=0\r\n"));
        EXPECT_EQ(Value(ParseSettings(saved), "Connected"), "1");
    }
    const std::optional<QJsonObject> summary = simulator.Stop();
    ASSERT_TRUE(summary) << diagnostics();
    EXPECT_GT((*summary)["frames"].toInt(), kRuns);
    EXPECT_EQ((*summary)["garbage_bytes"].toInt(), 0) << diagnostics();
    EXPECT_EQ((*summary)["checksum_faults"].toInt(), 0) << diagnostics();
}

} // namespace
