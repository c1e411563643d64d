// The station's web server against clients that misbehave: the real tarvik
// process, loopback connections from several addresses of 127.0.0.0/8, what
// tarvik-sim receives on the line, and what /proc tells about the process.

#include "station_harness.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process_status.h"
#include "support/raw_client.h"
#include "support/wait_until.h"

namespace {

using namespace e2e;
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The server's caps and its request budget, as the README gives them.
constexpr int kMaxConnections = 256;
constexpr int kMaxConnectionsPerAddress = 32;
constexpr int kMaxRequestLineBytes = 8192;
constexpr int kMaxRequestLines = 100;
// A connection thread that finds no work for 5 s ends; a little more, so a
// settled count has seen every idle thread go.
constexpr auto kThreadIdleTime = seconds(6);

int64_t MsBetween(TClock::time_point earlier, TClock::time_point later)
{
    return std::chrono::duration_cast<milliseconds>(later - earlier).count();
}

// Watches many connections from a thread of its own and notes when the
// server ended each one, and whether it sent anything first.
class TCloseWatch {
public:
    explicit TCloseWatch(const std::vector<std::unique_ptr<TRawClient>>& clients)
        : ClosedAtMs(clients.size()), Answered(clients.size()), Start(TClock::now())
    {
        for (const auto& client : clients)
            Watched.push_back({client->Descriptor(), POLLIN, 0});
        for (auto& closed : ClosedAtMs)
            closed = -1;
        Watcher = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    }

    [[nodiscard]] int ClosedCount() const { return Closed; }
    [[nodiscard]] bool IsClosed(size_t index) const { return ClosedAtMs[index] >= 0; }
    // When the server ended connection `index`, counted from the watch's start.
    [[nodiscard]] TClock::time_point ClosedAt(size_t index) const { return Start + milliseconds(ClosedAtMs[index]); }
    [[nodiscard]] bool WasAnswered(size_t index) const { return Answered[index]; }

private:
    void Run(const std::stop_token& stop)
    {
        while (!stop.stop_requested() && Closed < static_cast<int>(Watched.size())) {
            if (::poll(Watched.data(), Watched.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < Watched.size(); ++i) {
                if (Watched[i].fd < 0 || Watched[i].revents == 0)
                    continue;
                char bytes[4096];
                const ssize_t got = ::recv(Watched[i].fd, bytes, sizeof bytes, MSG_DONTWAIT);
                if (got > 0) {
                    Answered[i] = true;
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                // An orderly close or a reset: either way the server let go.
                ClosedAtMs[i] = MsBetween(Start, TClock::now());
                Watched[i].fd = -1;
                ++Closed;
            }
        }
    }

    std::vector<pollfd> Watched;
    std::vector<std::atomic<int64_t>> ClosedAtMs;
    std::vector<std::atomic<bool>> Answered;
    std::atomic<int> Closed{0};
    const TClock::time_point Start;
    std::jthread Watcher; // last: stopped before the rest goes
};

class HostileClients : public testing::Test {
protected:
    // A station that serves its web panel on 127.0.0.1 and drives no port.
    void StartServing()
    {
        HttpPort = FreeLoopbackPort();
        Station.WriteSettings({{"ServerHTTPLocalAddress", "127.0.0.1"},
                               {"ServerHTTPLocalPort", std::to_string(HttpPort)},
                               {"ServerHTTP", "1"}});
        std::string error;
        ASSERT_TRUE(Station.Start(error)) << error;
        ASSERT_TRUE(WaitForListener(HttpPort, kStartMs)) << Station.Diagnostics();
    }

    [[nodiscard]] TProcessStatus Status()
    {
        const std::optional<TProcessStatus> status = ReadProcessStatus(Station.ProcessId());
        EXPECT_TRUE(status) << "the station is gone\n" << Station.Diagnostics();
        return status.value_or(TProcessStatus{});
    }

    // The thread count once it has stayed the same for longer than an idle
    // connection thread lives: every thread a load started has ended.
    [[nodiscard]] int SettledThreadCount()
    {
        int threads = Status().Threads;
        auto unchangedSince = TClock::now();
        const auto deadline = TClock::now() + seconds(60);
        while (TClock::now() - unchangedSince < kThreadIdleTime && TClock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(200));
            const int now = Status().Threads;
            if (now != threads) {
                threads = now;
                unchangedSince = TClock::now();
            }
        }
        return threads;
    }

    // `count` requests for the control page, each with a command, from
    // `clients` connections at a time; how many got the whole page.
    [[nodiscard]] int Burst(int count, int clients) const
    {
        std::atomic<int> next{0};
        std::atomic<int> answered{0};
        std::vector<std::jthread> workers;
        for (int c = 0; c < clients; ++c) {
            workers.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    const std::optional<THttpResponse> response = HttpGet(HttpPort, PageCommandTarget(i % 15, 1, i % 64));
                    if (response && response->Status == 200 && response->Body.find("ptz_form") != std::string::npos)
                        ++answered;
                }
            });
        }
        workers.clear();
        return answered;
    }

    TStation Station;
    uint16_t HttpPort = 0;
};

