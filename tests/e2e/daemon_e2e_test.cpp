// tarvikd driven from outside: its arguments, the libraries it needs, a line
// that comes and goes, its signals, the settings file it saves or leaves
// alone, what it tells a service manager, and its unit file.

#include "station_harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/mosquitto_broker.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace {

using namespace e2e;
using std::chrono::milliseconds;
using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// Counts non-overlapping matches, resuming the search after each whole match. For example, "aa"
// occurs 2 times in "aaaa", not 3.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Renders the settings as an INI file with a single [Settings] section and one key=value line per
// entry, in the settings' order, with LF line endings. Values are written unescaped.
std::string SettingsText(const TSettings& settings)
{
    std::string text = "[Settings]\n";
    for (const auto& [key, value] : settings)
        text += key + '=' + value + '\n';
    return text;
}

// The web panel alone on 127.0.0.1:`httpPort`, no line.
TSettings PanelSettings(uint16_t httpPort)
{
    // Connected 0 keeps the daemon off any line, and Authenticate 0 lets panel requests through
    // without credentials, so only the web panel runs.
    return {{"ServerHTTPLocalAddress", "127.0.0.1"},
            {"ServerHTTPLocalPort", std::to_string(httpPort)},
            {"Authenticate", "0"},
            {"ServerHTTP", "1"},
            {"Connected", "0"}};
}

// A copy of tarvikd in a folder of its own with tarvik.ini beside it, where
// it looks when no file is named.
class TDaemonProcess {
public:
    // Program is copied into Folder inside the initializer. This works only because Folder is
    // declared, and therefore built, before Program.
    TDaemonProcess() : Program(Folder.CopyProgram(TARVIKD_PATH)) {}

    [[nodiscard]] std::string SettingsPath() const { return Folder.Path("tarvik.ini"); }
    [[nodiscard]] std::string File(const std::string& name) const { return Folder.Path(name); }
    void WriteSettings(const TSettings& settings) const { WriteFileText(SettingsPath(), SettingsText(settings)); }

    // `launcher` comes before the program on the command line.
    [[nodiscard]] bool Start(std::string& error, const std::vector<std::string>& arguments = {},
                             const TEnvironment& environment = {}, const std::vector<std::string>& launcher = {})
    {
        // The command line is the launcher, then the copied program, then the program's own
        // arguments. For example, {"/usr/bin/env", "-u", "DISPLAY"}, then the program, then
        // {"--help"}.
        std::vector<std::string> args = launcher;
        args.push_back(Program);
        args.insert(args.end(), arguments.begin(), arguments.end());
        // Its fallbacks for a settings file stay inside the test's folder.
        TEnvironment env = {{"HOME", Folder.Path()}, {"XDG_CONFIG_HOME", Folder.Path("config")}};
        // The caller's variables are appended after HOME and XDG_CONFIG_HOME; this is how the
        // notification tests pass NOTIFY_SOCKET.
        env.insert(env.end(), environment.begin(), environment.end());
        // The daemon runs with the test's own folder as its working directory.
        return Process.Start({args, env, Folder.Path(), SIGKILL}, error);
    }

    // Polls the standard error read so far and succeeds if the text appears anywhere in it, so a
    // message logged before the call also counts. Returns false once timeoutMs has passed.
    [[nodiscard]] bool WaitForLog(const std::string& text, int timeoutMs = kStartMs)
    {
        return WaitUntil([&] { return Process.Stderr().find(text) != std::string::npos; }, milliseconds(timeoutMs));
    }
    [[nodiscard]] std::string Stderr() { return Process.Stderr(); }
    void Signal(int signal) const { Process.Signal(signal); }
    int Wait() { return Process.Wait(kStartMs); }
    // Sends SIGTERM, then returns the exit status if the daemon ends within kStartMs; callers
    // compare it with 0.
    int Terminate()
    {
        Process.Signal(SIGTERM);
        return Process.Wait(kStartMs);
    }
    // Exposes the process itself so tests can read standard output, wait for stderr, or kill the
    // daemon outright.
    TSpawnedProcess& Raw() { return Process; }

private:
    TTempFolder Folder;
    std::string Program;
    TSpawnedProcess Process; // ends before its folder goes
};

// ---- Arguments ----

