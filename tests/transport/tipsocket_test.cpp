/*
 * Exercises the IPv4 endpoint type, the counted network start-up and the TCP socket wrapper over
 * real loopback connections, with no mocks. TListener binds port 0 and reads back the port the
 * system chose, and ConnectedPairTest gives each test a fresh Client made by Connect and a Server
 * made by Accept on that listener. Tests fix timing bounds and the errno left by
 * GetLastSystemError. They also fix the split between results that close the socket (peer close,
 * line overflow, reset peer) and those that leave it open (time-outs, silence). The ReadLine cases
 * fix CR LF as the only terminator and a length limit that excludes it.
 */
#include "transport/tipsocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/elapsed.h"
#include "transport/system_error.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A bad address fails the calling test through EXPECT_TRUE, but an endpoint with the port set is
// still returned.
TIPEndpoint Loopback(uint16_t port, const char* address = "127.0.0.1")
{
    TIPEndpoint endpoint;
    EXPECT_TRUE(endpoint.Parse(address));
    endpoint.Port = port;
    return endpoint;
}

// A listening socket on a free loopback port.
class TListener {
public:
    // Bind must come before LocalEndpoint: binding port 0 lets the system pick a free port, and
    // only the read-back makes Endpoint hold that real port rather than 0.
    explicit TListener(int backlog = 16)
    {
        EXPECT_TRUE(Socket.CreateSocket());
        EXPECT_TRUE(Socket.Bind(Loopback(0)));
        EXPECT_TRUE(Socket.Listen(backlog));
        EXPECT_TRUE(Socket.LocalEndpoint(Endpoint));
    }

    // Accept blocks like any blocking call, so waiting up to 2 s for readability first turns a
    // missing connection into nullptr instead of a hung test.
    std::unique_ptr<TIPSocket> Accept()
    {
        if (!Socket.WaitReadable(2000))
            return nullptr;
        return Socket.Accept();
    }

    TIPSocket Socket;
    TIPEndpoint Endpoint;
};

// A connected pair over loopback: Client made by Connect, Server by Accept.
class ConnectedPairTest : public testing::Test {
protected:
    // Connect can complete before anyone accepts because the listener queues the handshake, so the
    // Client is connected first and the Server taken from the queue afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(Client.CreateSocket());
        ASSERT_TRUE(Client.Connect(Listener.Endpoint, 5000)) << GetSystemErrorText(GetLastSystemError(), "?");
        Server = Listener.Accept();
        ASSERT_NE(Server, nullptr);
    }

    // Requires the whole text to go out in one call within 1 s; a short send fails the test here
    // instead of surfacing as a confusing receive result later.
    void SendText(TIPSocket& socket, const std::string& text)
    {
        ASSERT_EQ(socket.Send(text.data(), text.size(), 1000), text.size());
    }

    // The listener stays open for the fixture's lifetime, so tests such as the overflow table can
    // accept further connections from it.
    TListener Listener;
    TIPSocket Client;
    std::unique_ptr<TIPSocket> Server;
};

TEST(EndpointTest, ParsesDottedAddresses)
{
    struct Case {
        const char* Text;
        bool Parsed;
        uint32_t HostOrder;
    };
    const Case cases[] = {
        {"0.0.0.0", true, 0},
        {"127.0.0.1", true, 0x7F000001},
        {"10.0.0.5", true, 0x0A000005},
        {"255.255.255.254", true, 0xFFFFFFFE},
        {"255.255.255.255", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"", false, 0},
        {"host", false, 0},
    };
    for (const Case& entry : cases) {
        TIPEndpoint endpoint;
        EXPECT_EQ(endpoint.Parse(entry.Text), entry.Parsed) << entry.Text;
        if (entry.Parsed) {
            // IPAddress holds network byte order, so the host-order value from the table goes
            // through htonl, e.g. 0x7F000001 for 127.0.0.1.
            EXPECT_EQ(endpoint.IPAddress, htonl(entry.HostOrder)) << entry.Text;
        }
    }
}

TEST(EndpointTest, PrintsAddressAndPort)
{
    // The constructor takes the address already in network byte order.
    TIPEndpoint endpoint(htonl(0x0A000005));
    endpoint.Port = 4001;
    EXPECT_EQ(endpoint.AddressText(), "10.0.0.5");
    EXPECT_EQ(endpoint.EndpointText(), "10.0.0.5:4001");
    endpoint.Port = 65535;
    EXPECT_EQ(endpoint.EndpointText(), "10.0.0.5:65535");
    EXPECT_EQ(TIPEndpoint().EndpointText(), "0.0.0.0:0");
}

