/*
 * Exercises HandleWebRequest through a real accept thread on loopback. Each test builds a
 * TClientData with MakeData, starts a WebServer on it, sends raw requests and compares the whole
 * response with ExpectedResponse. It then drains the shared command queue to see what was queued,
 * as hex of each item's bytes. The cases cover query parsing, the page and script answers, Basic
 * authentication, slow or oversized clients and per-address connection limits. A second group
 * covers origin and host checks and the lock-out after failed logins, and AnswerWebRequest and
 * ConstantTimeEquals are also called directly.
 */
#include "web/request_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "support/bytes.h"
#include "support/wait_until.h"
#include "web/client_data.h"
#include "web/control_page.h"
#include "web/http_request.h"

#include <arpa/inet.h>

#include "common/tick.h"

namespace {

using webtest::Clock;
using webtest::MillisecondsSince;
using webtest::RawClient;
using webtest::WebServer;

const std::string kServerName = "Tarvik 5.6 (Server)     MORWEN 2011";
const std::string kPage = "<html>page</html>\r\n";

// Authentication is off by default. The queue capacity is a parameter so one test can make the
// queue small enough to fill.
std::shared_ptr<TClientData> MakeData(bool authenticate = false, std::string user = "admin",
                                      std::string password = "vexto", size_t queueCapacity = 1024)
{
    auto data = std::make_shared<TClientData>();
    data->Commands = std::make_shared<TCommandQueue>(queueCapacity);
    data->ServerName = kServerName;
    data->Authenticate = authenticate;
    data->AuthUser = std::move(user);
    data->AuthPassword = std::move(password);
    data->Page = kPage;
    return data;
}

std::string Get(const std::string& target, const std::string& headers = "")
{
    // Ends with the blank line that closes the header block, so each extra header must carry its
    // own CRLF.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string ExpectedResponse(const std::string& status, const std::string& body)
{
    // Every answer carries the WWW-Authenticate header and Connection: close, even a 200 or a 404.
    // Content-Length is the body's byte count, so an empty body gives 0.
    return "HTTP/1.1 " + status + "\r\n" + "Server: " + kServerName + "\r\n" +
           "Cache-Control: no-store, no-cache\r\n" + "WWW-Authenticate: Basic realm=\"Tarvik Authenticate\"\r\n" +
           "Content-Type: text/html\r\n" + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
           "Connection: close\r\n" + "\r\n" + body;
}

std::string ErrorBody(const std::string& message)
{
    // Error answers wrap their message in this fixed document, titled with the server name.
    return std::string(kXhtmlDoctype) + "\r\n<HTML>\r\n<HEAD>\r\n<TITLE>" + kServerName +
           "</TITLE><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-2\">\r\n"
           "</HEAD>\r\n<BODY>\r\n" +
           message + "\r\n</BODY>\r\n</HTML>\r\n";
}

const std::string kOk = "200 OK";
const std::string kUnauthorized = "401 Authorization Required";
const std::string kNotFound = "404 Not found";

std::vector<std::string> Drain(TCommandQueue& queue)
{
    std::vector<std::string> items;
    while (auto item = queue.PopFirst())
        items.push_back(Hex(reinterpret_cast<const uint8_t*>(item.get()), sizeof(TPelcoCommandItem)));
    return items;
}

// Each test starts its own server with Start. The server and its data live until the fixture is
// destroyed.
class WebRequestTest : public testing::Test {
protected:
    void Start(std::shared_ptr<TClientData> data)
    {
        Server = std::make_unique<WebServer>(std::move(data));
        ASSERT_TRUE(Server->IsRunning());
    }
    // Valid only after Start has created Server.
    TCommandQueue& Queue() { return *Server->Data->Commands; }

    std::unique_ptr<WebServer> Server;
};

struct CommandCase {
    std::string Target;
    std::vector<std::string> Queued; // code, device ID, parameter
};

TEST_F(WebRequestTest, QueuesWhatEachQueryAsksFor)
{
    Start(MakeData());
    // Only the low byte of each value is queued: cmd=259 gives 03, id=257 gives 01 and speed=300
    // gives 2C. A missing id or speed becomes FF, keys match in any case and the first of repeated
    // keys wins. With cmd=0, pm picks the preset code (1 gives 0F, 0 gives 11, 2 gives 10), while
    // any other pm, or none, queues nothing.
    const std::vector<CommandCase> cases = {
        {"/", {}},
        {"/?cmd=3&id=2&speed=32", {"03 02 20"}},
        {"/?cmd=3&id=2", {"03 02 FF"}},
        {"/?cmd=1&speed=5", {"01 FF 05"}},
        {"/?cmd=0&id=1&preset=5&pm=1", {"0F 01 05"}},
        {"/?cmd=0&id=1&preset=5&pm=0", {"11 01 05"}},
        {"/?cmd=0&id=1&preset=5&pm=2", {"10 01 05"}},
        {"/?cmd=0&id=1&preset=5&pm=7", {}},
        {"/?cmd=0&id=1&preset=5", {}},
        {"/?cmd=9&id=1&preset=0&speed=7", {"09 01 07"}},
        {"/?cmd=-1&id=1&speed=5", {}},
        {"/?id=1", {}},
        {"/?cmd=abc&id=1", {}},
        {"/?CMD=3&ID=1&SPEED=1", {"03 01 01"}},
        {"/?cmd=259&id=1&speed=10", {"03 01 0A"}},
        {"/?cmd=3&id=257&speed=300", {"03 01 2C"}},
        {"/?cmd=18&id=1&speed=10", {}},
        {"/?cmd=255&id=1&speed=10", {}},
        {"/?cmd=14&id=1&speed=10", {"0E 01 0A"}},
        {"/?cmd=2&cmd=5&id=3&speed=4", {"02 03 04"}},
        // What the page's form sends: id, speed, pm, cp, cmd, preset.
        {"/?id=1&speed=32&pm=0&cp=90&cmd=3&preset=0", {"03 01 20"}},
        {"/?id=1&speed=32&pm=2&cp=90&cmd=0&preset=90", {"10 01 5A"}},
        {"/control.js?cmd=4&id=1&speed=10", {"04 01 0A"}},
        {"/sub/control.js?cmd=2&id=1&speed=3", {"02 01 03"}},
        {"/sub/?cmd=2&id=1&speed=3", {"02 01 03"}},
        {"/Control.js?cmd=4&id=1&speed=10", {}},
        {"/index.html?cmd=4&id=1&speed=10", {}},
    };
    // There is one Exchange per case and the queue is drained after each, so each case sees only
    // its own command. Paths ending in control.js or / queue commands, while Control.js and
    // index.html do not.
    for (const CommandCase& c : cases) {
        const std::string response = Server->Exchange(Get(c.Target));
        // Every case gets some HTTP answer, whatever was or was not queued.
        EXPECT_TRUE(response.starts_with("HTTP/1.1 ")) << c.Target;
        EXPECT_EQ(Drain(Queue()), c.Queued) << c.Target;
    }
}

TEST_F(WebRequestTest, AnswersThePageWithTheExactHeaderBlock)
{
    Start(MakeData());
    EXPECT_EQ(Server->Exchange(Get("/")), ExpectedResponse(kOk, kPage));
    EXPECT_EQ(Server->Exchange(Get("/?cmd=3&id=2&speed=32")), ExpectedResponse(kOk, kPage));
    // An unknown pm value still gets the page, just without a command.
    EXPECT_EQ(Server->Exchange(Get("/?cmd=0&id=1&preset=5&pm=7")), ExpectedResponse(kOk, kPage));
}

TEST_F(WebRequestTest, AnswersTheScriptWithWhatCmdReadAs)
{
    Start(MakeData());
    const std::string response = Server->Exchange(Get("/control.js?cmd=4&id=1&speed=10"));
    EXPECT_EQ(response, ExpectedResponse(kOk, "var pcCmd = 4;\r\n"));
    // The script body is 16 bytes, 14 characters plus CRLF, and the header block must state
    // exactly that.
    EXPECT_TRUE(response.ends_with("\r\nContent-Length: 16\r\nConnection: close\r\n\r\nvar pcCmd = 4;\r\n"));
    // With no cmd, or one that does not read as a number, the script says -1. A cmd of 259 comes
    // back whole, although the queue keeps only its low byte.
    EXPECT_EQ(Server->Exchange(Get("/control.js")), ExpectedResponse(kOk, "var pcCmd = -1;\r\n"));
    EXPECT_EQ(Server->Exchange(Get("/sub/control.js?cmd=x")), ExpectedResponse(kOk, "var pcCmd = -1;\r\n"));
    EXPECT_EQ(Server->Exchange(Get("/control.js?cmd=259")), ExpectedResponse(kOk, "var pcCmd = 259;\r\n"));
}

TEST_F(WebRequestTest, AnswersOtherDocumentsWithNotFound)
{
    Start(MakeData());
    const std::string notFound = ExpectedResponse(kNotFound, ErrorBody("<H1>Document not exists</H1>"));
    // Even /?x=a/b, whose extra slash sits in the query, is answered as another document.
    for (const char* target : {"/Control.js", "/index.html", "/control.jsx", "/a/b", "/?x=a/b"})
        EXPECT_EQ(Server->Exchange(Get(target)), notFound) << target;
}

TEST_F(WebRequestTest, AnEmptyPageHasALengthOfZero)
{
    auto data = MakeData();
    data->Page.clear();
    Start(data);
    EXPECT_EQ(Server->Exchange(Get("/")), ExpectedResponse(kOk, ""));
}

TEST_F(WebRequestTest, ThePageGoesOutByteForByte)
{
    auto data = MakeData();
    // Bytes above 0x7F, a zero byte and a CRLF inside the page must all pass through unchanged,
    // and Content-Length must count all 8 bytes.
    data->Page = std::string("\xE9\xB1\0\r\nend", 8);
    Start(data);
    EXPECT_EQ(Server->Exchange(Get("/")), ExpectedResponse(kOk, data->Page));
}

TEST_F(WebRequestTest, ALargePageToAClientThatStopsReadingFreesItsThreadAndItsPlace)
{
    auto data = MakeData();
    data->Page = std::string(64 << 20, 'p'); // far more than the socket buffers hold
    Start(data);
    // Dropping the test's own reference leaves only the server's copies, so the use_count read
    // next is the baseline with no connection running.
    data.reset();
    const long idleUses = Server->Data.use_count();

    RawClient client(Server->Port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.Send(Get("/")));
    // The answer has begun; from here on the client reads nothing more.
    ASSERT_FALSE(client.ReadSome(1024).empty());
    // By now the server has started sending. From here the socket buffers fill and its send cannot
    // finish.
    EXPECT_EQ(Server->ConnectionCount(), 1);

    // The send gives up after its time-out: the connection's place is given
    // back and its thread lets go of the shared data.
    EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(WaitUntil([&] { return Server->Data.use_count() == idleUses; }, std::chrono::seconds(10)));
}

TEST_F(WebRequestTest, OtherMethodsAndBrokenRequestsGetNoAnswer)
{
    Start(MakeData());
    // A HEAD, a POST, a request line with no target and a bare empty line each get the connection
    // closed with no bytes at all. The POST's query must not be queued either.
    for (const char* request : {"HEAD / HTTP/1.1\r\n\r\n", "POST /?cmd=3&id=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                                "GET  HTTP/1.1\r\n\r\n", "\r\n"}) {
        RawClient client(Server->Port);
        ASSERT_TRUE(client.IsConnected());
        client.Send(request);
        bool closed = false;
        EXPECT_EQ(client.ReadAll(5000, &closed), "") << request;
        EXPECT_TRUE(closed) << request;
    }
    EXPECT_EQ(Queue().Count(), 0u);
}

TEST_F(WebRequestTest, AFullQueueDropsTheCommandButAnswersAlike)
{
    // With a capacity of 2, the third command finds the queue full.
    Start(MakeData(false, "", "", 2));
    for (int speed = 1; speed <= 3; ++speed)
        EXPECT_EQ(Server->Exchange(Get("/?cmd=1&id=1&speed=" + std::to_string(speed))), ExpectedResponse(kOk, kPage));
    // The two commands that fit stay in order. The third is lost, although its client got the same
    // 200.
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"01 01 01", "01 01 02"}));
}