std::string RegexEscaped(const std::string& text)
{
    static const std::string kSpecial = R"(.^$|()[]{}*+?\)";
    std::string out;
    for (const char c : text) {
        if (kSpecial.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is never
    // replaced again. For example, replacing "{ini}" with "/t/{ini}" in "a {ini}" stops after one
    // replacement.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// One run of tarvikd: the arguments it gets, the status it must exit with, and the text it must
// print.
struct TArgumentsCase {
    const char* Name;
    std::vector<std::string> Args; // {missing}, {folder} and {ini} stand for the test's paths
    // In the listed cases the status is 0 for help and version, 2 for a bad command line, and 1
    // for an unusable settings file.
    int Status;
    // An empty pattern requires the stream to be completely empty.
    const char* Stdout; // regular expressions for the whole of each stream, with the same placeholders
    const char* Stderr;
};

// Lets GoogleTest print a failing case by its name instead of as raw bytes.
void PrintTo(const TArgumentsCase& c, std::ostream* out)
{
    *out << c.Name;
}

class TarvikdArguments : public testing::TestWithParam<TArgumentsCase> {};

TEST_P(TarvikdArguments, ExitWithTheirStatusAndMessage)
{
    const TArgumentsCase& c = GetParam();
    TDaemonProcess daemon;
    // A settings file with keys but no section, where tarvikd looks by default.
    WriteFileText(daemon.SettingsPath(), "Protocol=1\nID=2\n");
    // A directory carrying a settings file's name, so reading it fails with "Is a directory".
    std::filesystem::create_directories(daemon.File("folder.ini"));
    const std::vector<std::pair<std::string, std::string>> places = {
        {"{missing}", daemon.File("missing.ini")}, {"{folder}", daemon.File("folder.ini")}, {"{ini}", daemon.SettingsPath()}};
    // Arguments get the raw paths. Expected output gets the paths regex-escaped, because otherwise
    // a path's dots would match any character.
    const auto substituted = [&](std::string text, bool forRegex) {
        for (const auto& [placeholder, path] : places)
            ReplaceAll(text, placeholder, forRegex ? RegexEscaped(path) : path);
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.Args)
        args.push_back(substituted(arg, false));

    std::string error;
    ASSERT_TRUE(daemon.Start(error, args)) << error;
    // The daemon is waited for before its streams are read, so the text checked below is
    // everything it wrote.
    EXPECT_EQ(daemon.Wait(), c.Status) << daemon.Stderr();
    std::string out;
    // Standard output is rebuilt from its lines with '\n' after each one, so a pattern must end in
    // \n whenever anything was printed.
    for (const std::string& line : daemon.Raw().ReadRemainingLines(kStartMs))
        out += line + '\n';
    const std::string err = daemon.Raw().Stderr(kStartMs);
    // regex_match needs the pattern to cover the whole stream, not just part of it.
    EXPECT_TRUE(std::regex_match(out, std::regex(substituted(c.Stdout, true)))) << "stdout:\n" << out;
    EXPECT_TRUE(std::regex_match(err, std::regex(substituted(c.Stderr, true)))) << "stderr:\n" << err;
}

// The generator names each case after its Name, e.g.
// Cases/TarvikdArguments.ExitWithTheirStatusAndMessage/Help. In the Help pattern, [\s\S]* spans
// line breaks, which a dot does not do in std::regex's ECMAScript grammar.
INSTANTIATE_TEST_SUITE_P(
    Cases, TarvikdArguments,
    testing::Values(
        TArgumentsCase{"Help", {"--help"}, 0, R"(Usage: tarvikd \[--settings FILE\] \[--save-state\]\n[\s\S]*--version[\s\S]*\n)", ""},
        TArgumentsCase{"Version", {"--version"}, 0, R"(tarvikd [0-9]+\.[0-9]+\n)", ""},
        TArgumentsCase{"Unknown", {"--verbose"}, 2, "", "tarvikd: unknown argument '--verbose'\nTry 'tarvikd --help'\\.\n"},
        TArgumentsCase{"SettingsWithoutFile", {"--settings"}, 2, "", "tarvikd: --settings needs a file\nTry 'tarvikd --help'\\.\n"},
        TArgumentsCase{"MissingFile", {"--settings", "{missing}"}, 1, "",
                       "tarvikd: the settings file {missing} cannot be read: No such file or directory\\.\n"},
        TArgumentsCase{"FolderAsFile", {"--settings={folder}"}, 1, "",
                       "tarvikd: the settings file {folder} cannot be read: Is a directory\\.\n"},
        TArgumentsCase{"NoSection", {"--settings", "{ini}"}, 1, "",
                       "tarvikd: the settings file {ini} holds no \\[Settings\\] section\\.\n"},
        // The file the station beside it would load.
        TArgumentsCase{"DefaultFileWithoutSection", {}, 1, "",
                       "tarvikd: the settings file {ini} holds no \\[Settings\\] section\\.\n"}),
    [](const testing::TestParamInfo<TArgumentsCase>& c) { return std::string(c.param.Name); });

// ---- No display ----

TEST(TarvikdWithoutScreen, LinksNoGuiLibraryAndServesWithoutADisplay)
{
    // ldd lists the shared libraries the built program loads, one per line.
    TSpawnedProcess ldd;
    std::string error;
    ASSERT_TRUE(ldd.Start({{"/usr/bin/ldd", TARVIKD_PATH}, {}, {}, SIGKILL}, error)) << error;
    const std::vector<std::string> libraries = ldd.ReadRemainingLines(kStartMs);
    ASSERT_EQ(ldd.Wait(kStartMs), 0) << ldd.Stderr();
    // Requiring Qt Core to be present keeps an empty or failed listing from passing the check
    // below.
    ASSERT_TRUE(std::any_of(libraries.begin(), libraries.end(),
                            [](const std::string& line) { return line.find("libQt6Core") != std::string::npos; }))
        << ldd.TranscriptText();
    for (const std::string& line : libraries) {
        // Finding any Qt GUI, Widgets, X11, xcb or Wayland library in the list fails the test.
        for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libwayland"})
            EXPECT_EQ(line.find(gui), std::string::npos) << line;
    }

    TDaemonProcess daemon;
    const uint16_t httpPort = FreeLoopbackPort();
    daemon.WriteSettings(PanelSettings(httpPort));
    // env -u removes the display variables before the program starts, so the daemon sees no
    // display of any kind.
    ASSERT_TRUE(daemon.Start(error, {}, {},
                             {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"}))
        << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << daemon.Stderr();
    // A page being served shows the daemon got through start-up without a display.
    const std::optional<THttpResponse> page = HttpGet(httpPort, "/control.js");
    ASSERT_TRUE(page) << daemon.Stderr();
    EXPECT_EQ(page->Status, 200);
    EXPECT_EQ(daemon.Terminate(), 0) << daemon.Stderr();
}

// ---- A line that comes and goes ----

// Counts the opens of one file: each is a try of the daemon's to open its port.
class TOpenCounter {
public:
    // The inotify descriptor is non-blocking, so a read returns at once when no event is waiting.
    // IN_OPEN reports every open of the watched file.
    explicit TOpenCounter(const std::string& path) : Fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // Watching stays false if inotify or the watch could not be set up, for example when the
        // path does not exist. The test checks this before trusting any count.
        Watching = Fd >= 0 && ::inotify_add_watch(Fd, path.c_str(), IN_OPEN) >= 0;
    }
    ~TOpenCounter()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TOpenCounter(const TOpenCounter&) = delete;
    TOpenCounter& operator=(const TOpenCounter&) = delete;

    [[nodiscard]] bool IsWatching() const { return Watching; }

    // opens lives outside the polled lambda, so it keeps counting across polls until it reaches
    // count or timeoutMs passes.
    [[nodiscard]] bool WaitForOpens(int count, int timeoutMs) const
    {
        int opens = 0;
        return WaitUntil(
            [&] {
                // The buffer is aligned for inotify_event because events are read in place from
                // it.
                alignas(inotify_event) char buffer[4096];
                // Drains every queued event; read fails with EAGAIN once the queue is empty, which
                // ends the loop.
                for (ssize_t n; (n = ::read(Fd, buffer, sizeof buffer)) > 0;) {
                    for (ssize_t at = 0; at < n;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                        // Each record is a fixed header plus len bytes of name, so the next record
                        // starts that many bytes further on.
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                return opens >= count;
            },
            milliseconds(timeoutMs));
    }

private:
    // -1 if inotify_init1 failed; the destructor only closes a valid descriptor.
    int Fd;
    bool Watching = false;
};

// The adapter is not plugged in at start, comes, is pulled and comes back:
// the panel serves throughout, the failure is said once, and the daemon
// finds the device each time without being told.
TEST(TarvikdLine, APortThatComesLateAndComesBackIsFound)
{
    // Declared first so it is destroyed last, after the daemon and both simulators.
    const TTempFolder lineFolder; // outlives the simulators that link into it
    const std::string link = lineFolder.Path("positioner");
    TSimulator first;
    TSimulator second;
    TDaemonProcess daemon;
    const uint16_t httpPort = FreeLoopbackPort();
    TSettings settings = PanelSettings(httpPort);
    // Port names the link the simulators will create later; nothing exists at that path when the
    // daemon starts.
    for (const auto& [key, value] :
         TSettings{{"ShowCmd", "1"}, {"Protocol", "0"}, {"Port", link}, {"PortSpeed", "9600"}, {"SocketMode", "0"}, {"Connected", "1"}})
        SetKey(settings, key, value);
    daemon.WriteSettings(settings);
    const auto diagnostics = [&] {
        return "\nfirst:\n" + first.Diagnostics() + "second:\n" + second.Diagnostics() + "daemon:\n" + daemon.Stderr();
    };

    std::string error;
    ASSERT_TRUE(daemon.Start(error)) << error;
    // Instead of exiting when the port is missing, the daemon announces its retries, and the panel
    // must already be serving meanwhile.
    ASSERT_TRUE(daemon.WaitForLog("The line will be tried again every 3 seconds.\n")) << diagnostics();
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << diagnostics();
    const std::optional<THttpResponse> meanwhile = HttpGet(httpPort, "/control.js");
    ASSERT_TRUE(meanwhile) << diagnostics();
    EXPECT_EQ(meanwhile->Status, 200);

    // A file that is no terminal where the device will be: the retries that
    // fail on it can be seen (each opens it) and must say nothing.
    WriteFileText(link, "");
    // The watch can only start now that the file exists.
    const TOpenCounter tries(link);
    ASSERT_TRUE(tries.IsWatching()) << link;
    // Two opens mean two tries, with at least one retry interval between them.
    ASSERT_TRUE(tries.WaitForOpens(2, kStartMs)) << diagnostics();
    // The same failure on every retry is logged only once.
    EXPECT_EQ(Occurrences(daemon.Stderr(), "Error opening port"), 1U) << diagnostics();
    // The file is removed so the simulator can put its pseudo-terminal link at the same path.
    ASSERT_EQ(::unlink(link.c_str()), 0);

    ASSERT_TRUE(first.StartPty(link, error)) << error;
    ASSERT_TRUE(first.WaitForEvent("connected", kStartMs)) << diagnostics();
    // Commands sent through the panel must now reach this simulator.
    ASSERT_TRUE(WaitUntilStationSends(first, httpPort, true, 1, {}, error)) << error << diagnostics();
    ASSERT_TRUE(daemon.WaitForLog("Connected.\nPort: " + link + ".\n")) << diagnostics();

    // Killing the simulator removes the device, just as unplugging the adapter would.
    first.Kill();
    ASSERT_TRUE(daemon.WaitForLog("Serial port " + link + " disappeared.\n")) << diagnostics();
    ASSERT_TRUE(second.StartPty(link, error)) << error;
    ASSERT_TRUE(second.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitUntilStationSends(second, httpPort, true, 1, {}, error)) << error << diagnostics();
    const std::string log = daemon.Stderr();
    // Exactly two retry messages are expected: one from start-up and one after the device
    // disappeared.
    EXPECT_EQ(Occurrences(log, "The line will be tried again every 3 seconds."), 2U) << diagnostics();
    // The second absence adds no further open error.
    EXPECT_EQ(Occurrences(log, "Error opening port"), 1U) << diagnostics();
    // Log messages follow one another with no blank line between them.
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << "a blank line in the log" << diagnostics();

    EXPECT_EQ(daemon.Terminate(), 0) << diagnostics();
    // Terminating the daemon closes the line, and the simulator must see the disconnection.
    EXPECT_TRUE(second.WaitForEvent("disconnected", kStartMs)) << diagnostics();
}

// ---- Signals ----

struct TStopCase {
    const char* Name;
    // Copied into the DoubleStop key; when true, a second stop frame is expected after SIGTERM.
    bool DoubleStop;
    bool PelcoD;
};

class TarvikdSigterm : public testing::TestWithParam<TStopCase> {};

// The repeater keeps a pan going; the stop must reach the positioner before
// the line closes, twice when the settings ask for it, for the device that
// moves (Pelco-P numbers its addresses from 0, the station its IDs from 1).
TEST_P(TarvikdSigterm, StopsARunningMovementAndExitsWithZero)
{
    const TStopCase& c = GetParam();
    // A non-default ID, so the address carried in each frame is actually checked.
    constexpr uint8_t kId = 3;
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartTcp(error)) << error;
    TDaemonProcess daemon;
    const uint16_t httpPort = FreeLoopbackPort();
    TSettings settings = ConnectedSettings(simulator, true, c.PelcoD, httpPort);
    SetKey(settings, "DoubleStop", c.DoubleStop ? "1" : "0");
    daemon.WriteSettings(settings);
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "daemon:\n" + daemon.Stderr(); };
    ASSERT_TRUE(daemon.Start(error)) << error;
    ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitUntilStationSends(simulator, httpPort, c.PelcoD, kId, {}, error)) << error << diagnostics();

    // Command 2 pans right at speed 0x20 (32); command 0 is the stop with speed 0.
    const std::string right = ExpectedFrame(c.PelcoD, 2, kId, 0x20);
    const std::string stop = ExpectedFrame(c.PelcoD, 0, kId, 0);
    // A GET of the panel's command target is what starts the pan.
    ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(2, kId, 0x20))) << diagnostics();
    ASSERT_TRUE(simulator.WaitForFrame(right, stop, kFrameMs, error)) << error << diagnostics();
    // A repetition: the repeater is at work.
    ASSERT_TRUE(simulator.WaitForFrame(right, "", kFrameMs, error)) << error << diagnostics();

    daemon.Signal(SIGTERM);
    // After SIGTERM, the stop must arrive before the daemon exits.
    ASSERT_TRUE(simulator.WaitForFrame(stop, right, kFrameMs, error)) << error << diagnostics();
    if (c.DoubleStop) {
        ASSERT_TRUE(simulator.WaitForFrame(stop, "", kFrameMs, error)) << error << diagnostics();
    }
    // The daemon must exit with 0 even after stopping a movement.
    EXPECT_EQ(daemon.Wait(), 0) << diagnostics();
    // The daemon is gone: whatever it sent has arrived, and nothing more did.
    EXPECT_TRUE(simulator.ExpectSilence(kSilenceMs, error)) << error << diagnostics();
}

// Three cases: both protocols with the doubled stop, plus Pelco-D with a single stop.
INSTANTIATE_TEST_SUITE_P(Stops, TarvikdSigterm,
                         testing::Values(TStopCase{"TwicePelcoD", true, true}, TStopCase{"OncePelcoD", false, true},
                                         TStopCase{"TwicePelcoP", true, false}),
                         [](const testing::TestParamInfo<TStopCase>& c) { return std::string(c.param.Name); });

// A changed protocol and address need no new connection; a broken file
// changes nothing.
TEST(TarvikdSighup, AppliesTheFileWithoutReconnectingAndKeepsRunningSettingsOfABrokenOne)
{
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartTcp(error)) << error;
    TDaemonProcess daemon;
    const uint16_t httpPort = FreeLoopbackPort();
    TSettings settings = ConnectedSettings(simulator, true, true, httpPort);
    // The station starts at ID 1 with Pelco-D, which is what the first WaitUntilStationSends
    // expects.
    SetKey(settings, "ID", "1");
    daemon.WriteSettings(settings);
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "daemon:\n" + daemon.Stderr(); };
    ASSERT_TRUE(daemon.Start(error)) << error;
    ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitUntilStationSends(simulator, httpPort, true, 1, {}, error)) << error << diagnostics();

    // Protocol 1 is Pelco-P: the frames expected after the reload are built with PelcoD set to
    // false.
    SetKey(settings, "Protocol", "1");
    SetKey(settings, "ID", "3");
    daemon.WriteSettings(settings);
    // SIGHUP makes the daemon reread the file while it keeps running.
    daemon.Signal(SIGHUP);
    ASSERT_TRUE(daemon.WaitForLog("Settings read again from " + daemon.SettingsPath() + ".\n")) << diagnostics();
    const std::string rightP = ExpectedFrame(false, 2, 3, 0x20);
    ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(2, 3, 0x20))) << diagnostics();
    // A Pelco-P frame addressed to device 3 shows both new values took effect.
    ASSERT_TRUE(simulator.WaitForFrame(rightP, ExpectedFrame(true, 0, 1, 0), kFrameMs, error)) << error << diagnostics();

    // The file has no section header, so it must be refused as a whole.
    WriteFileText(daemon.SettingsPath(), "Protocol=0\nID=1\n");
    daemon.Signal(SIGHUP);
    ASSERT_TRUE(daemon.WaitForLog("The settings file " + daemon.SettingsPath() +
                                  " holds no [Settings] section; the running settings are kept.\n"))
        << diagnostics();
    // A stop to device 3 that still arrives as Pelco-P shows the running settings survived the
    // broken file.
    ASSERT_TRUE(HttpGet(httpPort, PageCommandTarget(0, 3, 0))) << diagnostics();
    ASSERT_TRUE(simulator.WaitForFrame(ExpectedFrame(false, 0, 3, 0), rightP, kFrameMs, error)) << error << diagnostics();

    EXPECT_EQ(daemon.Terminate(), 0) << diagnostics();
    ASSERT_TRUE(simulator.WaitForEvent("disconnected", kStartMs)) << diagnostics();
    const std::optional<QJsonObject> summary = simulator.Stop();
    ASSERT_TRUE(summary) << diagnostics();
    // Stop returns the simulator's summary. A single connection across both reloads means the
    // daemon never reconnected.
    EXPECT_EQ((*summary)["connections"].toInt(), 1) << "the line was connected again" << diagnostics();
    EXPECT_EQ(Occurrences(daemon.Stderr(), "Connected to: "), 1U) << diagnostics();
}

