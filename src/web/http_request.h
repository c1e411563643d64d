#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "web/url.h"

class TIPSocket;
class TStreamConnection;

struct THTTPRequest {
    TURL Target;
    bool HasAuthorization = false;
    std::string AuthUser;
    std::string AuthPassword;
    // What the browser says of where the request comes from and whom it is
    // for; each empty when the header is absent, its value trimmed.
    bool HasHost = false;
    std::string Host;
    bool HasOrigin = false;
    std::string Origin;
    std::string SecFetchSite;
    // The client's IPv4 address (network byte order); 0 when unknown.
    uint32_t ClientAddress = 0;
};

// Limits on what one request may send before its blank line; beyond either
// the request is dropped unanswered.
constexpr size_t kMaxRequestLineLength = 8192; // bytes, without CR LF
constexpr int kMaxRequestLines = 100;          // request line and headers together

// Reads one request (a "GET " line, an "Authorization: Basic " header and
// the "Host", "Origin" and "Sec-Fetch-Site" headers are all it looks at) up
// to its blank line. `budgetMs` bounds the whole request,
// every byte included, so a client trickling bytes cannot hold the thread
// longer. True when a target was read and the request ended in time: by its
// blank line, or by silence or the peer closing, an unfinished line then
// reading as ended. False for no target, an empty target, a line over
// kMaxRequestLineLength, more than kMaxRequestLines lines, or a budget that
// ran out between two whole lines.
[[nodiscard]] bool ReadHTTPRequest(TIPSocket& socket, THTTPRequest& request, uint32_t budgetMs);
// The same over a plain or TLS connection.
[[nodiscard]] bool ReadHTTPRequest(TStreamConnection& connection, THTTPRequest& request, uint32_t budgetMs);
