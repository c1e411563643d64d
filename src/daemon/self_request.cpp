/*
 * Connects to the daemon's own web panel. For a plain panel, it asks for /control.js and checks
 * that the first nine bytes back read "HTTP/1.1 ". A TLS panel counts as answering once the
 * connection succeeds.
 */
#include "daemon/self_request.h"

#include <string_view>

#include <arpa/inet.h>

bool WebPanelAnswersAt(const TIPEndpoint& endpoint, bool secure, uint32_t timeoutMs)
{
    TIPEndpoint target = endpoint;
    // A panel bound to address 0 is asked on loopback.
    if (target.IPAddress == 0)
        target.IPAddress = htonl(INADDR_LOOPBACK);
    TIPSocket socket;
    if (!socket.CreateSocket() || !socket.Connect(target, timeoutMs))
        return false;
    if (secure)
        return true;
    const std::string request = "GET /control.js HTTP/1.1\r\nHost: " + target.EndpointText() + "\r\n\r\n";
    if (socket.Send(request.data(), request.size(), timeoutMs) != request.size())
        return false;
    constexpr std::string_view kStatusStart = "HTTP/1.1 ";
    char answer[kStatusStart.size()] = {};
    size_t got = 0;
    while (got < sizeof answer) {
        const size_t count = socket.Receive(answer + got, sizeof answer - got, timeoutMs);
        if (count == 0)
            return false;
        got += count;
    }
    return std::string_view(answer, sizeof answer) == kStatusStart;
}