std::string BasicHeader(const std::string& encoded)
{
    return "Authorization: Basic " + encoded + "\r\n";
}

TEST_F(WebRequestTest, TheRightCredentialsPass)
{
    Start(MakeData(true));
    // "admin:vexto"
    EXPECT_EQ(Server->Exchange(Get("/?cmd=3&id=1&speed=5", BasicHeader("YWRtaW46dmV4dG8="))),
              ExpectedResponse(kOk, kPage));
    EXPECT_EQ(Server->Exchange(Get("/control.js?cmd=4&id=1&speed=5", BasicHeader("YWRtaW46dmV4dG8="))),
              ExpectedResponse(kOk, "var pcCmd = 4;\r\n"));
    // Once authenticated, both the page and the script queue their commands.
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"03 01 05", "04 01 05"}));
}

TEST_F(WebRequestTest, WrongCredentialsGetUnauthorizedAndQueueNothing)
{
    Start(MakeData(true));
    const std::string unauthorized = ExpectedResponse(kUnauthorized, ErrorBody("<H1>401 Unauthorized.</H1>"));
    // Near misses of every kind: prefixes, one byte more or one byte different, letter case,
    // swapped order, high and zero bytes, and base64 that does not decode.
    const std::vector<std::pair<const char*, std::string>> attempts = {
        {"no header", ""},
        {"empty value", BasicHeader("")},
        {"other scheme", "Authorization: Bearer YWRtaW46dmV4dG8=\r\n"},
        {"user prefix", BasicHeader("YWRtOnZleHRv")},               // adm:vexto
        {"password prefix", BasicHeader("YWHptB31wnF1pH==")},       // admin:vext
        {"empty password", BasicHeader("YWRtaW46")},                // admin:
        {"last byte", BasicHeader("YWRtaW46dmV4dHA=")},             // admin:vextp
        {"one byte more", BasicHeader("YWRtaW46dmV4dG9v")},         // admin:vextoo
        {"user case", BasicHeader("QWRtaW46dmV4dG8=")},             // Admin:vexto
        {"no colon", BasicHeader("YWRtaW52ZXh0bw==")},              // adminvexto
        {"swapped", BasicHeader("dmV4dG86YWRtaW4=")},               // vexto:admin
        {"high bytes", BasicHeader("YWRtaW46dmV4dPM=")},            // admin:vext\xF3
        {"high bytes in user", BasicHeader("YWRt6W46dmV4dG8=")},    // adm\xE9n:vexto
        {"zero byte", BasicHeader("YWRtaW4AOnZleHRv")},             // admin\0:vexto
        {"lone colon", BasicHeader("Og==")},                        // :
        {"undecodable", BasicHeader("YWR")},
    };
    // The 401 comes before any path check, so even index.html, which would otherwise get 404, gets
    // it.
    for (const auto& [name, header] : attempts) {
        EXPECT_EQ(Server->Exchange(Get("/?cmd=3&id=1&speed=5", header)), unauthorized) << name;
        EXPECT_EQ(Server->Exchange(Get("/control.js?cmd=3&id=1&speed=5", header)), unauthorized) << name;
        EXPECT_EQ(Server->Exchange(Get("/index.html?cmd=3", header)), unauthorized) << name;
    }
    EXPECT_EQ(Queue().Count(), 0u);
}