TEST(EndpointTest, ResolvesDottedTextWithoutTheNetwork)
{
    TIPEndpoint endpoint;
    // Resolve takes dotted text without a lookup. The failed Resolve that follows must also clear
    // the address it set here back to 0.
    EXPECT_TRUE(endpoint.Resolve("127.0.0.2"));
    EXPECT_EQ(endpoint.AddressText(), "127.0.0.2");
    EXPECT_FALSE(endpoint.Resolve(""));
    EXPECT_EQ(endpoint.IPAddress, 0u);
}

// Start-ups nest: after two, the first shutdown returns false and the network stays ready. The one
// that ends the count returns true, and a further shutdown also returns true. The opening ASSERT
// requires no earlier test to have left the network started.
TEST(NetworkLayerTest, StartUpsAreCounted)
{
    ASSERT_FALSE(NetworkReady());
    EXPECT_TRUE(NetworkStartup());
    EXPECT_TRUE(NetworkStartup());
    EXPECT_FALSE(NetworkShutdown());
    EXPECT_TRUE(NetworkReady());
    EXPECT_TRUE(NetworkShutdown());
    EXPECT_FALSE(NetworkReady());
    EXPECT_TRUE(NetworkShutdown());
    EXPECT_FALSE(NetworkReady());
}

TEST(NetworkLayerTest, LocalAddressesAreDottedAndLeaveLoopbackOut)
{
    // The list is seeded with a stale entry so the test proves LocalAddresses replaces the
    // contents and returns the new size.
    std::vector<std::string> list = {"stale"};
    const int count = LocalAddresses(list);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    for (const std::string& address : list) {
        TIPEndpoint endpoint;
        EXPECT_TRUE(endpoint.Parse(address)) << address;
        EXPECT_FALSE(address.starts_with("127.")) << address;
    }
}

// Every call on a never-opened socket must return its failure value (-1, false, 0, empty or null)
// and Close must tolerate being called twice.
TEST(SocketTest, ClosedSocketResults)
{
    TIPSocket socket;
    uint8_t buffer[4] = {};
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.BytesAvailable(), -1);
    EXPECT_FALSE(socket.WaitReadable(0));
    EXPECT_FALSE(socket.WaitWritable(0));
    EXPECT_FALSE(socket.IsListening());
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 10), 0u);
    EXPECT_EQ(socket.Send(buffer, sizeof buffer, 10), 0u);
    EXPECT_EQ(socket.ReadLine(10), "");
    EXPECT_EQ(socket.Accept(), nullptr);
    EXPECT_FALSE(socket.Connect(Loopback(1), 100));
    socket.Close();
    socket.Close();
}

TEST(SocketTest, ConnectToAClosedPortFailsPromptly)
{
    // A port that was just free: bound and closed again, nobody listening.
    uint16_t port = 0;
    {
        // The listener binds a free port and is closed at the end of the block, so the port is
        // known and nobody listens on it.
        TListener gone;
        port = gone.Endpoint.Port;
    }
    TIPSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    const auto start = Clock::now();
    EXPECT_FALSE(socket.Connect(Loopback(port), 5000));
    // A refused connect must return long before its 5 s time-out.
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(GetLastSystemError(), ECONNREFUSED);
    // A failed Connect leaves the descriptor open; closing it is the caller's job.
    EXPECT_TRUE(socket.IsOpen()) << "the caller closes a failed connection";
}

TEST(SocketTest, ConnectGivesUpAfterItsTimeOut)
{
    // A listener that never accepts and whose queue is full drops further
    // handshakes, so the next connect hangs until its time-out.
    TListener listener(0);
    std::vector<std::unique_ptr<TIPSocket>> queued;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto socket = std::make_unique<TIPSocket>();
        ASSERT_TRUE(socket->CreateSocket());
        const bool connected = socket->Connect(listener.Endpoint, 300);
        // Sockets are kept in the vector even after failing, so their queued handshakes stay in
        // the listener's queue.
        queued.push_back(std::move(socket));
        if (!connected)
            break;
    }
    // If all eight connected, the last error would not be ETIMEDOUT and the timing check below
    // would prove nothing.
    ASSERT_EQ(GetLastSystemError(), ETIMEDOUT) << "the accept queue never filled";

    TIPSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    const auto start = Clock::now();
    EXPECT_FALSE(socket.Connect(listener.Endpoint, 5000));
    const int64_t waited = MillisecondsSince(start);
    EXPECT_EQ(GetLastSystemError(), ETIMEDOUT);
    // Connect must wait out the full 5000 ms time-out, allowing 100 ms of clock slack below it and
    // generous room above it.
    EXPECT_GE(waited, 4900);
    EXPECT_LT(waited, 15000);
}

