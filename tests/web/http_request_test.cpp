/*
 * Drives ReadHTTPRequest over a loopback connection and checks what it takes from a request: the
 * GET target, Basic credentials, and the Host, Origin and Sec-Fetch-Site headers. Each ReadCase
 * row runs twice, once sent whole and once split at every byte position, so the result must not
 * depend on how the bytes arrive. The remaining tests pin the limits on line length and line count
 * and the time budget, given in milliseconds as the third argument. They also cover how silence, a
 * peer close, an unfinished line or a lone LF end a request or make it fail.
 */
#include "web/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace {

using webtest::Clock;
using webtest::Connection;
using webtest::MillisecondsSince;

// Result is the expected return value; Url and the Host, Origin and Site fields are compared only
// when it is true, while the credential fields are compared in every case; the defaults describe a
// request with no credentials.
struct ReadCase {
    const char* Name;
    std::string Sent;
    bool Result;
    std::string Url;
    bool HasAuthorization = false;
    std::string User = "";
    std::string Password = "";
    // Where the request says it comes from, "-" for a header that is absent.
    std::string Host = "-";
    std::string Origin = "-";
    // An empty string is expected both when Sec-Fetch-Site is absent and when it is empty, since
    // no presence flag is checked for it.
    std::string Site = "";
};

// Folds a presence flag and a value into one string, so an absent header ("-") and an empty one
// ("", as in EmptyHost) stay distinct.
std::string Present(bool has, const std::string& value)
{
    return has ? value : "-";
}

class ReadHTTPRequestTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadHTTPRequestTest, Reads)
{
    const ReadCase& c = GetParam();
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    ASSERT_TRUE(connection.Client->Send(c.Sent));
    THTTPRequest request;
    // Every case ends by its blank line or fails at once; the budget only
    // guards against a hang.
    EXPECT_EQ(ReadHTTPRequest(*connection.Server, request, 3000), c.Result);
    if (c.Result) {
        EXPECT_EQ(request.Target.Url, c.Url);
    }
    // Credentials are checked even on a false result: CredentialsWithoutTarget expects them filled
    // although no target was read.
    EXPECT_EQ(request.HasAuthorization, c.HasAuthorization);
    EXPECT_EQ(request.AuthUser, c.User);
    EXPECT_EQ(request.AuthPassword, c.Password);
    if (c.Result) {
        EXPECT_EQ(Present(request.HasHost, request.Host), c.Host);
        EXPECT_EQ(Present(request.HasOrigin, request.Origin), c.Origin);
        EXPECT_EQ(request.SecFetchSite, c.Site);
    }
}

// The reader takes all of the first piece before the second is sent, so it
// meets the request in exactly these two pieces.
TEST_P(ReadHTTPRequestTest, ReadsTheSameWhereverTheRequestIsSplit)
{
    const ReadCase& c = GetParam();
    // Cuts run from 1 to size-1 so both pieces are non-empty; a 30-byte request gives 29 runs.
    for (size_t cut = 1; cut < c.Sent.size(); ++cut) {
        Connection connection;
        ASSERT_TRUE(connection.IsReady());
        THTTPRequest request;
        std::atomic<bool> done{false};
        bool result = false;
        // The reader runs on its own thread because it blocks until the request ends or the budget
        // runs out, while this thread must still send the second piece.
        std::thread reader([&] {
            result = ReadHTTPRequest(*connection.Server, request, 3000);
            done = true;
        });
        connection.Client->Send(c.Sent.substr(0, cut));
        const auto handOver = Clock::now() + std::chrono::seconds(5);
        // Stops waiting once the first piece has been taken from the socket, once the reader has
        // returned (a failing first piece), or after five seconds; if the reader already returned,
        // the second piece goes unread.
        while (!done && connection.Server->BytesAvailable() > 0 && Clock::now() < handOver)
            std::this_thread::yield();
        connection.Client->Send(c.Sent.substr(cut));
        reader.join();

        EXPECT_EQ(result, c.Result) << "split at " << cut;
        if (c.Result) {
            EXPECT_EQ(request.Target.Url, c.Url) << "split at " << cut;
        }
        EXPECT_EQ(request.HasAuthorization, c.HasAuthorization) << "split at " << cut;
        EXPECT_EQ(request.AuthUser, c.User) << "split at " << cut;
        EXPECT_EQ(request.AuthPassword, c.Password) << "split at " << cut;
        if (c.Result) {
            EXPECT_EQ(Present(request.HasHost, request.Host), c.Host) << "split at " << cut;
            EXPECT_EQ(Present(request.HasOrigin, request.Origin), c.Origin) << "split at " << cut;
            EXPECT_EQ(request.SecFetchSite, c.Site) << "split at " << cut;
        }
    }
}