TEST_F(WebRequestTest, AHugeTokenIsDroppedUnanswered)
{
    Start(MakeData(true));
    std::string token;
    // About 1 MiB of header, far beyond any line limit.
    while (token.size() < 1024 * 1024)
        token += "YWRtaW46dmV4dG8=";
    RawClient client(Server->Port);
    ASSERT_TRUE(client.IsConnected());
    // Sent from another thread because the server may stop reading early. A blocking Send on the
    // test thread would then keep the test from reading the close.
    std::thread sender([&] { client.Send(Get("/?cmd=3&id=1&speed=5", BasicHeader(token))); });
    bool closed = false;
    // The server closes without any answer, not even a 401.
    EXPECT_EQ(client.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed);
    sender.join();
    EXPECT_EQ(Queue().Count(), 0u);
}

TEST_F(WebRequestTest, EmptyConfiguredCredentialsStillNeedTheHeader)
{
    Start(MakeData(true, "", ""));
    const std::string unauthorized = ExpectedResponse(kUnauthorized, ErrorBody("<H1>401 Unauthorized.</H1>"));
    EXPECT_EQ(Server->Exchange(Get("/?cmd=1&id=1&speed=1")), unauthorized);
    // With an empty user and password configured, only the header that decodes to a lone colon
    // matches. No header, or a nonempty user, still gets 401.
    EXPECT_EQ(Server->Exchange(Get("/?cmd=1&id=1&speed=2", BasicHeader("YTo="))), unauthorized); // a:
    EXPECT_EQ(Server->Exchange(Get("/?cmd=1&id=1&speed=3", BasicHeader("Og=="))), ExpectedResponse(kOk, kPage));
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"01 01 03"}));
}

