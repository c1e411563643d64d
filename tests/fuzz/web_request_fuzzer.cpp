// One HTTP request from any bytes, through real loopback sockets: first read
// by ReadHTTPRequest alone, then served by HandleWebRequest on a connection
// thread as the server runs it. The sending side writes the bytes and shuts
// down, so the reader ends as soon as they are used up; a reader that waits
// for its budget anyway, a malformed response or more than one queued
// command per request is a finding.
//
// An input of odd length is served with authentication on (user "admin",
// password "vexto"), an even one without.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "fuzz/fuzz_check.h"
#include "protocol/frame_builder.h"
#include "transport/connection_limiter.h"
#include "transport/server_thread.h"
#include "transport/tipsocket.h"
#include "web/base64.h"
#include "web/client_data.h"
#include "web/control_page.h"
#include "web/http_request.h"
#include "web/request_handler.h"

namespace {

using Clock = std::chrono::steady_clock;

// Well under the request's 10 s budget: a peer that has closed must end the
// request at once, so even a loaded machine stays far below this.
constexpr auto kPromptEnd = std::chrono::seconds(8);
constexpr std::string_view kServerName = "Tarvik 5.6 (Server)     MORWEN 2011";
constexpr std::string_view kPage = "<html>TARVIK page</html>\r\n";

// A raw client descriptor, closed with its owner. The close resets the
// connection: thousands of runs a second would otherwise leave so many
// connections in TIME_WAIT that loopback runs out of ports within a minute.
class TClientEnd {
public:
    explicit TClientEnd(int fd) : Fd(fd) {}
    ~TClientEnd()
    {
        if (Fd < 0)
            return;
        const linger reset{1, 0};
        setsockopt(Fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(Fd);
    }
    TClientEnd(const TClientEnd&) = delete;
    TClientEnd& operator=(const TClientEnd&) = delete;
    [[nodiscard]] int Descriptor() const { return Fd; }

private:
    int Fd;
};

// Connects the non-blocking `fd` and returns 0 or the errno of the failure.
// A connect can take a second or more when its port was in use a moment ago
// (the SYN is sent again), and libFuzzer's timer signal would interrupt a
// blocking one.
int ConnectWithin(int fd, const sockaddr_in& address, std::chrono::milliseconds limit)
{
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return errno;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd ready{fd, POLLOUT, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR)
            return errno;
        if (polled > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : errno;
        }
    }
}

// A listening socket on 127.0.0.1 that hands out connected pairs.
class TLoopback {
public:
    TLoopback()
    {
        TIPEndpoint endpoint;
        FUZZ_CHECK(endpoint.Parse("127.0.0.1") && Listener.CreateSocket() && Listener.Bind(endpoint) &&
                       Listener.Listen(16) && Listener.LocalEndpoint(endpoint),
                   "a loopback listener");
        Port = endpoint.Port;
    }