TEST(SocketTest, ListenerReportsListeningAndItsPort)
{
    TListener listener;
    EXPECT_TRUE(listener.Socket.IsListening());
    EXPECT_NE(listener.Endpoint.Port, 0);
    EXPECT_EQ(listener.Endpoint.AddressText(), "127.0.0.1");
    EXPECT_FALSE(listener.Socket.WaitReadable(0));
}

TEST(SocketTest, TheLargestBacklogHoldsABurstThatNothingAcceptsYet)
{
    // With a small backlog the connects beyond it would never complete here,
    // since nothing accepts.
    TListener listener(TIPSocket::MaxListenBacklog());
    std::vector<std::unique_ptr<TIPSocket>> burst;
    for (int i = 0; i < 100; ++i) {
        burst.push_back(std::make_unique<TIPSocket>());
        ASSERT_TRUE(burst.back()->CreateSocket());
        ASSERT_TRUE(burst.back()->Connect(listener.Endpoint, 5000)) << i;
    }
    int accepted = 0;
    // Polling with WaitReadable(0) stops the loop once the queue is empty instead of blocking in
    // Accept; all 100 queued connections must be there.
    while (listener.Socket.WaitReadable(0) && listener.Socket.Accept() != nullptr)
        ++accepted;
    EXPECT_EQ(accepted, 100);
}

TEST(SocketTest, AcceptWaitsForAConnectionLikeAnyBlockingCall)
{
    TListener listener;
    // The client connects only after 100 ms, so the Accept below, called without a readiness wait,
    // has to block until then.
    std::thread client([&] {
        std::this_thread::sleep_for(100ms);
        TIPSocket socket;
        ASSERT_TRUE(socket.CreateSocket());
        EXPECT_TRUE(socket.Connect(listener.Endpoint, 2000));
    });
    const std::unique_ptr<TIPSocket> accepted = listener.Socket.Accept();
    client.join();
    EXPECT_NE(accepted, nullptr);
}

TEST(SocketTest, PortCanBeListenedOnAgainRightAfterAStop)
{
    TIPEndpoint endpoint;
    {
        TListener first;
        endpoint = first.Endpoint;
        TIPSocket client;
        ASSERT_TRUE(client.CreateSocket());
        ASSERT_TRUE(client.Connect(endpoint, 2000));
        auto accepted = first.Accept();
        ASSERT_NE(accepted, nullptr);
        // Closing the server side first leaves its end in TIME_WAIT.
        accepted->Close();
    }
    TIPSocket second;
    ASSERT_TRUE(second.CreateSocket());
    // The previous server end is in TIME_WAIT, so binding the same endpoint must still succeed at
    // once.
    EXPECT_TRUE(second.Bind(endpoint)) << GetSystemErrorText(GetLastSystemError(), "?");
    EXPECT_TRUE(second.Listen(10));

    // Address reuse never lets a second listener share the port.
    TIPSocket third;
    ASSERT_TRUE(third.CreateSocket());
    // The && stops at a failed Bind, so the errno checked is from whichever call refused; either
    // way it must be EADDRINUSE.
    EXPECT_FALSE(third.Bind(endpoint) && third.Listen(10));
    EXPECT_EQ(GetLastSystemError(), EADDRINUSE);
}

TEST_F(ConnectedPairTest, AcceptedSocketKnowsItsPeer)
{
    EXPECT_TRUE(Server->IsOpen());
    // Only an accepted socket records its peer; the Client made by Connect reports 0.
    EXPECT_EQ(Server->PeerAddress(), htonl(0x7F000001));
    EXPECT_EQ(Client.PeerAddress(), 0u);
    EXPECT_FALSE(Server->IsListening());
    EXPECT_TRUE(Client.WaitWritable(0));
}