TEST_F(WebRequestTest, CredentialsAreIgnoredWhenAuthenticationIsOff)
{
    Start(MakeData(false));
    // When Authenticate is false, the credentials are not checked, so even wrong ones are served.
    EXPECT_EQ(Server->Exchange(Get("/?cmd=2&id=1&speed=1", BasicHeader("d3Jvbmc6d3Jvbmc="))),
              ExpectedResponse(kOk, kPage));
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"02 01 01"}));
}

TEST(ConstantTimeEqualsTest, ComparesEveryByteAndTheLength)
{
    EXPECT_TRUE(ConstantTimeEquals("", ""));
    EXPECT_TRUE(ConstantTimeEquals("vexto", "vexto"));
    // A zero byte inside a string is compared like any other byte.
    EXPECT_TRUE(ConstantTimeEquals(std::string("a\0b", 3), std::string("a\0b", 3)));
    EXPECT_FALSE(ConstantTimeEquals("vext", "vexto"));
    EXPECT_FALSE(ConstantTimeEquals("vexto", "vext"));
    EXPECT_FALSE(ConstantTimeEquals("vextp", "vexto"));
    EXPECT_FALSE(ConstantTimeEquals("Vexto", "vexto"));
    EXPECT_FALSE(ConstantTimeEquals("", "vexto"));
    // A trailing zero byte makes the lengths differ, so the strings must not compare equal.
    EXPECT_FALSE(ConstantTimeEquals(std::string("vexto\0", 6), "vexto"));
    EXPECT_FALSE(ConstantTimeEquals("vext\xF3", "vexto"));
}

