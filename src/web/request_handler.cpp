/*
 * Serves one web panel request per connection. HandleWebRequest optionally wraps the socket in TLS
 * and reads one HTTP request within a single time budget. It passes the request to
 * AnswerWebRequest and sends the reply before shutting down the send side. AnswerWebRequest runs
 * its gates in a fixed order: request source, lock-out, credentials, then the document. Only an
 * authorized request for the root document or the script document can queue a camera command. A
 * failed login that carried credentials is counted in the shared login guard, and the failure that
 * locks an address out also queues a notice.
 */
#include "web/request_handler.h"

#include <algorithm>
#include <memory>

#include "common/str_to_int.h"
#include "common/tick.h"
#include "protocol/frame_builder.h"
#include "transport/server_thread.h"
#include "transport/stream_connection.h"
#include "transport/tipsocket.h"
#include "transport/tls_server.h"
#include "web/client_data.h"
#include "web/control_page.h"
#include "web/http_request.h"

namespace {

constexpr std::string_view kStatusOk = "200 OK";
constexpr std::string_view kStatusUnauthorized = "401 Authorization Required";
constexpr std::string_view kStatusNotFound = "404 Not found";
constexpr std::string_view kStatusForbidden = "403 Forbidden";
constexpr std::string_view kStatusTooManyRequests = "429 Too Many Requests";
// Asking for this document returns a line of script holding the number that "cmd" read as, instead
// of the panel page.
constexpr std::string_view kScriptDocument = "control.js";

// One answer before it is formatted: its status line text, its body and an optional retry delay.
struct TResponse {
    std::string_view Status;
    std::string Body;
    uint32_t RetryAfterSeconds = 0; // 0: no "Retry-After" line
};

// The message is inserted as it is, so callers pass ready markup; the server name becomes the
// title.
std::string ErrorPage(const std::string& serverName, std::string_view message)
{
    std::string page;
    page.append(kXhtmlDoctype).append("\r\n");
    page.append("<HTML>\r\n");
    page.append("<HEAD>\r\n");
    page.append("<TITLE>").append(serverName).append("</TITLE>");
    page.append("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-2\">\r\n");
    page.append("</HEAD>\r\n");
    page.append("<BODY>\r\n");
    page.append(message).append("\r\n");
    page.append("</BODY>\r\n");
    page.append("</HTML>\r\n");
    return page;
}

// Content-Length is the body's byte count, and every answer ends the connection and repeats the
// Basic challenge.
std::string FormatResponse(const TResponse& response, const std::string& serverName)
{
    std::string text;
    text.append("HTTP/1.1 ").append(response.Status).append("\r\n");
    text.append("Server: ").append(serverName).append("\r\n");
    text.append("Cache-Control: no-store, no-cache\r\n");
    text.append("WWW-Authenticate: Basic realm=\"Tarvik Authenticate\"\r\n");
    text.append("Content-Type: text/html\r\n");
    text.append("Content-Length: ").append(std::to_string(response.Body.size())).append("\r\n");
    // Only the 429 answer sets a delay, so other answers carry no such line.
    if (response.RetryAfterSeconds > 0)
        text.append("Retry-After: ").append(std::to_string(response.RetryAfterSeconds)).append("\r\n");
    text.append("Connection: close\r\n");
    text.append("\r\n");
    text.append(response.Body);
    return text;
}

bool IsAuthorized(const THTTPRequest& request, const TClientData& data)
{
    // With authentication off, every request passes, and the lock-out and failure counting are
    // skipped as well.
    if (!data.Authenticate)
        return true;
    // Both comparisons always run, so the time tells nothing about which failed.
    const bool userMatches = ConstantTimeEquals(request.AuthUser, data.AuthUser);
    const bool passwordMatches = ConstantTimeEquals(request.AuthPassword, data.AuthPassword);
    // Matching fields alone do not authorize: a request that carried no Authorization header
    // fails.
    return request.HasAuthorization && userMatches && passwordMatches;
}

int32_t QueryNumber(const TURL& target, std::string_view key)
{
    // Callers treat -1, the default handed to StrToIntDef, as "not given".
    return StrToIntDef(target.ParamValue(key), -1);
}

void QueueItem(const TClientData& data, int32_t code, int32_t deviceId, int32_t parameter)
{
    // Only the low 8 bits reach a frame; a code that then names no standard
    // command would only make the dispatcher send an empty frame.
    const auto codeByte = static_cast<uint8_t>(code);
    // Each argument is cut to its low byte, so an absent "id" (-1) becomes device 255 and code 257
    // becomes 1.
    if (codeByte > kLastCommandCode || !data.Commands)
        return;
    // A full queue drops the item; the browser's answer stays the same.
    (void)data.Commands->Add(std::make_unique<TPelcoCommandItem>(
        TPelcoCommandItem{codeByte, static_cast<uint8_t>(deviceId), static_cast<uint8_t>(parameter)}));
}

// Queues what the query asks for, if anything; returns what "cmd" read as.
int32_t QueueRequestedCommand(const TURL& target, const TClientData& data)
{
    // An absent or negative "cmd" queues nothing, even when a preset is given.
    const int32_t cmd = QueryNumber(target, "cmd");
    if (cmd < 0)
        return cmd;
    const int32_t deviceId = QueryNumber(target, "id");
    const int32_t preset = QueryNumber(target, "preset");
    // Without a positive preset, "speed" travels as the parameter; an absent speed arrives as 255.
    if (preset <= 0) {
        QueueItem(data, cmd, deviceId, QueryNumber(target, "speed"));
        return cmd;
    }
    // Here "cmd" only has to be present, and "pm" picks the preset action. For example,
    // "cmd=0&preset=3&pm=1" queues a preset set for preset 3, and any other "pm" queues nothing.
    switch (QueryNumber(target, "pm")) {
    case 0:
        QueueItem(data, cmdPresetGoto, deviceId, preset);
        break;
    case 1:
        QueueItem(data, cmdPresetSet, deviceId, preset);
        break;
    case 2:
        QueueItem(data, cmdPresetClear, deviceId, preset);
        break;
    default:
        break;
    }
    return cmd;
}

uint32_t SecondsLockedOut(const THTTPRequest& request, const TClientData& data)
{
    if (!data.Authenticate || !data.Logins)
        return 0;
    // The guard's times are tick counts, so it gets the same clock.
    return data.Logins->SecondsLockedOut(request.ClientAddress, GetTickCount());
}

// A request without credentials is no guess: every browser's first request
// comes without them.
void CountFailedLogin(const THTTPRequest& request, const TClientData& data)
{
    // CountFailure runs only when credentials were sent and a guard exists. Its true result comes
    // once per lock-out, which limits the notice to that one failure.
    if (!request.HasAuthorization || !data.Logins || !data.Logins->CountFailure(request.ClientAddress, GetTickCount()))
        return;
    if (data.Notices)
        (void)data.Notices->Add(std::make_unique<std::string>(
            "Too many failed logins from " + TIPEndpoint(request.ClientAddress).AddressText() +
            "; its requests are refused for a minute."));
}

} // namespace

