#pragma once

// Real loopback sockets for the web panel tests: a plain POSIX client, an
// accepted TIPSocket to read requests from, and a running web server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/elapsed.h"
#include "support/raw_client.h"
#include "transport/server_thread.h"
#include "transport/tipsocket.h"
#include "web/client_data.h"
#include "web/request_handler.h"

namespace webtest {

using Clock = std::chrono::steady_clock;
using ::MillisecondsSince;

using RawClient = TRawClient;

// A listening TIPSocket on 127.0.0.1 with a port the system chose.
inline std::unique_ptr<TIPSocket> ListenOnLoopback(uint16_t& port)
{
    auto listener = std::make_unique<TIPSocket>();
    TIPEndpoint endpoint;
    if (!endpoint.Parse("127.0.0.1") || !listener->CreateSocket() || !listener->Bind(endpoint) ||
        !listener->Listen(TIPSocket::MaxListenBacklog()) || !listener->LocalEndpoint(endpoint))
        return nullptr;
    port = endpoint.Port;
    return listener;
}

// One accepted connection, the server side as a TIPSocket and the client side raw.
struct Connection {
    std::unique_ptr<TIPSocket> Listener;
    std::unique_ptr<RawClient> Client;
    std::unique_ptr<TIPSocket> Server;

    Connection()
    {
        uint16_t port = 0;
        Listener = ListenOnLoopback(port);
        if (!Listener)
            return;
        Client = std::make_unique<RawClient>(port);
        if (Client->IsConnected() && Listener->WaitReadable(5000))
            Server = Listener->Accept();
    }
    [[nodiscard]] bool IsReady() const { return Server != nullptr; }
};

// HandleWebRequest served on loopback by a real accept thread.
class WebServer {
public:
    explicit WebServer(std::shared_ptr<TClientData> data) : Data(std::move(data))
    {
        Listener = ListenOnLoopback(Port);
        if (Listener)
            Server = std::make_unique<TServerThread>(*Listener, HandleWebRequest, true, Data);
    }
    ~WebServer()
    {
        Server.reset(); // the accept thread stops before its socket closes
        Listener.reset();
    }
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    [[nodiscard]] bool IsRunning() const { return Server != nullptr; }
    [[nodiscard]] int ConnectionCount() const { return Server->ConnectionCount(); }

    // Sends `request` and returns what came back before the server closed.
    std::string Exchange(std::string_view request, int timeoutMs = 5000) const
    {
        RawClient client(Port);
        EXPECT_TRUE(client.IsConnected());
        client.Send(request);
        return client.ReadAll(timeoutMs);
    }

    std::shared_ptr<TClientData> Data;
    uint16_t Port = 0;

private:
    std::unique_ptr<TIPSocket> Listener;
    std::unique_ptr<TServerThread> Server;
};

} // namespace webtest