// ---- The settings file at exit ----

class TarvikdSaveState : public testing::TestWithParam<bool> {};

TEST_P(TarvikdSaveState, WritesItsKeysAndKeepsOthersOnlyWhenAsked)
{
    // true runs the daemon with --save-state and false runs it without; the instantiation names
    // these Given and NotGiven.
    const bool save = GetParam();
    TDaemonProcess daemon;
    const uint16_t httpPort = FreeLoopbackPort();
    // As a person writes it: a comment, CRLF, a key of their own.
    const std::string handWritten = "; the panel only\r\n[Settings]\r\nServerHTTP=1\r\nServerHTTPLocalAddress=127.0.0.1\r\n"
                                    "ServerHTTPLocalPort=" +
                                    std::to_string(httpPort) + "\r\nPTZSpeed=33\r\nAddedByHand=kept\r\n";
    WriteFileText(daemon.SettingsPath(), handWritten);
    std::string error;
    ASSERT_TRUE(daemon.Start(error, save ? std::vector<std::string>{"--save-state"} : std::vector<std::string>{}))
        << error;
    ASSERT_TRUE(WaitForListener(httpPort, kStartMs)) << daemon.Stderr();
    // The daemon writes the file, if it writes it at all, when it ends.
    ASSERT_EQ(daemon.Terminate(), 0) << daemon.Stderr();

    const std::string after = ReadFileText(daemon.SettingsPath());
    if (!save) {
        // Without the option, the file must stay byte for byte the same, including its CRLFs and
        // comment.
        EXPECT_EQ(after, handWritten);
        return;
    }
    // Values are compared by key rather than as text, so the test holds whatever order and line
    // endings the daemon writes.
    const TSettings saved = ParseSettings(after);
    const auto value = [&](const std::string& key) -> std::optional<std::string> {
        const auto found = std::find_if(saved.begin(), saved.end(), [&](const auto& entry) { return entry.first == key; });
        return found == saved.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(value("AddedByHand"), "kept") << after;
    EXPECT_EQ(value("PTZSpeed"), "33") << after;
    EXPECT_EQ(value("ServerHTTPLocalPort"), std::to_string(httpPort)) << after;
    EXPECT_EQ(value("ServerHTTP"), "1") << after;
    // Keys the file did not have: the daemon wrote its own.
    EXPECT_EQ(value("Connected"), "0") << after;
    // For these keys only their presence is checked, not their values.
    EXPECT_TRUE(value("CustomCommandBytes16")) << after;
    EXPECT_TRUE(value("ServerHTTPSKey")) << after;
}

// testing::Bool runs the test with false, then with true.
INSTANTIATE_TEST_SUITE_P(Option, TarvikdSaveState, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& on) { return on.param ? "Given" : "NotGiven"; });