TEST(AnswerWebRequestTest, WorksWithoutAQueue)
{
    TClientData data;
    data.ServerName = kServerName;
    data.Page = kPage;
    THTTPRequest request;
    // AnswerWebRequest is called without any socket and Commands is never set. The query is still
    // parsed and the answer is still the page.
    request.Target.Url = "/?cmd=3&id=1&speed=1";
    request.Target.Parse();
    EXPECT_EQ(AnswerWebRequest(request, data), ExpectedResponse(kOk, kPage));
}

TEST_F(WebRequestTest, IdleConnectionsFromOneAddressDoNotHoldUpABrowserOnAnother)
{
    Start(MakeData());
    // 300 connections that never send a byte: the address's share of places
    // fills, the rest are turned away.
    std::vector<std::unique_ptr<RawClient>> idle;
    // 300 is well above the per-address limit, so some connections are held open while the rest
    // are turned away.
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<RawClient>(Server->Port, "127.0.0.1"));
        ASSERT_TRUE(idle.back()->IsConnected()) << i;
    }
    // The count stops at exactly the per-address limit while none of the idle clients sends
    // anything.
    ASSERT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == TServerThread::kMaxConnectionsPerAddress; }));

    // The second argument is the local address the client connects from, so the browser counts as
    // another address.
    RawClient browser(Server->Port, "127.0.0.2");
    ASSERT_TRUE(browser.IsConnected());
    browser.Send(Get("/?cmd=3&id=2&speed=4"));
    bool closed = false;
    EXPECT_EQ(browser.ReadAll(5000, &closed), ExpectedResponse(kOk, kPage));
    EXPECT_TRUE(closed);
    // Answered while the idle ones still wait out their request time; the
    // browser's own place goes right after its answer.
    EXPECT_TRUE(WaitUntil([&] { return Server->ConnectionCount() == TServerThread::kMaxConnectionsPerAddress; }));
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"03 02 04"}));
}

