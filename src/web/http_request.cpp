#include "web/http_request.h"

#include "common/tick.h"
#include "transport/stream_connection.h"
#include "transport/tipsocket.h"
#include "web/base64.h"
#include "web/line_buffer.h"

namespace {

constexpr std::string_view kGetPrefix = "GET ";
constexpr std::string_view kAuthorizationPrefix = "Authorization: Basic ";
constexpr std::string_view kHostName = "Host";
constexpr std::string_view kOriginName = "Origin";
constexpr std::string_view kSecFetchSiteName = "Sec-Fetch-Site";

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

enum class LineResult {
    Line,     // a whole line, possibly blank
    Ended,    // silence until the budget ran out, or the peer closed
    Overflow, // the line is longer than allowed
};

// The next line without its CR LF, taken from what the connection has sent
// so far and read in as it arrives. Every read waits only for what is left of
// the request's budget. When the budget runs out or the peer closes, an
// unfinished line reads as ended, like a blank one.
LineResult ReadRequestLine(TStreamConnection& socket, TLineBuffer& received, uint32_t start, uint32_t budgetMs,
                           std::string& line)
{
    char chunk[4096];
    for (;;) {
        switch (received.Cut(line)) {
        case TLineBuffer::TCut::Line:
            return LineResult::Line;
        case TLineBuffer::TCut::TooLong:
            return LineResult::Overflow;
        case TLineBuffer::TCut::NeedMore:
            break;
        }
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed > budgetMs)
            return LineResult::Ended;
        const size_t got = socket.ReceiveAvailable(chunk, sizeof chunk, budgetMs - elapsed);
        if (got > 0) {
            received.Append(std::string_view(chunk, got));
            continue;
        }
        if (!socket.IsOpen() || GetTickCount() - start >= budgetMs)
            return LineResult::Ended;
    }
}

void TakeRequestLine(std::string_view rest, THTTPRequest& request)
{
    request.Target.Url = std::string(rest.substr(0, rest.find(' ')));
    request.Target.Parse();
}

void TakeAuthorization(std::string_view value, THTTPRequest& request)
{
    std::string credentials(value);
    if (!Base64DecodeString(credentials))
        return;
    const size_t colon = credentials.find(':');
    if (colon == std::string::npos)
        return;
    request.HasAuthorization = true;
    request.AuthUser = credentials.substr(0, colon);
    request.AuthPassword = credentials.substr(colon + 1);
}

std::string_view TrimHeaderBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "Name: value" with `name` in any case; the value trimmed.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view& value)
{
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !EqualsIgnoringAsciiCase(line.substr(0, name.size()), name))
        return false;
    value = TrimHeaderBlanks(line.substr(name.size() + 1));
    return true;
}

// The first of each header counts: a second one is not the browser's.
void TakeSourceHeaders(std::string_view line, THTTPRequest& request)
{
    std::string_view value;
    if (HeaderValue(line, kHostName, value)) {
        if (!request.HasHost) {
            request.HasHost = true;
            request.Host = std::string(value);
        }
    } else if (HeaderValue(line, kOriginName, value)) {
        if (!request.HasOrigin) {
            request.HasOrigin = true;
            request.Origin = std::string(value);
        }
    } else if (HeaderValue(line, kSecFetchSiteName, value)) {
        if (request.SecFetchSite.empty())
            request.SecFetchSite = std::string(value);
    }
}

} // namespace

bool ReadHTTPRequest(TIPSocket& socket, THTTPRequest& request, uint32_t budgetMs)
{
    TPlainConnection connection(socket);
    return ReadHTTPRequest(connection, request, budgetMs);
}

bool ReadHTTPRequest(TStreamConnection& socket, THTTPRequest& request, uint32_t budgetMs)
{
    // Elapsed time, not a deadline, is compared, so the wrap of the tick
    // count cannot end the request early.
    const uint32_t start = GetTickCount();
    TLineBuffer received(kMaxRequestLineLength);
    std::string line;
    int lineCount = 0;
    for (;;) {
        if (GetTickCount() - start > budgetMs)
            return false;
        switch (ReadRequestLine(socket, received, start, budgetMs, line)) {
        case LineResult::Line:
            break;
        case LineResult::Ended:
            return !request.Target.Url.empty();
        case LineResult::Overflow:
            socket.Close();
            return false;
        }
        if (line.empty())
            return !request.Target.Url.empty();
        if (++lineCount > kMaxRequestLines) {
            socket.Close();
            return false;
        }

        const std::string_view text = line;
        if (StartsWithIgnoringAsciiCase(text, kGetPrefix)) {
            const std::string_view rest = text.substr(kGetPrefix.size());
            if (rest.substr(0, rest.find(' ')).empty())
                return false;
            TakeRequestLine(rest, request);
        } else if (StartsWithIgnoringAsciiCase(text, kAuthorizationPrefix)) {
            TakeAuthorization(text.substr(kAuthorizationPrefix.size()), request);
        } else {
            TakeSourceHeaders(text, request);
        }
    }
}