// Taken together, the rows show these rules. GET matches in any case; HEAD and POST fail. A GET
// line may follow headers, and the last one wins. The version is optional, but the target must be
// non-empty, and a CR inside a line is kept. Host and Origin keep their first occurrence, with
// names in any case, blanks trimmed and no prefix matches. The last Authorization that yields a
// user and password wins. A second blank, another scheme, an empty value or no colon set nothing,
// and the password keeps any later colons.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHTTPRequestTest,
    testing::Values(
        ReadCase{"Plain", "GET /?cmd=1 HTTP/1.1\r\nHost: x\r\n\r\n", true, "/?cmd=1", false, "", "", "x"},
        ReadCase{"WhereFrom",
                 "GET / HTTP/1.1\r\nhost:127.0.0.1:8080 \r\nORIGIN: \thttp://a.example\r\nSec-Fetch-Site: cross-site\r\n"
                 "Host: b.example\r\nOrigin: null\r\nX-Host: c\r\nHostile: d\r\n\r\n",
                 true, "/", false, "", "", "127.0.0.1:8080", "http://a.example", "cross-site"},
        ReadCase{"EmptyHost", "GET / HTTP/1.1\r\nHost:\r\n\r\n", true, "/", false, "", "", ""},
        ReadCase{"LowerCaseGet", "get /?cmd=1 HTTP/1.1\r\n\r\n", true, "/?cmd=1"},
        ReadCase{"MixedCaseGet", "gEt / HTTP/1.0\r\n\r\n", true, "/"},
        ReadCase{"NoVersion", "GET /x\r\n\r\n", true, "/x"},
        ReadCase{"EmptyTarget", "GET  HTTP/1.1\r\n\r\n", false, ""},
        ReadCase{"NothingAfterGet", "GET \r\n\r\n", false, ""},
        ReadCase{"GetWithoutBlank", "GET\r\n\r\n", false, ""},
        ReadCase{"Head", "HEAD / HTTP/1.1\r\n\r\n", false, ""},
        ReadCase{"Post", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", false, ""},
        ReadCase{"NoLinesAtAll", "\r\n", false, ""},
        ReadCase{"GetNotFirst", "Host: x\r\nGET /late HTTP/1.1\r\n\r\n", true, "/late", false, "", "", "x"},
        ReadCase{"LaterGetWins", "GET /a HTTP/1.1\r\nGET /b HTTP/1.1\r\n\r\n", true, "/b"},
        ReadCase{"CarriageReturnInsideLine", "GET /a\rb HTTP/1.1\r\n\r\n", true, "/a\rb"},
        ReadCase{"Credentials", "GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46dmV4dG8=\r\n\r\n", true, "/", true,
                 "admin", "vexto"},
        ReadCase{"HeaderNameInLowerCase", "GET / HTTP/1.1\r\nauthorization: basic YWRtaW46dmV4dG8=\r\n\r\n", true,
                 "/", true, "admin", "vexto"},
        ReadCase{"PasswordWithColons", "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYTpzcw==\r\n\r\n", true, "/",
                 true, "user", "pa:ss"},
        ReadCase{"LoneColon", "GET / HTTP/1.1\r\nAuthorization: Basic Og==\r\n\r\n", true, "/", true, "", ""},
        ReadCase{"NoColon", "GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW4=\r\n\r\n", true, "/", false},
        ReadCase{"EmptyValue", "GET / HTTP/1.1\r\nAuthorization: Basic \r\n\r\n", true, "/", false},
        ReadCase{"OtherScheme", "GET / HTTP/1.1\r\nAuthorization: Digest YWRtaW46dmV4dG8=\r\n\r\n", true, "/", false},
        ReadCase{"TwoBlanksAfterColon", "GET / HTTP/1.1\r\nAuthorization:  Basic YWRtaW46dmV4dG8=\r\n\r\n", true,
                 "/", false},
        ReadCase{"LaterCredentialsWin",
                 "GET / HTTP/1.1\r\nAuthorization: Basic YTpi\r\nAuthorization: Basic YWRtaW46dmV4dG8=\r\n\r\n", true,
                 "/", true, "admin", "vexto"},
        ReadCase{"UndecodableLaterHeaderKeepsEarlier",
                 "GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46dmV4dG8=\r\nAuthorization: Basic YWI\r\n"
                 "Authorization: Basic YWRtaW4=\r\n\r\n",
                 true, "/", true, "admin", "vexto"},
        ReadCase{"CredentialsWithoutTarget", "Authorization: Basic YTpi\r\n\r\n", false, "", true, "a", "b"}),
    [](const testing::TestParamInfo<ReadCase>& testCase) { return std::string(testCase.param.Name); });