// ---- What a service manager is told ----

// The test's end of $NOTIFY_SOCKET: a datagram socket bound to a path.
class TNotifySocket {
public:
    explicit TNotifySocket(const std::string& path) : Path(path), Fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path too long for sun_path leaves the socket unbound rather than truncated, which
        // IsBound then reports.
        if (Fd < 0 || path.size() >= sizeof address.sun_path)
            return;
        path.copy(address.sun_path, path.size());
        // Binding creates the socket file at path; the destructor unlinks it.
        Bound = ::bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TNotifySocket()
    {
        if (Fd >= 0)
            ::close(Fd);
        ::unlink(Path.c_str());
    }
    TNotifySocket(const TNotifySocket&) = delete;
    TNotifySocket& operator=(const TNotifySocket&) = delete;

    [[nodiscard]] bool IsBound() const { return Bound; }

    // Reads messages until `wanted` comes; the ones before it go to `before`.
    [[nodiscard]] bool WaitFor(const std::string& wanted, int timeoutMs, std::vector<std::string>* before = nullptr)
    {
        // A single deadline covers the whole wait, however many datagrams arrive.
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
        for (;;) {
            // Messages already received are used before polling again. Any that come after wanted
            // stay pending for the next call.
            while (!Pending.empty()) {
                const std::string message = Pending.front();
                Pending.erase(Pending.begin());
                // Every message handled is added to Seen, in order, for SeenText's diagnostics.
                Seen.push_back(message);
                if (message == wanted)
                    return true;
                if (before)
                    before->push_back(message);
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            // Returns false on time-out, a poll error or a failed recv; whatever was handled so
            // far stays in Seen.
            if (left <= 0 || !Receive(static_cast<int>(left)))
                return false;
        }
    }

    [[nodiscard]] std::string SeenText() const
    {
        std::string text;
        for (const std::string& message : Seen)
            text += "  notify> " + message + "\n";
        return text;
    }

private:
    bool Receive(int timeoutMs)
    {
        pollfd p{Fd, POLLIN, 0};
        int ready = 0;
        do {
            // If a signal interrupts poll, poll is restarted with the full timeout.
            ready = ::poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return false;
        char datagram[4096];
        const ssize_t n = ::recv(Fd, datagram, sizeof datagram, 0);
        if (n < 0)
            return false;
        // One datagram may carry several assignments, a line each.
        std::string text(datagram, static_cast<size_t>(n));
        for (size_t start = 0; start < text.size();) {
            // A last piece without '\n' runs to the end of the text: find returns npos, which min
            // turns into the text's size.
            const size_t end = std::min(text.find('\n', start), text.size());
            // Empty pieces, such as the one after a trailing '\n', are dropped, so
            // "READY=1\nSTATUS=up\n" yields two messages.
            if (end > start)
                Pending.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

    std::string Path;
    int Fd;
    bool Bound = false;
    // Messages received but not yet handed out by WaitFor.
    std::vector<std::string> Pending;
    std::vector<std::string> Seen;
};

// A loopback listener that takes nobody: its accept queue is full, so the
// kernel drops a further connection's SYN and a connect waits for its
// time-out.
class TFullListener {
public:
    TFullListener()
    {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // sin_port stays 0, so bind picks a free port, which getsockname then reports.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(Listener, 0) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        Port = ntohs(address.sin_port);
        // A backlog of 0 still queues one; the second waits on the first.
        for (int i = 0; i < 2; ++i) {
            // The socket is non-blocking, so connect returns at once with EINPROGRESS instead of
            // waiting in the full queue.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            Clients.push_back(client);
            if (client < 0 || (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                               errno != EINPROGRESS)) {
                // A port of 0 tells the test the listener could not be filled.
                Port = 0;
                return;
            }
        }
    }
    ~TFullListener()
    {
        for (const int fd : Clients) {
            if (fd >= 0)
                ::close(fd);
        }
        if (Listener >= 0)
            ::close(Listener);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    [[nodiscard]] uint16_t ListeningPort() const { return Port; }

private:
    int Listener = -1;
    std::vector<int> Clients;
    // Stays 0 unless the listener was bound and both clients queued.
    uint16_t Port = 0;
};

class TarvikdNotifications : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Notify.IsBound()) << Daemon.File("notify");
        HttpPort = FreeLoopbackPort();
        Settings = PanelSettings(HttpPort);
        Daemon.WriteSettings(Settings);
        std::string error;
        // WATCHDOG_USEC is in microseconds, so 300000 asks for watchdog pings on a 0.3 s interval;
        // several fit into each wait.
        ASSERT_TRUE(Daemon.Start(error, {}, {{"NOTIFY_SOCKET", Daemon.File("notify")}, {"WATCHDOG_USEC", "300000"}}))
            << error;
        // Every test begins after READY=1 has arrived.
        ASSERT_TRUE(Notify.WaitFor("READY=1", kStartMs)) << Diagnostics();
    }

    std::string Diagnostics() { return "\nnotifications:\n" + Notify.SeenText() + "daemon:\n" + Daemon.Stderr(); }

    TDaemonProcess Daemon;
    // Built after Daemon, whose folder provides the socket's path; the declaration order is what
    // guarantees this.
    TNotifySocket Notify{Daemon.File("notify")};
    uint16_t HttpPort = 0;
    TSettings Settings;
};

TEST_F(TarvikdNotifications, ReadyOnlyOnceThePanelAnswersThenWatchdogAndStopping)
{
    // No waiting for a listener: ready means browsers are answered.
    const std::optional<THttpResponse> page = HttpGet(HttpPort, "/control.js");
    ASSERT_TRUE(page) << Diagnostics();
    EXPECT_EQ(page->Status, 200);
    // Five pings in a row show the watchdog keeps running while the daemon is idle.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Notify.WaitFor("WATCHDOG=1", kStartMs)) << "ping " << i << Diagnostics();
    Daemon.Signal(SIGTERM);
    // The service manager must be told about the stop before the daemon exits.
    EXPECT_TRUE(Notify.WaitFor("STOPPING=1", kStartMs)) << Diagnostics();
    EXPECT_EQ(Daemon.Wait(), 0) << Diagnostics();
}

// The engine's thread is held for real by a connect that waits for its
// time-out; the watchdog must fall silent meanwhile, so systemd would
// restart a station hung for good.
TEST_F(TarvikdNotifications, WatchdogFallsSilentWhileTheEngineIsBlocked)
{
    // A first ping shows the watchdog is running before the engine gets blocked.
    ASSERT_TRUE(Notify.WaitFor("WATCHDOG=1", kStartMs)) << Diagnostics();
    const TFullListener listener;
    ASSERT_NE(listener.ListeningPort(), 0) << "no full listener could be made";
    const std::string port = std::to_string(listener.ListeningPort());
    // SocketMode 1 with the full listener makes the reload connect to a port that never accepts.
    for (const auto& [key, value] :
         TSettings{{"SocketMode", "1"}, {"RemoteHost", "127.0.0.1"}, {"RemotePort", port}, {"Connected", "1"}})
        SetKey(Settings, key, value);
    Daemon.WriteSettings(Settings);
    Daemon.Signal(SIGHUP);

    ASSERT_TRUE(Notify.WaitFor("RELOADING=1", kStartMs)) << Diagnostics();
    std::vector<std::string> duringReload;
    // The messages between RELOADING=1 and READY=1 are collected, and none of them may be a
    // watchdog ping.
    ASSERT_TRUE(Notify.WaitFor("READY=1", kStartMs, &duringReload)) << Diagnostics();
    EXPECT_EQ(std::count(duringReload.begin(), duringReload.end(), "WATCHDOG=1"), 0) << Diagnostics();
    // The reload itself waited for the connect to time out. The log has a
    // writer thread of its own, so the line may reach the pipe after READY=1.
    EXPECT_TRUE(Daemon.WaitForLog("Remote host not respond: 127.0.0.1:" + port + ".\n")) << Diagnostics();
    // Pings must resume once the engine is free again.
    EXPECT_TRUE(Notify.WaitFor("WATCHDOG=1", kStartMs)) << Diagnostics();
    EXPECT_EQ(Daemon.Terminate(), 0) << Diagnostics();
}

// ---- The unit file ----

TEST(TarvikdUnit, SystemdAcceptsItNamingTheBuiltProgram)
{
    const std::string analyze = "/usr/bin/systemd-analyze";
    ASSERT_EQ(::access(analyze.c_str(), X_OK), 0)
        << analyze << " is missing; scripts/install-deps.sh installs the systemd package";
    const std::string unit = ReadFileText(TARVIK_BUILD_DIR "/resources/systemd/tarvikd.service");
    // The leading '\n' matches the key only at the start of a line. The program path ends at the
    // first space, so the ExecStart line must carry arguments after it.
    const size_t start = unit.find("\nExecStart=");
    ASSERT_NE(start, std::string::npos) << unit;
    const size_t programStart = start + std::string("\nExecStart=").size();
    const size_t programEnd = unit.find(' ', programStart);
    ASSERT_NE(programEnd, std::string::npos) << unit;

    const TTempFolder folder;
    // Verify checks the program exists: a missing one shows it looks.
    for (const auto& [program, accepted] : {std::pair<std::string, bool>{TARVIKD_PATH, true},
                                            {folder.Path("missing/tarvikd"), false}}) {
        SCOPED_TRACE(program);
        std::string copy = unit;
        // Only the program path is swapped; the rest of the unit stays exactly as built.
        copy.replace(programStart, programEnd - programStart, program);
        const std::string path = folder.Write("tarvikd.service", copy);
        TSpawnedProcess verify;
        std::string error;
        ASSERT_TRUE(verify.Start({{analyze, "verify", "--man=no", path}, {}, {}, SIGKILL}, error)) << error;
        // systemd-analyze verify is given up to 60 s.
        const int status = verify.Wait(60000);
        const std::string said = verify.Stderr(kStartMs);
        if (accepted) {
            EXPECT_EQ(status, 0) << said;
        } else {
            EXPECT_NE(status, 0) << said;
            // A missing program must be refused and also named, which shows verify really looked
            // at the path.
            EXPECT_NE(said.find(program), std::string::npos) << said;
        }
    }
}

// ---- MQTT ----

// tarvikd on a broker: commands published by an outside client reach the
// positioner on its pseudo-terminal, and when the daemon dies the broker
// tells everyone it is offline.
TEST(TarvikdMqtt, ObeysTheBrokerAndLeavesItsWillWhenKilled)
{
    // Declared first, so it outlives the simulator that creates its link inside it.
    const TTempFolder lineFolder;
    const std::string link = lineFolder.Path("positioner");
    TMosquittoBroker broker;
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartPty(link, error)) << error;
    TDaemonProcess daemon;
    // MQTTDevices lists devices 1 and 3, and the commands below go to device 3.
    daemon.WriteSettings({{"Protocol", "0"},
                          {"Port", link},
                          {"PortSpeed", "9600"},
                          {"SocketMode", "0"},
                          {"Connected", "1"},
                          {"MQTT", "1"},
                          {"MQTTHost", "127.0.0.1"},
                          {"MQTTPort", std::to_string(broker.Port())},
                          {"MQTTStation", "box"},
                          {"MQTTDevices", "1,3"}});
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "daemon:\n" + daemon.Stderr(); };
    ASSERT_TRUE(daemon.Start(error)) << error;
    ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(daemon.WaitForLog("MQTT: connected to 127.0.0.1:" + std::to_string(broker.Port()) + ".\n"))
        << diagnostics();
    // The watcher subscribes only after the daemon has connected, yet it must receive exactly one
    // payload: online.
    TMqttWatcher watcher(broker, {"tarvik/box/status"});
    ASSERT_TRUE(WaitUntil([&] { return watcher.PayloadsOn("tarvik/box/status") == std::vector<std::string>{"online"}; },
                          milliseconds(kStartMs)))
        << diagnostics();

