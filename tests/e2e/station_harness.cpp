/*
 * Helpers that drive the station and the positioner simulator as child processes for the
 * end-to-end tests, and talk to them over loopback sockets, a JSON event stream and settings
 * files. HTTP helpers open one loopback connection per request and read until the server closes
 * it. TSimulator reads the simulator's stdout one JSON event per line; every wait consumes the
 * events it passes over, so an event skipped by one wait is not seen by the next. TStation owns a
 * temporary folder holding a copy of the program and its settings file, which the tests write
 * before Start and read back after Terminate. SavedKeyOrder lists the keys the station is expected
 * to save, in order, for comparison with saved files.
 */
#include "station_harness.h"

#include "support/process_status.h"
#include "support/station_options.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped at 0, so a passed deadline gives a poll or read that
// returns at once rather than a negative timeout.
int MsLeft(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// An owned socket descriptor.
class TSocket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of the spawned station and simulator. If socket()
    // fails, Fd is -1; ConnectLoopback checks for that, and the destructor skips the close.
    TSocket() : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~TSocket()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    [[nodiscard]] int Get() const { return Fd; }

private:
    int Fd;
};

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool ConnectLoopback(const TSocket& socket, uint16_t port)
{
    const sockaddr_in address = Loopback(port);
    return socket.Get() >= 0 &&
           ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Sends until every byte is written, retrying on EINTR. MSG_NOSIGNAL turns a peer that has closed
// into a false return instead of a SIGPIPE that would end the test process. A send that returns 0
// also counts as failure, so the loop cannot spin.
bool SendAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Polls every 50 ms with a fresh socket per attempt, because a socket whose connect failed is not
// reused. The do-while makes one attempt even with a timeout of 0.
bool WaitForListener(uint16_t port, int timeoutMs)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        const TSocket socket;
        if (ConnectLoopback(socket, port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (MsLeft(deadline) > 0);
    return false;
}

// Standard Base64 with '=' padding. Example: "Ma" is 0x4D6100; its first three 6-bit groups are
// 19, 22 and 4, giving "TWE=". A single "M" gives "TQ==".
std::string Base64(const std::string& text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(text[i]) << 16) | (static_cast<uint8_t>(text[i + 1]) << 8) |
                           static_cast<uint8_t>(text[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kAlphabet[(n >> shift) & 0x3F];
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<uint8_t>(text[i]) << 16;
        if (rest == 2)
            n |= static_cast<uint8_t>(text[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 0x3F];
        out += kAlphabet[(n >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(n >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

// One GET per connection. "Connection: close" lets the reply be read until the server closes, with
// no need to parse Content-Length. The kFrameMs deadline covers the whole reply, not each read.
// The result is nullopt if the connect or send fails, the reply times out, no blank line ends the
// head, or the status line does not begin "HTTP/1.1 ".
std::optional<THttpResponse> HttpGet(uint16_t port, const std::string& target,
                                     const std::optional<std::pair<std::string, std::string>>& credentials)
{
    const TSocket socket;
    if (!ConnectLoopback(socket, port))
        return std::nullopt;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (credentials)
        request += "Authorization: Basic " + Base64(credentials->first + ":" + credentials->second) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (!SendAll(socket.Get(), request))
        return std::nullopt;

    std::string answer;
    const auto deadline = TClock::now() + std::chrono::milliseconds(kFrameMs);
    for (;;) {
        pollfd p{socket.Get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::recv(socket.Get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        answer.append(chunk, static_cast<size_t>(n));
    }
    const size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return std::nullopt;
    THttpResponse response;
    response.Head = answer.substr(0, headEnd);
    response.Body = answer.substr(headEnd + 4);
    // The status is the number after "HTTP/1.1 "; a server answering with another version reads as
    // no response.
    if (std::sscanf(response.Head.c_str(), "HTTP/1.1 %d", &response.Status) != 1)
        return std::nullopt;
    return response;
}

// Builds the frame the simulator is expected to report, as upper-case hex bytes joined by spaces.
// Pelco-D is FF, id, four command bytes, then the low byte of the sum of bytes 1 to 5; for example
// stop for id 1 gives "FF 01 00 00 00 00 01" and right at 0x20 gives "FF 01 00 02 20 00 23".
// Pelco-P is A0, id minus 1, four command bytes, AF, then the XOR of all seven; stop for id 1
// gives "A0 00 00 00 00 00 AF 0F".
std::string ExpectedFrame(bool pelcoD, int code, uint8_t id, uint8_t value)
{
    const uint8_t v = value;
    // Bytes 2 to 5 of each code; only the lens commands 11 to 14 differ.
    const std::array<std::array<uint8_t, 4>, 18> common = {{
        {0x00, 0x00, 0x00, 0x00}, // stop
        {0x00, 0x04, v, 0x00},    // left
        {0x00, 0x02, v, 0x00},    // right
        {0x00, 0x08, 0x00, v},    // up
        {0x00, 0x10, 0x00, v},    // down
        {0x00, 0x0C, v, v},       // left and up
        {0x00, 0x14, v, v},       // left and down
        {0x00, 0x0A, v, v},       // right and up
        {0x00, 0x12, v, v},       // right and down
        {0x00, 0x20, 0x00, 0x00}, // zoom tele
        {0x00, 0x40, 0x00, 0x00}, // zoom wide
        {0x00, 0x80, 0x00, 0x00}, // focus far bit (Pelco-D)
        {0x01, 0x00, 0x00, 0x00}, // focus near bit (Pelco-D)
        {0x02, 0x00, 0x00, 0x00}, // iris open (Pelco-D)
        {0x04, 0x00, 0x00, 0x00}, // iris close (Pelco-D)
        {0x00, 0x03, 0x00, v},    // set preset
        {0x00, 0x05, 0x00, v},    // clear preset
        {0x00, 0x07, 0x00, v},    // go to preset
    }};
    const std::array<std::array<uint8_t, 4>, 4> pelcoPLens = {{
        {0x01, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0x00, 0x00},
        {0x04, 0x00, 0x00, 0x00},
        {0x08, 0x00, 0x00, 0x00},
    }};
    // common.at throws std::out_of_range for a code outside 0 to 17 rather than reading past the
    // table.
    const std::array<uint8_t, 4> command =
        !pelcoD && code >= 11 && code <= 14 ? pelcoPLens[static_cast<size_t>(code - 11)]
                                            : common.at(static_cast<size_t>(code));
    std::vector<uint8_t> frame;
    if (pelcoD) {
        frame = {0xFF, id, command[0], command[1], command[2], command[3]};
        uint8_t sum = 0;
        for (size_t i = 1; i < frame.size(); ++i)
            sum = static_cast<uint8_t>(sum + frame[i]);
        frame.push_back(sum);
    } else {
        // The Pelco-P address is zero-based here, so id 1 goes out as 00; id 0 wraps to FF in
        // uint8_t.
        frame = {0xA0, static_cast<uint8_t>(id - 1), command[0], command[1], command[2], command[3], 0xAF};
        uint8_t parity = 0;
        for (const uint8_t byte : frame)
            parity ^= byte;
        frame.push_back(parity);
    }
    std::string text;
    // Four bytes fit a space, two hex digits and the terminating NUL.
    char hex[4];
    for (const uint8_t byte : frame) {
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", byte);
        text += hex;
    }
    return text;
}

// cmd carries the command code and speed its value byte; preset stays 0 so only the movement
// command applies.
std::string PageCommandTarget(int code, int id, int speed)
{
    return "/?id=" + std::to_string(id) + "&speed=" + std::to_string(speed) + "&pm=0&cp=90&cmd=" +
           std::to_string(code) + "&preset=0";
}

// The same query as PageCommandTarget, but cmd is 0 and the preset number and pm are set.
std::string PagePresetTarget(int preset, int pm, int id, int speed)
{
    return "/?id=" + std::to_string(id) + "&speed=" + std::to_string(speed) + "&pm=" + std::to_string(pm) +
           "&cp=90&cmd=0&preset=" + std::to_string(preset);
}

// Port 0 lets the simulator take any free port. The port actually bound is read from the
// "listening" event's endpoint, after its last ':'. A missing event or a port that parses as 0
// fails the start.
bool TSimulator::StartTcp(std::string& error, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {TARVIK_SIM_PATH, "--tcp", "127.0.0.1:0", "--json"};
    args.insert(args.end(), options.begin(), options.end());
    if (!Process.Start({args, {}, {}, SIGKILL}, error))
        return false;
    const std::optional<QJsonObject> listening = WaitForEvent("listening", kStartMs);
    if (!listening) {
        error = "tarvik-sim did not start listening:\n" + Diagnostics();
        return false;
    }
    const QString endpoint = (*listening)["endpoint"].toString();
    TcpPort = static_cast<uint16_t>(endpoint.section(':', -1).toUInt());
    if (TcpPort == 0) {
        error = "tarvik-sim named no port: " + endpoint.toStdString();
        return false;
    }
    return true;
}

// The simulator reports the pseudo-terminal it opened in a "pty" event, and that path is kept as
// the device the station should open.
bool TSimulator::StartPty(const std::string& linkPath, std::string& error, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {TARVIK_SIM_PATH, "--pty", "--link", linkPath, "--json"};
    args.insert(args.end(), options.begin(), options.end());
    if (!Process.Start({args, {}, {}, SIGKILL}, error))
        return false;
    const std::optional<QJsonObject> pty = WaitForEvent("pty", kStartMs);
    if (!pty) {
        error = "tarvik-sim opened no pseudo-terminal:\n" + Diagnostics();
        return false;
    }
    Device = (*pty)["path"].toString().toStdString();
    return true;
}

// nullopt means no line arrived in time or the stream ended; callers treat both as the end of a
// wait.
std::optional<QJsonObject> TSimulator::NextEvent(int timeoutMs)
{
    const std::optional<std::string> line = Process.ReadLine(timeoutMs);
    if (!line)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*line));
    // A line that is no JSON object is kept in the transcript and reads as an
    // event of no type.
    return document.isObject() ? document.object() : QJsonObject{{"type", "unreadable"}};
}

// Events of other types are consumed and dropped on the way to the first event of the wanted type.
std::optional<QJsonObject> TSimulator::WaitForEvent(const QString& type, int timeoutMs)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (const std::optional<QJsonObject> event = NextEvent(MsLeft(deadline))) {
        if ((*event)["type"].toString() == type)
            return event;
    }
    return std::nullopt;
}

// Succeeds on the first frame equal to expected. Frames equal to a non-empty repeatable are
// skipped as allowed repeats; any other frame, fault or garbage fails at once; events of other
// types are ignored. timedOut is set only when the wait ends with no decisive event, so callers
// can tell a silence from a wrong frame.
bool TSimulator::WaitForFrame(const std::string& expected, const std::string& repeatable, int timeoutMs,
                              std::string& failure, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (const std::optional<QJsonObject> event = NextEvent(MsLeft(deadline))) {
        const QString type = (*event)["type"].toString();
        const std::string bytes = (*event)["bytes"].toString().toStdString();
        if (type == "frame") {
            if (bytes == expected)
                return true;
            if (!repeatable.empty() && bytes == repeatable)
                continue;
            failure = "expected " + expected + " but the simulator got " + bytes;
            return false;
        }
        if (type == "fault" || type == "garbage") {
            failure = "expected " + expected + " but the simulator got a " + type.toStdString() + ": " + bytes;
            return false;
        }
    }
    failure = "expected " + expected + " but no such frame arrived within " + std::to_string(timeoutMs) + " ms";
    if (timedOut)
        *timedOut = true;
    return false;
}

// True when no frame, fault or garbage arrives within ms; other events are consumed and ignored.
bool TSimulator::ExpectSilence(int ms, std::string& failure)
{
    const auto deadline = TClock::now() + std::chrono::milliseconds(ms);
    while (const std::optional<QJsonObject> event = NextEvent(MsLeft(deadline))) {
        const QString type = (*event)["type"].toString();
        if (type == "frame" || type == "fault" || type == "garbage") {
            failure = "the simulator got " + type.toStdString() + " " + (*event)["bytes"].toString().toStdString();
            return false;
        }
    }
    return true;
}

// SIGTERM first, so the simulator can print its closing summary. The Kill after Wait makes sure
// the process is gone even if it did not exit within kStartMs.
std::optional<QJsonObject> TSimulator::Stop()
{
    Process.Signal(SIGTERM);
    std::optional<QJsonObject> summary = WaitForEvent("summary", kStartMs);
    Process.Wait(kStartMs);
    Process.Kill();
    return summary;
}

// Sends a stop command until the simulator reports the matching stop frame, with up to one second
// per try and kStartMs overall. Repeats of the stop frame are allowed because an earlier, late
// request may arrive during a later wait. A non-200 answer, no answer, or a wrong frame fails at
// once without further tries.
bool WaitUntilStationSends(TSimulator& simulator, uint16_t httpPort, bool pelcoD, uint8_t id,
                           const std::optional<std::pair<std::string, std::string>>& credentials,
                           std::string& failure)
{
    constexpr int kRetryMs = 1000;
    const std::string stop = ExpectedFrame(pelcoD, 0, id, 0);
    const auto deadline = TClock::now() + std::chrono::milliseconds(kStartMs);
    do {
        const std::optional<THttpResponse> response = HttpGet(httpPort, PageCommandTarget(0, id, 0), credentials);
        if (!response || response->Status != 200) {
            failure = response ? "the stop request got " + std::to_string(response->Status) : "the server did not answer";
            return false;
        }
        // A stop that comes late after a retry is a repeat the tests allow.
        bool timedOut = false;
        if (simulator.WaitForFrame(stop, stop, kRetryMs, failure, &timedOut))
            return true;
        if (!timedOut)
            return false;
    } while (MsLeft(deadline) > 0);
    return false;
}

// Protocol "0" selects Pelco-D and "1" Pelco-P. Connected comes last and is set to "1" for either
// line.
TSettings ConnectedSettings(const TSimulator& simulator, bool overTcp, bool pelcoD, uint16_t httpPort)
{
    TSettings settings = {
        {"ShowCmd", "1"},
        {"Protocol", pelcoD ? "0" : "1"},
        {"ServerHTTPLocalAddress", "127.0.0.1"},
        {"ServerHTTPLocalPort", std::to_string(httpPort)},
        {"Authenticate", "0"},
        {"ServerHTTP", "1"},
    };
    if (overTcp) {
        settings.insert(settings.end(), {{"RemoteHost", "127.0.0.1"},
                                         {"RemotePort", std::to_string(simulator.Port())},
                                         {"SocketMode", "1"}});
    } else {
        settings.insert(settings.end(), {{"Port", simulator.DevicePath()}, {"PortSpeed", "9600"}, {"SocketMode", "0"}});
    }
    settings.emplace_back("Connected", "1");
    return settings;
}

// Replaces the value of the first entry with this key, or appends a new entry; later duplicates
// are left as they are.
void SetKey(TSettings& settings, const std::string& key, const std::string& value)
{
    for (auto& [name, text] : settings) {
        if (name == key) {
            text = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

TStation::TStation() : TStation(TARVIK_PATH) {}

// The program is copied into the temporary folder, so its settings file and the folders beside it
// are the test's own.
TStation::TStation(const std::string& program) : Program(Folder.CopyProgram(program)) {}

// Truncates and writes LF line ends under one [Settings] header, keeping the given order and any
// duplicate keys. A write failure throws, so a test never starts the station with a partly written
// file.
void TStation::WriteSettings(const TSettings& settings) const
{
    std::ofstream file(SettingsPath(), std::ios::binary | std::ios::trunc);
    file << "[Settings]\n";
    for (const auto& [key, value] : settings)
        file << key << '=' << value << '\n';
    if (!file.flush())
        throw std::runtime_error("cannot write " + SettingsPath());
}

std::string TStation::ReadSettingsFile() const
{
    std::ifstream file(SettingsPath(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool TStation::Start(std::string& error)
{
    return Process.Start(StationOptions(Folder, Program), error);
}

// The config folder is created with all permissions so an unprivileged user can save there.
// setpriv is prepended only when the test runs as root, and then switches user and group ids to
// kNobody and clears supplementary groups; otherwise the station runs as the current user.
bool TStation::StartAsOrdinaryUser(std::string& error)
{
    constexpr uid_t kNobody = 65534;
    TSpawnedProcess::TOptions options = StationOptions(Folder, Program);
    std::error_code ignored;
    std::filesystem::create_directories(Folder.Path("config"), ignored);
    std::filesystem::permissions(Folder.Path("config"), std::filesystem::perms::all, ignored);
    if (::geteuid() == 0)
        options.Args.insert(options.Args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                                   "--regid=" + std::to_string(kNobody), "--clear-groups"});
    return Process.Start(options, error);
}

// Idle means the process has been sleeping (state 'S'), with CPU time unchanged between samples
// taken 100 ms apart and a SIGTERM handler installed, for a full second. Any sample that fails
// this restarts the quiet period; the first sample always does, since lastCpu starts empty.
// Unreadable status or CPU time means the process is gone, and the result is false.
bool TStation::WaitUntilIdle(int timeoutMs)
{
    using std::chrono::milliseconds;
    constexpr auto kQuietTime = milliseconds(1000);
    const auto deadline = TClock::now() + milliseconds(timeoutMs);
    std::optional<int64_t> lastCpu;
    auto quietSince = TClock::now();
    while (TClock::now() < deadline) {
        const std::optional<TProcessStatus> status = ReadProcessStatus(Process.ProcessId());
        const std::optional<int64_t> cpu = ProcessCpuMilliseconds(Process.ProcessId());
        if (!status || !cpu)
            return false;
        if (status->State != 'S' || cpu != lastCpu || !Process.CatchesSignal(SIGTERM))
            quietSince = TClock::now();
        else if (TClock::now() - quietSince >= kQuietTime)
            return true;
        lastCpu = cpu;
        std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
}

// Returns the exit status Wait gives after SIGTERM. The Kill afterwards removes a station that did
// not end within kStartMs.
int TStation::Terminate()
{
    Process.Signal(SIGTERM);
    const int status = Process.Wait(kStartMs);
    Process.Kill();
    return status;
}

// Accepts both LF and CR LF line ends. Section headers and lines without '=' are skipped, keys and
// values are split at the first '=' (so "a=b=c" gives key "a" and value "b=c"), and duplicates are
// kept in file order.
TSettings ParseSettings(const std::string& text)
{
    TSettings settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (equals != std::string::npos && !line.starts_with("["))
            settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

// 195 keys in all: 19 basic ones, four per custom command 0 to 16, four for the line and macro,
// the gamepad controller, two bindings each for 40 actions, then the monitor's four, security's
// four, MQTT's thirteen and the video window's two. VideoLatency is last.
std::vector<std::string> SavedKeyOrder()
{
    std::vector<std::string> keys = {"Left",          "Top",
                                     "Port",          "PortSpeed",
                                     "RemoteHost",    "RemotePort",
                                     "CustomPresetN", "ID",
                                     "PTZSpeed",      "ShowCmd",
                                     "DoubleStop",    "Protocol",
                                     "PageControlTopPageIndex", "ServerHTTPLocalPort",
                                     "Authenticate",  "AuthenticateUser",
                                     "AuthenticatePass", "ServerHTTPLocalAddress",
                                     "ServerHTTP"};
    // Each of the 17 custom commands adds its four keys together, so keys are grouped by command
    // rather than by kind.
    for (int i = 0; i <= 16; ++i) {
        for (const char* key : {"CustomCommandType", "CustomCommandCaption", "CustomCommandPresetID", "CustomCommandBytes"})
            keys.push_back(key + std::to_string(i));
    }
    keys.insert(keys.end(), {"SocketMode", "Connected", "MacroFile", "MacroLoop"});
    // The gamepad's keys come after every older one.
    keys.push_back("GamepadController");
    std::vector<std::string> actions = {"Pan",       "Tilt",     "Up",       "Down",     "Left",      "Right",
                                        "ZoomTele",  "ZoomWide", "FocusNear", "FocusFar", "IrisOpen", "IrisClose",
                                        "Stop"};
    for (int n = 1; n <= 8; ++n)
        actions.push_back("Preset" + std::to_string(n));
    actions.insert(actions.end(), {"SetPreset", "ClearPreset"});
    for (int i = 0; i <= 16; ++i)
        actions.push_back("CustomCommand" + std::to_string(i));
    for (const char* prefix : {"GamepadBinding", "GamepadJoystickBinding"}) {
        for (const std::string& action : actions)
            keys.push_back(prefix + action);
    }
    // The bus monitor's, after all of the window's; its place only once it was shown.
    keys.insert(keys.end(),
                {"BusMonitorOpen", "BusMonitorFilterID", "BusMonitorFilterDirection", "BusMonitorFilterCommand"});
    // The web panel's security, after the monitor's.
    keys.insert(keys.end(), {"ServerHTTPAllowedHosts", "ServerHTTPS", "ServerHTTPSCertificate", "ServerHTTPSKey"});
    // The MQTT bridge's, then the video window's (its place only once it was
    // shown, its sources only for the IDs that have one); the last, the
    // video's latency, is 0 unless set.
    keys.insert(keys.end(), {"MQTT", "MQTTHost", "MQTTPort", "MQTTUser", "MQTTPass", "MQTTCAFile", "MQTTCertFile",
                             "MQTTKeyFile", "MQTTBaseTopic", "MQTTStation", "MQTTDevices", "MQTTDiscovery",
                             "MQTTRawFrames"});
    keys.insert(keys.end(), {"VideoOpen", "VideoLatency"});
    return keys;
}

} // namespace e2e
