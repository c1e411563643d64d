/*
 * Runs the web panel over TLS from end to end. Each fixture test makes a fresh certificate and key
 * in a temporary folder, loads them into a TTLSServerContext and hands that context to
 * TClientData, then starts a WebServer on a loopback port. Curl, run through RunCommand, acts as
 * the client. Each test checks both what came back and what the handler left in the shared command
 * queue. The last test loads broken certificate and key pairs directly and checks how each error
 * message begins.
 */
#include "transport/tls_server.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loopback.h"
#include "support/temp_folder.h"
#include "support/test_certificate.h"
#include "support/wait_until.h"
#include "web/client_data.h"
#include "web/request_handler.h"

// The web panel over TLS: certificates the test makes with openssl, real
// curl as the browser, real loopback sockets.

namespace {

using webtest::RawClient;
using webtest::WebServer;

// Runs a shell command; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    // popen runs the command through the shell, so the callers' quoting matters. Only standard
    // output is read, which is why the callers append 2>&1.
    FILE* pipe = ::popen(command.c_str(), "r");
    // A failed popen gives empty output and a status of -1. The tests only compare the status with
    // 0, so they read this as a failure.
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    std::array<char, 4096> chunk{};
    size_t got = 0;
    // fread returns 0 at end of file and on error, and either one ends the loop. Each chunk is
    // appended by its real length, so any zero bytes in the output are kept.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), got);
    // pclose returns the wait status, not the exit code itself. It is 0 only when the command
    // exited with 0, and that is all the tests rely on.
    status = ::pclose(pipe);
    return output;
}

bool MakeCertificate(const TTempFolder& folder, const std::string& name)
{
    // Writes name.pem and name.key side by side, which is the pair that SetUp and the certificate
    // cases load under those names.
    return MakeTestCertificate(folder.Path(name + ".pem"), folder.Path(name + ".key"));
}

class HTTPSTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test starts a server
        // without a usable context.
        ASSERT_TRUE(MakeCertificate(Folder, "panel")) << "openssl could not make a certificate";
        std::string error;
        Context = TTLSServerContext::Load(Folder.Path("panel.pem"), Folder.Path("panel.key"), error);
        ASSERT_TRUE(Context) << error;
        Data = std::make_shared<TClientData>();
        Data->Commands = std::make_shared<TCommandQueue>();
        Data->ServerName = "Tarvik 5.6 (Server)     MORWEN 2011";
        Data->Page = "<html>page</html>\r\n";
        // With TLS set, the tests below expect the port to speak only TLS: a plain request gets no
        // HTTP answer at all.
        Data->TLS = Context;
    }

    // curl trusting the test's certificate; the body, and the status in `status`.
    std::string Curl(const WebServer& server, const std::string& target, int& status, const std::string& options = "")
    {
        // The target is single-quoted so the shell does not treat the & in the query as a
        // background operator. --cacert makes curl trust the certificate made in SetUp, and
        // --max-time keeps a stuck exchange from holding the test for more than 20 seconds.
        return RunCommand("curl -sS --max-time 20 " + options + " --cacert " + Folder.Path("panel.pem") +
                       " 'https://127.0.0.1:" + std::to_string(server.Port) + target + "' 2>&1",
                   status);
    }

    TTempFolder Folder;
    std::shared_ptr<TTLSServerContext> Context;
    std::shared_ptr<TClientData> Data;
};

TEST_F(HTTPSTest, CurlGetsThePageAndItsCommandIsQueued)
{
    WebServer server(Data);
    ASSERT_TRUE(server.IsRunning());
    int status = 0;
    // curl prints only the body, so its output must equal the page exactly. The 32 in speed should
    // land as Parameter 32.
    EXPECT_EQ(Curl(server, "/?cmd=3&id=2&speed=32", status), Data->Page);
    EXPECT_EQ(status, 0);
    const auto item = Data->Commands->PopFirst();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Code, 3);
    EXPECT_EQ(item->DeviceID, 2);
    EXPECT_EQ(item->Parameter, 32);

    // TLS 1.2 is still taken; the script answer goes through TLS alike.
    EXPECT_EQ(Curl(server, "/control.js?cmd=4&id=1&speed=10", status, "--tlsv1.2 --tls-max 1.2"),
              "var pcCmd = 4;\r\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Data->Commands->PopFirst());
}