    const std::string right = ExpectedFrame(true, 2, 3, 0x20);
    const std::string stop = ExpectedFrame(true, 0, 3, 0);
    // Pan speed 32 is the 0x20 in the expected frame.
    ASSERT_TRUE(broker.Publish("tarvik/box/3/command", R"({"action":"move","pan":32,"ttl":10})"));
    ASSERT_TRUE(simulator.WaitForFrame(right, "", kFrameMs, error)) << error << diagnostics();
    ASSERT_TRUE(broker.Publish("tarvik/box/3/move", "stop"));
    ASSERT_TRUE(simulator.WaitForFrame(stop, right, kFrameMs, error)) << error << diagnostics();
    // A second stop frame follows the first.
    ASSERT_TRUE(simulator.WaitForFrame(stop, "", kFrameMs, error)) << error << diagnostics();
    ASSERT_TRUE(broker.Publish("tarvik/box/3/preset/goto", "5"));
    // Command 17 with argument 5 is the goto-preset frame for preset 5.
    ASSERT_TRUE(simulator.WaitForFrame(ExpectedFrame(true, 17, 3, 5), "", kFrameMs, error)) << error << diagnostics();

    // A kill leaves the daemon no chance to disconnect cleanly, so offline can only come from the
    // will the broker holds.
    daemon.Raw().Kill();
    EXPECT_TRUE(WaitUntil(
                    [&] {
                        const std::vector<std::string> status = watcher.PayloadsOn("tarvik/box/status");
                        // Only the last payload matters, since online came before it.
                        return !status.empty() && status.back() == "offline";
                    },
                          milliseconds(kStartMs)))
        << diagnostics();
}

} // namespace