TEST_F(ConnectedPairTest, ReceiveOfNothingDoesNotWait)
{
    uint8_t buffer[4] = {};
    const auto start = Clock::now();
    // A zero-length Receive must return at once, well inside half the 5 s time-out.
    EXPECT_EQ(Server->Receive(buffer, 0, 5000), 0u);
    EXPECT_LT(MillisecondsSince(start), 2500) << "well short of the time-out";
    EXPECT_TRUE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReceiveReturnsWhatCameAfterSilence)
{
    SendText(Client, "abc");
    uint8_t buffer[7] = {};
    const auto start = Clock::now();
    // Receive keeps waiting to fill the buffer and ends only after a silence of the time-out: 3 of
    // 7 bytes come at once, then about 100 ms pass with nothing.
    EXPECT_EQ(Server->Receive(buffer, 7, 100), 3u);
    const int64_t waited = MillisecondsSince(start);
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 10000) << "one silence ends it";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    EXPECT_TRUE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReceiveWaitsAgainAfterEveryChunk)
{
    // Chunks arrive 60 ms apart, well under the 1000 ms time-out, so each chunk restarts the wait
    // and all 2 + 2 + 3 = 7 bytes are collected in one call.
    std::thread sender([this] {
        for (const char* chunk : {"ab", "cd", "efg"}) {
            std::this_thread::sleep_for(60ms);
            Client.Send(chunk, std::char_traits<char>::length(chunk), 1000);
        }
    });
    char buffer[7] = {};
    EXPECT_EQ(Server->Receive(buffer, 7, 1000), 7u);
    sender.join();
    EXPECT_EQ(std::string(buffer, 7), "abcdefg");
}

TEST_F(ConnectedPairTest, ReceiveAvailableTakesWhatHasComeWithoutWaitingForMore)
{
    char buffer[64] = {};
    SendText(Client, "abc");
    ASSERT_TRUE(Server->WaitReadable(2000));
    // Bytes already buffered are returned without waiting out the 10 s time-out for more.
    EXPECT_EQ(Server->ReceiveAvailable(buffer, sizeof buffer, 10000), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    // Nothing there: one wait, which a late byte ends.
    std::thread late([&] {
        std::this_thread::sleep_for(100ms);
        SendText(Client, "d");
    });
    // With nothing buffered, ReceiveAvailable waits once and returns as soon as the late byte
    // arrives.
    EXPECT_EQ(Server->ReceiveAvailable(buffer, sizeof buffer, 10000), 1u);
    late.join();
    EXPECT_EQ(buffer[0], 'd');

    // Silence returns 0 but keeps the socket open, unlike the peer close checked below.
    EXPECT_EQ(Server->ReceiveAvailable(buffer, sizeof buffer, 50), 0u) << "silence";
    EXPECT_TRUE(Server->IsOpen());
    EXPECT_EQ(Server->ReceiveAvailable(buffer, 0, 50), 0u);

    SendText(Client, "ef");
    Client.Close();
    // Data sent before a close is delivered first; only the next call sees the close, returns 0
    // and closes the socket.
    EXPECT_EQ(Server->ReceiveAvailable(buffer, sizeof buffer, 2000), 2u) << "what came before the close";
    EXPECT_EQ(Server->ReceiveAvailable(buffer, sizeof buffer, 2000), 0u);
    EXPECT_FALSE(Server->IsOpen()) << "a peer close closes the socket";
}

TEST_F(ConnectedPairTest, PeerCloseClosesTheSocket)
{
    SendText(Client, "xy");
    Client.Close();
    uint8_t buffer[7] = {};
    // Receive returns the two bytes and closes on the peer close; afterwards BytesAvailable
    // reports -1 and Receive returns 0.
    EXPECT_EQ(Server->Receive(buffer, 7, 1000), 2u);
    EXPECT_FALSE(Server->IsOpen());
    EXPECT_EQ(Server->BytesAvailable(), -1);
    EXPECT_EQ(Server->Receive(buffer, 7, 100), 0u);
}

TEST_F(ConnectedPairTest, WaitReadableWithZeroPolls)
{
    auto start = Clock::now();
    EXPECT_FALSE(Server->WaitReadable(0));
    EXPECT_LT(MillisecondsSince(start), 50);

    SendText(Client, "z");
    ASSERT_TRUE(Server->WaitReadable(1000));
    EXPECT_TRUE(Server->WaitReadable(0));
    EXPECT_EQ(Server->BytesAvailable(), 1);
    uint8_t byte = 0;
    ASSERT_EQ(Server->Receive(&byte, 1, 0), 1u);
    EXPECT_FALSE(Server->WaitReadable(0));

    Client.Close();
    ASSERT_TRUE(Server->WaitReadable(1000));
    start = Clock::now();
    // A peer close makes the socket readable at once, so a zero wait reports true without delay.
    EXPECT_TRUE(Server->WaitReadable(0)) << "a peer close counts as readable";
    EXPECT_LT(MillisecondsSince(start), 50);
}

TEST_F(ConnectedPairTest, LargeTransferArrivesWhole)
{
    // 4 MiB of varying bytes, far more than the socket buffers hold, so a reader thread must drain
    // while Send runs; a lost or reordered byte breaks the final comparison.
    std::vector<uint8_t> data(4 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::vector<uint8_t> received(data.size());
    size_t got = 0;
    std::thread reader([&] { got = Server->Receive(received.data(), received.size(), 2000); });
    EXPECT_EQ(Client.Send(data.data(), data.size(), 2000), data.size());
    reader.join();
    EXPECT_EQ(got, data.size());
    EXPECT_TRUE(received == data);
}

TEST_F(ConnectedPairTest, SendToAPeerThatStopsReadingReturnsAfterItsTimeOut)
{
    // Far more than the two ends' buffers take, so the send must wait for
    // room the peer never makes.
    const std::vector<uint8_t> data(64 << 20, 0x5A);
    // The send runs on another thread so the test can bound its wait at 60 s instead of hanging.
    auto sending = std::async(std::launch::async, [&] { return Server->Send(data.data(), data.size(), 300); });
    const bool returned = sending.wait_for(60s) == std::future_status::ready;
    if (!returned)
        Client.Close(); // the peer's close is the only thing that ends a blocked send
    const size_t sent = sending.get();
    ASSERT_TRUE(returned) << "the send blocked past its time-out";
    // The time-out returns the partial count: some bytes went out, not all 64 MiB.
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, data.size());
    EXPECT_TRUE(Server->IsOpen()) << "a time-out is not a closed connection";

    // What went out arrives whole once the peer reads again.
    std::vector<uint8_t> received(sent);
    // The partial count is exact: the peer receives precisely that many bytes.
    EXPECT_EQ(Client.Receive(received.data(), received.size(), 2000), sent);
    EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](uint8_t byte) { return byte == 0x5A; }));
}