// 200 connections that send nothing or one byte a second each hold a
// connection thread for the request's 10 seconds, then the station closes
// them; a browser on another address is answered meanwhile. The connections
// come from eight addresses, 25 from each, so that every one of them gets a
// place (one address may hold 32) and none is turned away before its time.
// This test takes about fifteen seconds by design.
TEST_F(HostileClients, SilentAndTricklingConnectionsAreCutOffWhileABrowserIsAnswered)
{
    StartServing();
    const int threadsBefore = Status().Threads;

    constexpr int kSlow = 200;
    constexpr int kAddresses = 8;
    static_assert(kSlow / kAddresses < kMaxConnectionsPerAddress && kSlow < kMaxConnections);
    std::vector<std::unique_ptr<TRawClient>> slow;
    std::vector<TClock::time_point> connectedAt;
    for (int i = 0; i < kSlow; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i % kAddresses);
        slow.push_back(std::make_unique<TRawClient>(HttpPort, from.c_str()));
        connectedAt.push_back(TClock::now());
        ASSERT_TRUE(slow.back()->IsConnected()) << i;
    }
    const TCloseWatch watch(slow);

    // Every other connection sends a request line one byte a second; it
    // never gets as far as its line end.
    const std::string trickle = "GET /?cmd=3&id=1&speed=1 HTTP/1.1\r\n";
    std::jthread trickler([&](const std::stop_token& stop) {
        for (size_t byte = 0; !stop.stop_requested() && watch.ClosedCount() < kSlow; ++byte) {
            for (size_t i = 1; i < slow.size(); i += 2) {
                if (!watch.IsClosed(i))
                    (void)slow[i]->Send(trickle.substr(byte % trickle.size(), 1));
            }
            for (int slice = 0; slice < 10 && !stop.stop_requested(); ++slice)
                std::this_thread::sleep_for(milliseconds(100));
        }
    });

    int mostThreads = threadsBefore;
    const auto noteThreads = [&] {
        mostThreads = std::max(mostThreads, Status().Threads);
        return mostThreads;
    };
    // Each of them is being served by a thread of its own.
    ASSERT_TRUE(WaitUntil([&] { return noteThreads() >= threadsBefore - 1 + kSlow; }, seconds(15)))
        << "threads: " << mostThreads << " of " << threadsBefore << " + " << kSlow << "\n"
        << Station.Diagnostics();

    TRawClient browser(HttpPort, "127.0.0.2");
    ASSERT_TRUE(browser.IsConnected());
    ASSERT_TRUE(browser.Send("GET /?cmd=3&id=1&speed=9 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    bool browserClosed = false;
    const std::string answer = browser.ReadAll(kFrameMs, &browserClosed);
    EXPECT_EQ(watch.ClosedCount(), 0) << "the browser's answer came only when slow connections had gone";
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("ptz_form"), std::string::npos);
    EXPECT_TRUE(answer.ends_with("</html>\r\n"));
    EXPECT_TRUE(browserClosed);

    ASSERT_TRUE(WaitUntil(
        [&] {
            noteThreads();
            return watch.ClosedCount() == kSlow;
        },
        seconds(40)))
        << watch.ClosedCount() << " of " << kSlow << " closed";
    trickler.request_stop();
    for (size_t i = 0; i < slow.size(); ++i) {
        const int64_t heldMs = MsBetween(connectedAt[i], watch.ClosedAt(i));
        EXPECT_GE(heldMs, 9000) << "connection " << i << " was closed before its request time was up";
        EXPECT_LE(heldMs, 30000) << "connection " << i;
        EXPECT_FALSE(watch.WasAnswered(i)) << "connection " << i << " got an answer to no request";
    }
    EXPECT_LE(mostThreads, threadsBefore + kMaxConnections);

    // The threads go once idle, and the station serves on.
    EXPECT_TRUE(WaitUntil([&] { return Status().Threads <= threadsBefore; }, seconds(30)))
        << Status().Threads << " threads, " << threadsBefore << " before";
    const std::optional<THttpResponse> after = HttpGet(HttpPort, "/control.js?cmd=0&id=1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Body, "var pcCmd = 0;\r\n");
    EXPECT_EQ(Station.Terminate(), 0) << Station.Diagnostics();
}

// AddressSanitizer keeps freed memory in quarantine, so under it resident
// memory grows with any traffic; its leak check at the station's exit (a
// leak fails the exit status) stands in for the comparison then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryTellsLeaks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryTellsLeaks = false;
#else
constexpr bool kResidentMemoryTellsLeaks = true;
#endif
#else
constexpr bool kResidentMemoryTellsLeaks = true;
#endif

// After a burst of 10,000 requests the station is back to the threads and
// the memory it had: every connection thread ends once idle, and nothing a
// request allocated stays behind. A first, smaller burst has already made
// the pool's threads, the allocator's arenas and a full command queue (no
// port is connected, so the queue stays at its bound), so what it takes is
// the station's working size under load; after the second burst its resident
// memory may exceed that by at most 4 MiB. A leak of 400 bytes or more per
// request would show as 4 MB or more. This test takes about twenty seconds.
TEST_F(HostileClients, ABurstOfRequestsGivesBackItsThreadsAndItsMemory)
{
    StartServing();
    constexpr int kClients = 16;
    ASSERT_EQ(Burst(2000, kClients), 2000) << Station.Diagnostics();
    const int idleThreads = SettledThreadCount();
    const int64_t settledKiB = Status().ResidentKiB;

    constexpr int kBurst = 10000;
    EXPECT_EQ(Burst(kBurst, kClients), kBurst) << Station.Diagnostics();
    EXPECT_TRUE(WaitUntil([&] { return Status().Threads <= idleThreads; }, seconds(30)))
        << Status().Threads << " threads, " << idleThreads << " when idle before the burst";
    constexpr int64_t kMarginKiB = 4 * 1024;
    if (kResidentMemoryTellsLeaks) {
        EXPECT_LE(Status().ResidentKiB, settledKiB + kMarginKiB) << "resident before the burst: " << settledKiB << " KiB";
    }

    const std::optional<THttpResponse> after = HttpGet(HttpPort, "/control.js?cmd=0&id=1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Body, "var pcCmd = 0;\r\n");
    EXPECT_EQ(Station.Terminate(), 0) << Station.Diagnostics();
}


// A request as the tests below send it: the request line, the header lines
// given, and the blank line that ends it.
std::string Get(const std::string& target, const std::string& headers)
{
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

// The page's request for a movement to the right at `speed`, padded so that
// its request line is exactly `lineBytes` long.
std::string PaddedTarget(int speed, size_t lineBytes)
{
    const std::string target = PageCommandTarget(2, 1, speed) + "&pad=";
    const size_t fixed = std::string("GET  HTTP/1.1").size() + target.size();
    return target + std::string(lineBytes - fixed, 'a');
}

// Header lines, each "X-Header-<n>: <n>".
std::string ManyHeaders(int count)
{
    std::string headers;
    for (int i = 0; i < count; ++i)
        headers += "X-Header-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    return headers;
}

struct TRequestCase {
    std::string Name;
    std::string Request;
    int Status;        // 0: dropped without an answer
    int QueuedSpeed;   // the movement it makes go out (its speed), 0 for none
};

// With authentication on and the port connected to the simulator, requests
// one byte under and one byte over each limit, with NUL bytes, with broken
// or wrong credentials and with odd header lines are each answered or
// dropped as their kind asks, and only those that pass the credentials and
// ask for a command make one: the line sees exactly their frames, in order.
TEST_F(HostileClients, MalformedRequestsAndWrongCredentialsNeverReachTheLine)
{
    TSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.StartTcp(error)) << error;
    HttpPort = FreeLoopbackPort();
    const std::pair<std::string, std::string> login{"operator", "pan tilt"};
    TSettings settings = ConnectedSettings(simulator, true, true, HttpPort);
    SetKey(settings, "Authenticate", "1");
    SetKey(settings, "AuthenticateUser", login.first);
    SetKey(settings, "AuthenticatePass", login.second);
    Station.WriteSettings(settings);
    const auto diagnostics = [&] { return "\nsimulator:\n" + simulator.Diagnostics() + "station:\n" + Station.Diagnostics(); };
    ASSERT_TRUE(Station.Start(error)) << error;
    ASSERT_TRUE(simulator.WaitForEvent("connected", kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitForListener(HttpPort, kStartMs)) << diagnostics();
    ASSERT_TRUE(WaitUntilStationSends(simulator, HttpPort, true, 1, login, error)) << error << diagnostics();

    const std::string credentials = Base64(login.first + ":" + login.second);
    const std::string right = "Authorization: Basic " + credentials + "\r\n";
    const auto withNul = [](std::string text, size_t at) { return text.insert(at, 1, '\0'); };
    const auto move = [](int speed) { return PageCommandTarget(2, 1, speed); };
    const std::vector<TRequestCase> cases = {
        {"a request line of the longest length", Get(PaddedTarget(11, kMaxRequestLineBytes), right), 200, 11},
        {"a request line one byte longer", Get(PaddedTarget(12, kMaxRequestLineBytes + 1), right), 0, 0},
        {"a header line of the longest length",
         Get(move(13), right + "X-Pad: " + std::string(kMaxRequestLineBytes - 7, 'b') + "\r\n"), 200, 13},
        {"a header line one byte longer",
         Get(move(14), right + "X-Pad: " + std::string(kMaxRequestLineBytes - 6, 'b') + "\r\n"), 0, 0},
        // The request line and the credentials count among the lines.
        {"as many lines as a request may have", Get(move(15), right + ManyHeaders(kMaxRequestLines - 2)), 200, 15},
        {"one line more", Get(move(16), right + ManyHeaders(kMaxRequestLines - 1)), 0, 0},
        {"more than a hundred headers", Get(move(17), right + ManyHeaders(150)), 0, 0},
        {"a NUL byte in the command's value", Get(withNul(move(18), move(18).find("&preset")), right), 200, 0},
        {"a NUL byte in the document", Get(std::string("/\0", 2) + move(19).substr(1), right), 404, 0},
        {"a NUL byte in another header", Get(move(20), right + std::string("X-Note: a\0b\r\n", 13)), 200, 20},
        {"a NUL byte in the credentials", Get(move(21), "Authorization: Basic " + withNul(credentials, 4) + "\r\n"), 401, 0},
        {"credentials that are no Base64", Get(move(22), "Authorization: Basic !!!!$$$$%%%%\r\n"), 401, 0},
        {"credentials cut short", Get(move(23), "Authorization: Basic " + credentials.substr(0, 3) + "\r\n"), 401, 0},
        {"empty credentials", Get(move(24), "Authorization: Basic \r\n"), 401, 0},
        {"a wrong password", Get(move(25), "Authorization: Basic " + Base64(login.first + ":pan-tilt") + "\r\n"), 401, 0},
        {"a user without a password", Get(move(26), "Authorization: Basic " + Base64(login.first) + "\r\n"), 401, 0},
        {"another scheme", Get(move(27), "Authorization: Bearer " + credentials + "\r\n"), 401, 0},
        {"no credentials", Get(move(28), ""), 401, 0},
        {"the credentials' header without its colon", Get(move(29), "Authorization Basic " + credentials + "\r\n"), 401, 0},
        {"a header without a colon", Get(move(30), right + "NoColonInThisLine\r\n"), 200, 30},
        {"the credentials' header in other letter cases", Get(move(31), "AUTHORIZATION: basic " + credentials + "\r\n"), 200, 31},
        // One request per connection: the second one is never read as one.
        {"a second request behind the first", Get(move(32), right) + Get(move(33), right), 200, 32},
    };

    std::string previous = ExpectedFrame(true, 0, 1, 0);
    for (const TRequestCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawClient client(HttpPort);
        ASSERT_TRUE(client.IsConnected());
        // Sent from a thread of its own: the station may stop reading part-way.
        std::jthread sender([&] { (void)client.Send(c.Request); });
        bool closed = false;
        const std::string answer = client.ReadAll(kFrameMs, &closed);
        sender.join();
        EXPECT_TRUE(closed);
        if (c.Status == 0)
            EXPECT_EQ(answer, "");
        else
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.Status) + " ")) << answer.substr(0, 100);
        if (c.QueuedSpeed == 0)
            continue;
        // Frames in between may only be the previous movement repeated: a
        // request that should have made no command shows here or below.
        const std::string expected = ExpectedFrame(true, 2, 1, static_cast<uint8_t>(c.QueuedSpeed));
        std::string failure;
        ASSERT_TRUE(simulator.WaitForFrame(expected, previous, kFrameMs, failure)) << failure << diagnostics();
        previous = expected;
    }
    const std::string stop = ExpectedFrame(true, 0, 1, 0);
    ASSERT_TRUE(HttpGet(HttpPort, PageCommandTarget(0, 1, 0), login));
    std::string failure;
    EXPECT_TRUE(simulator.WaitForFrame(stop, previous, kFrameMs, failure)) << failure << diagnostics();
    EXPECT_TRUE(simulator.ExpectSilence(kSilenceMs, failure)) << failure << diagnostics();
    EXPECT_EQ(Station.Terminate(), 0) << diagnostics();
}

} // namespace