// The loop always runs to the longer length and pads the shorter text with zero bytes. A length
// mismatch presets the difference, so "ab" against "ab" plus a zero byte still differs. For "ab"
// against "abc", three steps run and the result is false.
bool ConstantTimeEquals(std::string_view given, std::string_view expected)
{
    const size_t length = std::max(given.size(), expected.size());
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

std::string AnswerWebRequest(const THTTPRequest& request, const TClientData& data)
{
    TResponse response;
    const std::string& document = request.Target.Document;
    // Refused before the credentials are looked at: a request another site
    // made the browser send is no guess of the operator's.
    if (JudgeRequestSource(request, data.Source) != TSourceVerdict::Allowed) {
        response = {kStatusForbidden, ErrorPage(data.ServerName, "<H1>403 Forbidden.</H1>")};
    } else if (const uint32_t lockedOut = SecondsLockedOut(request, data); lockedOut > 0) {
        response = {kStatusTooManyRequests, ErrorPage(data.ServerName, "<H1>429 Too Many Requests.</H1>"), lockedOut};
    } else if (!IsAuthorized(request, data)) {
        CountFailedLogin(request, data);
        response = {kStatusUnauthorized, ErrorPage(data.ServerName, "<H1>401 Unauthorized.</H1>")};
    } else if (document.empty()) {
        (void)QueueRequestedCommand(request.Target, data);
        response = {kStatusOk, data.Page};
    } else if (document == kScriptDocument) {
        const int32_t cmd = QueueRequestedCommand(request.Target, data);
        // For "control.js?cmd=5" the body is "var pcCmd = 5;", and without "cmd" it is "var pcCmd
        // = -1;".
        response = {kStatusOk, "var pcCmd = " + std::to_string(cmd) + ";\r\n"};
    } else {
        // Unknown documents are answered only after authorization, so an unauthorized client sees
        // 401 rather than which documents exist.
        response = {kStatusNotFound, ErrorPage(data.ServerName, "<H1>Document not exists</H1>")};
    }
    return FormatResponse(response, data.ServerName);
}

void HandleWebRequest(TClientThread& client)
{
    // Without a socket or client data the connection gets no answer at all.
    if (!client.Socket || !client.Data)
        return;
    TIPSocket& socket = *client.Socket;
    const TClientData& data = *client.Data;
    // The handshake counts against the request's budget, so a client that
    // stalls in it holds its place no longer than one that stalls later.
    const uint32_t start = GetTickCount();
    std::unique_ptr<TStreamConnection> connection;
    if (data.TLS) {
        auto tls = std::make_unique<TTLSConnection>(socket, data.TLS);
        if (!tls->Handshake(data.RequestBudgetMs))
            return;
        connection = std::move(tls);
    } else {
        connection = std::make_unique<TPlainConnection>(socket);
    }
    THTTPRequest request;
    // The address comes from the socket's peer, not from any header, and it is the key for the
    // lock-out.
    request.ClientAddress = socket.PeerAddress();
    // Unsigned subtraction of tick counts stays correct across a counter wrap. A budget already
    // spent drops the request unanswered, and otherwise only the remainder goes to the reader.
    const uint32_t used = GetTickCount() - start;
    if (used >= data.RequestBudgetMs || !ReadHTTPRequest(*connection, request, data.RequestBudgetMs - used))
        return;
    const std::string response = AnswerWebRequest(request, data);
    // A failed or short send has no one to be told about; the connection is closed anyway.
    (void)connection->Send(response.data(), response.size(), kResponseSendTimeoutMs);
    (void)connection->Shutdown(TIPSocket::kShutdownSend);
}