TEST_F(ConnectedPairTest, SendToAVanishedPeerClosesWithoutASignal)
{
    Server->Close();
    const std::string text(64 * 1024, 'p');
    size_t sent = text.size();
    // Sending into a reset connection must close the Client within 50 attempts; the test process
    // has to survive, so no broken-pipe signal may kill it.
    for (int attempt = 0; attempt < 50 && Client.IsOpen(); ++attempt) {
        sent = Client.Send(text.data(), text.size(), 1000);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(Client.IsOpen());
    EXPECT_LT(sent, text.size());
}

TEST_F(ConnectedPairTest, ShutdownOfSendingEndsThePeersReceive)
{
    SendText(*Server, "bye");
    // A send-side shutdown delivers the three bytes and then end-of-stream, which closes the
    // Client while the Server stays open.
    EXPECT_TRUE(Server->Shutdown(TIPSocket::kShutdownSend));
    char buffer[16] = {};
    EXPECT_EQ(Client.Receive(buffer, sizeof buffer, 1000), 3u);
    EXPECT_FALSE(Client.IsOpen());
    EXPECT_TRUE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, BlockingModeCanBeSwitched)
{
    // Switching to non-blocking and back must leave the socket usable for the ordinary send and
    // receive that follow.
    EXPECT_TRUE(Client.SetBlocking(false));
    EXPECT_TRUE(Client.SetBlocking(true));
    SendText(Client, "ok");
    char buffer[2] = {};
    EXPECT_EQ(Server->Receive(buffer, 2, 1000), 2u);
}

struct LineCase {
    const char* Name;
    std::string Sent;
    std::string Line;
};

TEST_F(ConnectedPairTest, ReadLineEndsAtCarriageReturnLineFeed)
{
    // Only CR LF ends a line: a lone LF or CR stays in it, CR CR LF leaves one CR at the end, and
    // 8-bit bytes pass unchanged.
    const LineCase cases[] = {
        {"request line", "GET /?cmd=1 HTTP/1.1\r\n", "GET /?cmd=1 HTTP/1.1"},
        {"blank line", "\r\n", ""},
        {"lone LF stays in the line", "a\nb\r\n", "a\nb"},
        {"lone CR stays in the line", "a\rb\r\n", "a\rb"},
        {"CR CR LF", "a\r\r\n", "a\r"},
        {"8-bit bytes", "\xA1\xFF\x01\r\n", "\xA1\xFF\x01"},
    };
    for (const LineCase& entry : cases) {
        // The following "next" line checks that ReadLine consumed exactly through the terminator
        // and no further.
        SendText(Client, entry.Sent + "next\r\n");
        // Overflow starts true so the test proves ReadLine clears it on success.
        bool overflow = true;
        EXPECT_EQ(Server->ReadLine(1000, TIPSocket::kMaxLineLength, &overflow), entry.Line) << entry.Name;
        EXPECT_FALSE(overflow) << entry.Name;
        EXPECT_EQ(Server->ReadLine(1000), "next") << entry.Name;
    }
}

TEST_F(ConnectedPairTest, ReadLineTimeOutIsPerByte)
{
    // Pieces arrive 80 ms apart, about 400 ms in all, against a 300 ms time-out, so the time-out
    // must restart with each byte.
    std::thread sender([this] {
        for (const char* piece : {"GE", "T ", "/", "\r", "\n"}) {
            std::this_thread::sleep_for(80ms);
            Client.Send(piece, std::char_traits<char>::length(piece), 1000);
        }
    });
    EXPECT_EQ(Server->ReadLine(300), "GET /");
    sender.join();
}

TEST_F(ConnectedPairTest, ReadLineTimeOutReadsEmptyAndKeepsTheConnection)
{
    SendText(Client, "partial");
    const auto start = Clock::now();
    // A line with no terminator times out as an empty string after about 100 ms and the connection
    // stays open.
    EXPECT_EQ(Server->ReadLine(100), "");
    EXPECT_GE(MillisecondsSince(start), 95);
    EXPECT_TRUE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReadLineOnAPeerCloseReadsEmptyAndCloses)
{
    SendText(Client, "cut off");
    Client.Close();
    // A peer close partway through a line also reads empty, but closes the socket.
    EXPECT_EQ(Server->ReadLine(1000), "");
    EXPECT_FALSE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReadLineTakesALineOfExactlyTheLimit)
{
    const std::string line(TIPSocket::kMaxLineLength, 'a');
    SendText(Client, line + "\r\n");
    bool overflow = true;
    EXPECT_EQ(Server->ReadLine(1000, TIPSocket::kMaxLineLength, &overflow), line);
    EXPECT_FALSE(overflow);
    EXPECT_TRUE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReadLineDropsALineOneByteOverTheLimit)
{
    // One byte over the limit yields an empty line, sets overflow and closes the connection.
    SendText(Client, std::string(TIPSocket::kMaxLineLength + 1, 'a') + "\r\n");
    bool overflow = false;
    EXPECT_EQ(Server->ReadLine(1000, TIPSocket::kMaxLineLength, &overflow), "");
    EXPECT_TRUE(overflow);
    EXPECT_FALSE(Server->IsOpen());
}

TEST_F(ConnectedPairTest, ReadLineLimitCountsTheLineWithoutItsTerminator)
{
    struct Case {
        std::string Sent;
        bool Overflow;
    };
    // With a limit of 4: "abcd" fits, "abcde" and "abcd\r" (from CR CR LF) are 5 and overflow,
    // "abc\n" fits, and ten bytes with no terminator still overflow.
    const Case cases[] = {
        {"abcd\r\n", false}, {"abcde\r\n", true}, {"abcd\r\r\n", true}, {"abc\n\r\n", false}, {"abcdefghij", true},
    };
    for (const Case& entry : cases) {
        // Each case needs its own connection because an overflow closes the server socket.
        TIPSocket client;
        ASSERT_TRUE(client.CreateSocket());
        ASSERT_TRUE(client.Connect(Listener.Endpoint, 2000));
        auto server = Listener.Accept();
        ASSERT_NE(server, nullptr);
        SendText(client, entry.Sent);
        // Overflow starts as the opposite of the expectation, so the test proves ReadLine writes
        // it.
        bool overflow = !entry.Overflow;
        const std::string line = server->ReadLine(1000, 4, &overflow);
        EXPECT_EQ(overflow, entry.Overflow) << entry.Sent;
        EXPECT_EQ(server->IsOpen(), !entry.Overflow) << entry.Sent;
        if (!entry.Overflow) {
            // Appending CR LF to the line must rebuild exactly what was sent.
            EXPECT_EQ(line + "\r\n", entry.Sent);
        }
    }
}

} // namespace