TEST(ReadHTTPRequestLimitsTest, AcceptsALineOfTheLimitAndDropsOneByteMore)
{
    const std::string header = "X-Filler: ";
    for (size_t length : {kMaxRequestLineLength, kMaxRequestLineLength + 1}) {
        Connection connection;
        ASSERT_TRUE(connection.IsReady());
        // Pads the header so the line is exactly length bytes, not counting its CRLF; the limit
        // itself is accepted and one byte more fails.
        const std::string line = header + std::string(length - header.size(), 'a');
        connection.Client->Send("GET / HTTP/1.1\r\n" + line + "\r\n\r\n");
        THTTPRequest request;
        const bool read = ReadHTTPRequest(*connection.Server, request, 3000);
        EXPECT_EQ(read, length == kMaxRequestLineLength) << length;
        // A dropped request closes the connection at once.
        EXPECT_EQ(connection.Server->IsOpen(), read) << length;
    }
}

TEST(ReadHTTPRequestLimitsTest, AcceptsTheLineCountLimitAndDropsOneLineMore)
{
    for (int lines : {kMaxRequestLines, kMaxRequestLines + 1}) {
        Connection connection;
        ASSERT_TRUE(connection.IsReady());
        std::string sent = "GET /?cmd=1 HTTP/1.1\r\n";
        for (int i = 1; i < lines; ++i)
            sent += "X-Header: " + std::to_string(i) + "\r\n";
        connection.Client->Send(sent + "\r\n");
        THTTPRequest request;
        EXPECT_EQ(ReadHTTPRequest(*connection.Server, request, 3000), lines == kMaxRequestLines) << lines;
    }
}

TEST(ReadHTTPRequestLimitsTest, AnEndlessLineIsDroppedWithoutWaitingForTheBudget)
{
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    // Sent from a thread because 64 KiB with no line end can fill the socket buffers and block;
    // the reader must give up on the length limit well before its 3000 ms budget.
    std::thread flood([&] { connection.Client->Send("GET /" + std::string(64 * 1024, 'a')); });
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_FALSE(ReadHTTPRequest(*connection.Server, request, 3000));
    EXPECT_LT(MillisecondsSince(start), 2500);
    flood.join(); // the server side has closed, so the send cannot block for long

}

TEST(ReadHTTPRequestTimingTest, ARequestLineThenSilenceEndsWithTheBudget)
{
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    // No blank line is sent, so the reader waits out the whole 300 ms budget and then returns true
    // because a target was read; 250 ms allows for timer slack.
    connection.Client->Send("GET /?cmd=2 HTTP/1.1\r\nHost: x\r\n");
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_TRUE(ReadHTTPRequest(*connection.Server, request, 300));
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 250);
    EXPECT_LT(elapsed, 10000) << "it ends with the budget, not later";
    EXPECT_EQ(request.Target.Url, "/?cmd=2");
}

TEST(ReadHTTPRequestTimingTest, SilenceWithoutATargetIsFalse)
{
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    THTTPRequest request;
    // Nothing is sent at all, so the 200 ms budget ends with no target and the result is false.
    EXPECT_FALSE(ReadHTTPRequest(*connection.Server, request, 200));
}