// Abusive clients are cut off within the request budget while a well-behaved
// one is answered meanwhile; the trickle, whose request line came whole, is
// answered when the budget runs out. This test takes about ten seconds by design.
TEST_F(WebRequestTest, SlowAndFloodingClientsDoNotHoldTheServer)
{
    Start(MakeData());
    // Every timing below is measured from here, before any client connects.
    const auto start = Clock::now();

    RawClient endless(Server->Port);
    RawClient flood(Server->Port);
    RawClient trickle(Server->Port);
    ASSERT_TRUE(endless.IsConnected() && flood.IsConnected() && trickle.IsConnected());

    // 64 KiB after a header name and no CRLF: a line that never ends.
    std::thread endlessSender([&] { endless.Send("GET /?cmd=1 HTTP/1.1\r\nX-Long: " + std::string(64 * 1024, 'a')); });
    std::string headers = "GET /?cmd=1&id=1&speed=1 HTTP/1.1\r\n";
    for (int i = 0; i < 200; ++i)
        headers += "X-Flood: " + std::to_string(i) + "\r\n";
    // Each header is short, so only their number, 200 of them, can get this request refused.
    std::thread floodSender([&] { flood.Send(headers + "\r\n"); });

    // The trickle has sent its request line and keeps adding one header byte
    // every two seconds, each well within any per-byte wait.
    std::atomic<bool> stopTrickle{false};
    // Sent before the sender thread starts, so the whole request line is in before the first
    // header byte.
    trickle.Send("GET /?cmd=2&id=1&speed=1 HTTP/1.1\r\n");
    std::thread trickleSender([&] {
        for (int i = 0; i < 15 && !stopTrickle; ++i) {
            if (!trickle.Send("x"))
                break;
            // The two-second pause is cut into 100 ms slices so that setting stopTrickle ends the
            // thread within one slice.
            for (int slice = 0; slice < 20 && !stopTrickle; ++slice)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // Meanwhile a browser is answered without waiting for any of them.
    const auto browserStart = Clock::now();
    EXPECT_EQ(Server->Exchange(Get("/?cmd=3&id=7&speed=9")), ExpectedResponse(kOk, kPage));
    // The browser must be answered within 5 s, without waiting on any of the slow clients.
    EXPECT_LT(MillisecondsSince(browserStart), 5000);

    bool closed = false;
    EXPECT_EQ(endless.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed) << "endless line";
    EXPECT_EQ(flood.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed) << "header flood";
    // The 15 s read covers the budget: the trickle must be answered between 9 and 15 s after the
    // start.
    EXPECT_EQ(trickle.ReadAll(15000, &closed), ExpectedResponse(kOk, kPage));
    EXPECT_TRUE(closed) << "trickle";
    const int64_t trickleEnded = MillisecondsSince(start);
    EXPECT_GE(trickleEnded, 9000);
    EXPECT_LT(trickleEnded, 15000);

    // The trickle's thread is stopped only after its answer came, and every sender is joined
    // before the queue is checked.
    stopTrickle = true;
    trickleSender.join();
    endlessSender.join();
    floodSender.join();
    // The browser's command comes first and the trickle's comes last, when its budget ran out. The
    // endless and flood requests queue nothing.
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"03 07 09", "02 01 01"}));
}

} // namespace

namespace {

// Connects from the local address `from` and returns everything read within 5 s.
std::string ExchangeFrom(uint16_t port, const char* from, const std::string& request)
{
    RawClient client(port, from);
    EXPECT_TRUE(client.IsConnected());
    client.Send(request);
    return client.ReadAll(5000);
}

TEST_F(WebRequestTest, RequestsFromOtherSitesOrForOtherHostsAreRefusedWithTheirCredentials)
{
    auto data = MakeData(true);
    // LoopbackOnly and AllowedHosts make the handler check where a request comes from and which
    // host it names.
    data->Source.LoopbackOnly = true;
    data->Source.AllowedHosts = {"station.example"};
    data->Logins = std::make_shared<TLoginGuard>();
    Start(data);
    const std::string right = BasicHeader("YWRtaW46dmV4dG8=");
    const std::string forbidden = ExpectedResponse("403 Forbidden", ErrorBody("<H1>403 Forbidden.</H1>"));
    // Each refused set names a site other than the panel's own, through Sec-Fetch-Site or Origin.
    // Header names match in any case.
    const std::string refused[] = {
        "Sec-Fetch-Site: cross-site\r\n",
        "Origin: http://evil.example\r\n",
        "sec-fetch-site: same-site\r\nOrigin: http://127.0.0.1:9\r\n",
    };
    for (const std::string& header : refused) {
        EXPECT_EQ(Server->Exchange(Get("/?cmd=2&id=1&speed=9", header + right)), forbidden) << header;
        EXPECT_EQ(Server->Exchange(Get("/control.js?cmd=2&id=1&speed=9", header + right)), forbidden) << header;
    }
    // Host names a host that is neither loopback nor in AllowedHosts, so even the right
    // credentials get 403.
    const std::string rebound = "GET /?cmd=2&id=1&speed=9 HTTP/1.1\r\nHost: evil.example:8080\r\n" + right + "\r\n";
    EXPECT_EQ(Server->Exchange(rebound), forbidden);
    // Nothing refused is queued. The guard lookup below uses the loopback address in network
    // order, hence htonl.
    EXPECT_TRUE(Drain(Queue()).empty());
    // Refusals are no failed logins: the right credentials still pass.
    EXPECT_EQ(data->Logins->SecondsLockedOut(htonl(INADDR_LOOPBACK), GetTickCount()), 0U);

    const std::string port = std::to_string(Server->Port);
    // Served: an Origin that matches Host together with same-origin, localhost with the port, the
    // allowed host in other letter case, and an HTTP/1.0 request with no Host at all.
    const std::string served[] = {
        "GET /?cmd=2&id=1&speed=1 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
            "\r\nSec-Fetch-Site: same-origin\r\n" + right + "\r\n",
        "GET /?cmd=2&id=1&speed=2 HTTP/1.1\r\nHost: localhost:" + port + "\r\nSec-Fetch-Site: none\r\n" + right + "\r\n",
        "GET /?cmd=2&id=1&speed=3 HTTP/1.1\r\nHost: Station.Example\r\n" + right + "\r\n",
        "GET /?cmd=2&id=1&speed=4 HTTP/1.0\r\n" + right + "\r\n",
    };
    for (const std::string& request : served)
        EXPECT_EQ(Server->Exchange(request), ExpectedResponse(kOk, kPage)) << request;
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"02 01 01", "02 01 02", "02 01 03", "02 01 04"}));
}