TEST_F(HTTPSTest, OlderTLSAndUntrustedClientsGetNothing)
{
    WebServer server(Data);
    ASSERT_TRUE(server.IsRunning());
    int status = 0;
    // TLS 1.1 at most: the server takes no version older than 1.2.
    (void)Curl(server, "/?cmd=3&id=2&speed=32", status, "--tlsv1.0 --tls-max 1.1 --ciphers DEFAULT@SECLEVEL=0");
    // SECLEVEL=0 lets curl's own OpenSSL offer the old versions at all, so the nonzero status
    // comes from the handshake with the server.
    EXPECT_NE(status, 0);
    // A client that does not trust the certificate stops before it asks.
    (void)RunCommand("curl -sS --max-time 20 'https://127.0.0.1:" + std::to_string(server.Port) + "/?cmd=3&id=2' 2>&1", status);
    // The certificate is self-made and this call has no --cacert, so curl rejects it and never
    // sends the request. The empty queue below confirms that.
    EXPECT_NE(status, 0);
    EXPECT_FALSE(Data->Commands->PopFirst());
}

TEST_F(HTTPSTest, APlainHTTPClientOnTheTLSPortGetsNoAnswerAndQueuesNothing)
{
    WebServer server(Data);
    ASSERT_TRUE(server.IsRunning());
    // Exchange sends plain text over TCP. The TLS side sees that as a broken handshake, so no HTTP
    // status line should come back.
    const std::string answer = server.Exchange("GET /?cmd=3&id=2&speed=32 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answer.find("HTTP/"), std::string::npos) << answer;
    EXPECT_FALSE(Data->Commands->PopFirst());
    // The connection's place must also be given back, not merely left unanswered.
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 0; }, std::chrono::seconds(10)));
}

TEST_F(HTTPSTest, AClientThatStallsInTheHandshakeLosesItsPlaceWhenTheRequestTimeIsUp)
{
    // A budget of 300 ms lets the server drop the stalled handshake long before the 30 s wait
    // below runs out.
    Data->RequestBudgetMs = 300;
    WebServer server(Data);
    ASSERT_TRUE(server.IsRunning());
    RawClient silent(server.Port);
    ASSERT_TRUE(silent.IsConnected());
    // The first bytes of a ClientHello, and then nothing.
    silent.Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
    // Waiting for the count to reach 1 first proves the connection was accepted before its release
    // is checked.
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 1; }, std::chrono::seconds(10)));
    // The client still holds its end open; the server gives the place back.
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 0; }, std::chrono::seconds(30)));
    EXPECT_FALSE(Data->Commands->PopFirst());
}

TEST(HTTPSCertificate, ACertificateThatCannotBeUsedSaysWhy)
{
    TTempFolder folder;
    ASSERT_TRUE(MakeCertificate(folder, "one"));
    ASSERT_TRUE(MakeCertificate(folder, "two"));
    folder.Write("text.pem", "not a certificate\n");
    struct Case {
        const char* Name;
        std::string Certificate;
        std::string Key;
        std::string Expected;
    };
    // Each case names the file that could not be used. The two missing-file cases end with the
    // system's error text for a file that does not exist.
    const Case cases[] = {
        {"missing certificate", folder.Path("none.pem"), folder.Path("one.key"),
         "cannot read the certificate file " + folder.Path("none.pem") + ": No such file or directory"},
        {"missing key", folder.Path("one.pem"), folder.Path("none.key"),
         "cannot read the key file " + folder.Path("none.key") + ": No such file or directory"},
        {"no certificate set", "", folder.Path("one.key"), "no certificate file is set"},
        {"not a certificate", folder.Path("text.pem"), folder.Path("one.key"),
         "no certificate in " + folder.Path("text.pem") + " ("},
        {"not a key", folder.Path("one.pem"), folder.Path("text.pem"), "no private key in " + folder.Path("text.pem") + " ("},
        {"the key of another certificate", folder.Path("one.pem"), folder.Path("two.key"),
         "the key in " + folder.Path("two.key") + " does not belong to the certificate in " + folder.Path("one.pem")},
    };
    for (const Case& c : cases) {
        std::string error;
        // Load gives back an empty pointer on failure, which EXPECT_FALSE checks.
        EXPECT_FALSE(TTLSServerContext::Load(c.Certificate, c.Key, error)) << c.Name;
        // Only the start of the message is compared. The two parse cases are followed by library
        // error text after the open parenthesis, so their expected text stops there.
        EXPECT_EQ(error.substr(0, c.Expected.size()), c.Expected) << c.Name << ": " << error;
    }
}

} // namespace