    // The client end (raw, non-blocking) and the server end as the server accepts it.
    std::pair<std::unique_ptr<TClientEnd>, std::unique_ptr<TIPSocket>> Connect()
    {
        auto client = std::make_unique<TClientEnd>(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(client->Descriptor() >= 0, "a client socket");
        const int error = ConnectWithin(client->Descriptor(), address, kPromptEnd);
        if (error != 0)
            std::fprintf(stderr, "loopback connection: %s\n", std::strerror(error));
        FUZZ_CHECK(error == 0, "a loopback connection");
        FUZZ_CHECK(Listener.WaitReadable(5000), "the connection arrives");
        std::unique_ptr<TIPSocket> server = Listener.Accept();
        FUZZ_CHECK(server != nullptr, "the connection is accepted");
        return {std::move(client), std::move(server)};
    }

private:
    TIPSocket Listener;
    uint16_t Port = 0;
};

// Writes `bytes` to the client end and then shuts its sending side, while
// reading whatever comes back until the server closes. The server may stop
// reading early (a line too long) and reset the connection; the rest of the
// bytes are then dropped.
std::string Exchange(int fd, std::string_view bytes)
{
    const Clock::time_point deadline = Clock::now() + kPromptEnd;
    std::string received;
    bool sending = true;
    if (bytes.empty()) {
        shutdown(fd, SHUT_WR);
        sending = false;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        FUZZ_CHECK(left > 0, "the request ends at once when the peer has closed");
        pollfd ready{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            continue;
        if (sending && (ready.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0)
                bytes.remove_prefix(static_cast<size_t>(sent));
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                bytes = {};
            if (bytes.empty()) {
                shutdown(fd, SHUT_WR);
                sending = false;
            }
        }
        if ((ready.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            char buffer[16384];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                received.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                return received;
        }
    }
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Whether some line of the input (ended by CR LF) starts with `prefix`.
bool HasLineStarting(std::string_view input, std::string_view prefix)
{
    size_t start = 0;
    while (start < input.size()) {
        if (StartsWithIgnoringCase(input.substr(start), prefix))
            return true;
        const size_t end = input.find("\r\n", start);
        if (end == std::string_view::npos)
            return false;
        start = end + 2;
    }
    return false;
}

// Sends what the socket buffers take at once and returns the rest.
std::string_view SendWhatFits(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return bytes;
}

// ReadHTTPRequest alone, on the fuzzing thread. An input the socket buffers
// take whole is sent and shut before the reader starts; a thread sends the
// rest of a longer one.
void ReadOnly(TLoopback& loopback, std::string_view input)
{
    auto [client, server] = loopback.Connect();
    const int fd = client->Descriptor();
    const std::string_view rest = SendWhatFits(fd, input);
    std::thread writer;
    if (rest.empty())
        shutdown(fd, SHUT_WR);
    else
        writer = std::thread([fd, rest] { (void)Exchange(fd, rest); });
    THTTPRequest request;
    const Clock::time_point start = Clock::now();
    const bool read = ReadHTTPRequest(*server, request, kRequestBudgetMs);
    server.reset(); // a writer still sending sees the close
    if (writer.joinable())
        writer.join();
    FUZZ_CHECK(Clock::now() - start < kPromptEnd, "the request ends at once when the peer has closed");

    if (read) {
        FUZZ_CHECK(!request.Target.Url.empty(), "a request read has a target");
        FUZZ_CHECK(request.Target.Url.find(' ') == std::string::npos, "the target ends at the first blank");
        FUZZ_CHECK(HasLineStarting(input, "GET "), "a target comes from a \"GET \" line");
    }
    if (request.HasAuthorization) {
        FUZZ_CHECK(HasLineStarting(input, "Authorization: Basic "), "credentials come from their header");
    } else {
        FUZZ_CHECK(request.AuthUser.empty() && request.AuthPassword.empty(), "no credentials without the header");
    }
}

std::string ExpectedHead(std::string_view status, size_t bodyLength)
{
    return "HTTP/1.1 " + std::string(status) + "\r\nServer: " + std::string(kServerName) +
           "\r\nCache-Control: no-store, no-cache\r\nWWW-Authenticate: Basic realm=\"Tarvik Authenticate\"\r\n"
           "Content-Type: text/html\r\nContent-Length: " +
           std::to_string(bodyLength) + "\r\nConnection: close\r\n\r\n";
}

// Which of the four answers `response` is: 200, 401, 403 or 404.
int CheckResponse(const std::string& response)
{
    const size_t headEnd = response.find("\r\n\r\n");
    FUZZ_CHECK(headEnd != std::string::npos, "a response has a whole header block");
    const std::string body = response.substr(headEnd + 4);
    for (const auto& [code, status] : {std::pair{200, "200 OK"}, std::pair{401, "401 Authorization Required"},
                                       std::pair{403, "403 Forbidden"}, std::pair{404, "404 Not found"}}) {
        if (response.starts_with(std::string("HTTP/1.1 ") + status + "\r\n")) {
            FUZZ_CHECK(response.substr(0, headEnd + 4) == ExpectedHead(status, body.size()),
                       "the header lines, with the body's length");
            if (code == 200)
                FUZZ_CHECK(body == kPage || (body.starts_with("var pcCmd = ") && body.ends_with(";\r\n")),
                           "200 brings the page or the script");
            else
                FUZZ_CHECK(body.find(code == 401   ? "<H1>401 Unauthorized.</H1>"
                                     : code == 403 ? "<H1>403 Forbidden.</H1>"
                                                   : "<H1>Document not exists</H1>") != std::string::npos,
                           "an error page names its error");
            return code;
        }
    }
    FUZZ_CHECK(false, "the status line is one of the four");
    return 0;
}

// HandleWebRequest on its own connection thread, as the server starts it.
void Serve(TLoopback& loopback, std::string_view input, const std::shared_ptr<TClientData>& data,
           const std::shared_ptr<TConnectionLimiter>& limiter)
{
    auto [client, server] = loopback.Connect();
    const std::string_view rest = SendWhatFits(client->Descriptor(), input);
    // One pool for the whole run, as one server has.
    static const auto threads = std::make_shared<TThreadPool>(TServerThread::kMaxConnections, std::chrono::seconds(5));
    TConnectionSlot slot(limiter, server->PeerAddress());
    FUZZ_CHECK(slot.Held(), "a place for the connection");
    FUZZ_CHECK(TClientThread::Launch(std::move(server), HandleWebRequest, data, std::move(slot), *threads),
               "a connection thread");
    const std::string response = Exchange(client->Descriptor(), rest);
    // The thread ends right after closing; wait, so threads never pile up.
    const Clock::time_point deadline = Clock::now() + kPromptEnd;
    while (limiter->Count() != 0) {
        FUZZ_CHECK(Clock::now() < deadline, "the connection thread ends");
        std::this_thread::yield();
    }

    int status = 0;
    if (!response.empty()) {
        FUZZ_CHECK(HasLineStarting(input, "GET "), "only a \"GET \" request is answered");
        status = CheckResponse(response);
        if (status == 200 && data->Authenticate)
            FUZZ_CHECK(HasLineStarting(input, "Authorization: Basic "), "authentication needs credentials");
        if (status == 403)
            FUZZ_CHECK(HasLineStarting(input, "Host:") || HasLineStarting(input, "Origin:") ||
                           HasLineStarting(input, "Sec-Fetch-Site:"),
                       "only where a request says it comes from refuses it");
    }
    size_t queued = 0;
    while (const std::unique_ptr<TPelcoCommandItem> item = data->Commands->PopFirst()) {
        ++queued;
        FUZZ_CHECK(item->Code <= kLastCommandCode, "only standard commands are queued");
    }
    FUZZ_CHECK(queued <= 1, "at most one command per request");
    // A client that closes before its blank line still has its command
    // made, but the closed connection takes no answer.
    if (queued == 1)
        FUZZ_CHECK(status == 200 || status == 0, "no command for a refused request");
}

std::shared_ptr<TClientData> MakeData(bool authenticate)
{
    auto data = std::make_shared<TClientData>();
    data->Commands = std::make_shared<TCommandQueue>();
    data->ServerName = kServerName;
    data->Authenticate = authenticate;
    data->AuthUser = "admin";
    data->AuthPassword = "vexto";
    data->Page = kPage;
    // As a server bound to 127.0.0.1 judges where requests come from.
    data->Source.LoopbackOnly = true;
    data->Source.AllowedHosts = {"station.example"};
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static TLoopback loopback;
    static const std::shared_ptr<TClientData> unguarded = MakeData(false);
    static const std::shared_ptr<TClientData> guarded = MakeData(true);
    static const auto limiter = std::make_shared<TConnectionLimiter>(TServerThread::kMaxConnections,
                                                                     TServerThread::kMaxConnectionsPerAddress);
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    ReadOnly(loopback, input);
    Serve(loopback, input, size % 2 == 1 ? guarded : unguarded, limiter);
    return 0;
}