TEST_F(WebRequestTest, FiveWrongPasswordsLockTheirAddressOutAndSayItOnce)
{
    auto data = MakeData(true);
    data->Logins = std::make_shared<TLoginGuard>();
    data->Notices = std::make_shared<TNoticeQueue>(kNoticeQueueCapacity);
    Start(data);
    const std::string unauthorized = ExpectedResponse(kUnauthorized, ErrorBody("<H1>401 Unauthorized.</H1>"));
    // A browser's first request carries no credentials: no guess, however many.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Server->Exchange(Get("/")), unauthorized);
    const std::string wrong = BasicHeader("YWRtaW46dmV4dG9v"); // admin:vextoo
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ExchangeFrom(Server->Port, "127.0.0.1", Get("/?cmd=1&id=1&speed=1", wrong)), unauthorized) << i;

    const std::string right = BasicHeader("YWRtaW46dmV4dG8=");
    // While the address is locked, even the right credentials get 429, and nothing is queued from
    // them.
    const std::string locked = ExchangeFrom(Server->Port, "127.0.0.1", Get("/?cmd=1&id=1&speed=2", right));
    const std::string lockedBody = ErrorBody("<H1>429 Too Many Requests.</H1>");
    // The 429 answer adds Retry-After: 60 after Content-Length, which is the one header the other
    // answers lack.
    EXPECT_EQ(locked, "HTTP/1.1 429 Too Many Requests\r\nServer: " + kServerName +
                          "\r\nCache-Control: no-store, no-cache\r\nWWW-Authenticate: Basic realm=\"Tarvik Authenticate\"\r\n"
                          "Content-Type: text/html\r\nContent-Length: " +
                          std::to_string(lockedBody.size()) + "\r\nRetry-After: 60\r\nConnection: close\r\n\r\n" + lockedBody);
    // Further requests during the lock, here with wrong credentials, still get 429.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ExchangeFrom(Server->Port, "127.0.0.1", Get("/", wrong)).find("429"), std::string::npos);
    // Another address is not affected.
    EXPECT_EQ(ExchangeFrom(Server->Port, "127.0.0.2", Get("/?cmd=1&id=1&speed=3", right)), ExpectedResponse(kOk, kPage));
    EXPECT_EQ(Drain(Queue()), (std::vector<std::string>{"01 01 03"}));

    std::vector<std::string> notices;
    while (auto notice = data->Notices->PopFirst())
        notices.push_back(*notice);
    // Exactly one notice for the lock, although the address kept sending.
    EXPECT_EQ(notices, (std::vector<std::string>{"Too many failed logins from 127.0.0.1; its requests are refused for a minute."}));
}

} // namespace