TEST(ReadHTTPRequestTimingTest, TricklingBytesCannotOutlastTheBudget)
{
    // One byte every 100 ms against a budget of 400 ms: every single wait is
    // short, but the request as a whole is not. The unfinished header line
    // then reads as ended, so the request line already read is answered.
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    connection.Client->Send("GET / HTTP/1.1\r\n");
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // Forty bytes at 100 ms apart would last about four seconds; stop ends the loop once the
        // reader has returned, and a failed send ends it too.
        for (int i = 0; i < 40 && !stop; ++i) {
            if (!connection.Client->Send("a"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_TRUE(ReadHTTPRequest(*connection.Server, request, 400));
    // Staying under 2000 ms shows the 400 ms budget covers the whole request, not each single
    // wait.
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(request.Target.Url, "/");
    stop = true;
    trickle.join();
}

TEST(ReadHTTPRequestTimingTest, ALineUnfinishedWhenTheBudgetRunsOutReadsAsEnded)
{
    // A target has been read and the next line is still unfinished when the
    // budget runs out: that line reads as ended, as silence does, and the
    // request is handled.
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    connection.Client->Send("GET /?cmd=1 HTTP/1.1\r\nAuthorization: Basic YTpi\r\nX-Slow: y");
    THTTPRequest request;
    EXPECT_TRUE(ReadHTTPRequest(*connection.Server, request, 300));
    EXPECT_EQ(request.Target.Url, "/?cmd=1");
    EXPECT_TRUE(request.HasAuthorization);
    EXPECT_EQ(request.AuthUser, "a");
    // The reader returns true here yet leaves the connection open, unlike a dropped request.
    EXPECT_TRUE(connection.Server->IsOpen()) << "the answer can still go out";
}

TEST(ReadHTTPRequestTimingTest, AnUnfinishedRequestLineIsNoTarget)
{
    // The bytes of an unfinished line are dropped, a request line's too.
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    // The GET line has no CRLF, so when the budget ends it is dropped with the rest of the
    // unfinished line, leaving no target.
    connection.Client->Send("Host: x\r\nGET /?cmd=1 HTTP/1.1");
    THTTPRequest request;
    EXPECT_FALSE(ReadHTTPRequest(*connection.Server, request, 300));
    EXPECT_EQ(request.Target.Url, "");
}

TEST(ReadHTTPRequestTest, APeerCloseEndsTheRequest)
{
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    connection.Client->Send("GET /?cmd=5 HTTP/1.1\r\nHost: partial");
    // Closing the sending side gives the reader end of stream at once, so it returns well before
    // the 3000 ms budget, keeps the target already read, and leaves the server side closed.
    connection.Client->ShutdownSending();
    THTTPRequest request;
    const auto start = Clock::now();
    EXPECT_TRUE(ReadHTTPRequest(*connection.Server, request, 3000));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(request.Target.Url, "/?cmd=5");
    EXPECT_FALSE(connection.Server->IsOpen());
}

TEST(ReadHTTPRequestTest, ReadsARequestArrivingByteByByte)
{
    const std::string sent = "GET /a/b?x=1 HTTP/1.1\r\nAuthorization: Basic YTpi\r\n\r\n";
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    // One byte per millisecond forces many small reads; the 5000 ms budget leaves ample room for
    // the roughly 50 ms the bytes take.
    std::thread writer([&] {
        for (char c : sent) {
            connection.Client->Send(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    THTTPRequest request;
    EXPECT_TRUE(ReadHTTPRequest(*connection.Server, request, 5000));
    writer.join();
    EXPECT_EQ(request.Target.Url, "/a/b?x=1");
    // Document holds the last path segment without the query: "/a/b?x=1" gives "b".
    EXPECT_EQ(request.Target.Document, "b");
    EXPECT_TRUE(request.HasAuthorization);
    EXPECT_EQ(request.AuthUser, "a");
    EXPECT_EQ(request.AuthPassword, "b");
}

TEST(ReadHTTPRequestTest, ALoneLineFeedEndsNoLine)
{
    Connection connection;
    ASSERT_TRUE(connection.IsReady());
    // A lone LF does not end a line, so no line is ever complete; when the 200 ms budget ends, the
    // unfinished bytes are dropped and there is no target.
    connection.Client->Send("GET / HTTP/1.1\n\n");
    THTTPRequest request;
    EXPECT_FALSE(ReadHTTPRequest(*connection.Server, request, 200));
}

} // namespace
