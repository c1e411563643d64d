// The web panel: starting and stopping the HTTP server whose connections
// queue commands for the engine's tick.

#include <QFile>

#include <arpa/inet.h>

#include "station/station.h"
#include "transport/system_error.h"
#include "transport/tls_server.h"
#include "web/control_page.h"
#include "web/request_handler.h"

namespace {

constexpr uint32_t kServerAcceptWaitMs = 2000;

// The port typed for the server; anything that is not a port asks the
// system for a free one (0).
uint16_t PortToListenOn(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

bool IsLoopbackAddress(uint32_t networkOrderAddress)
{
    return (ntohl(networkOrderAddress) >> 24) == 127;
}

} // namespace

void TStation::SetWebPage(std::string serverName)
{
    ServerNameValue = std::move(serverName);
    // An "index.html" in the current folder replaces the built-in page.
    TControlPage page = LoadControlPage(ServerNameValue);
    PageValue = std::move(page.Text);
    PageFromFile = page.FromFile;
    PageFileError = page.FileError;
}

void TStation::SetWebPanelActive(bool active, const TWebPanelSettings& settings)
{
    LogLine("");
    // The accept thread polls the socket: it is always stopped first.
    ServerThread.reset();
    ServerSocket.reset();
    LogWebNotices();
    TimerWebNotices->stop();

    if (!active) {
        LogLine("HTTP server disabled.");
        emit WebPanelChanged(false);
        return;
    }
    LogLine("Activation of the HTTP server...");
    if (StartWebPanel(settings)) {
        emit WebPanelChanged(true);
        return;
    }
    // Stopping releases what the failed start left.
    SetWebPanelActive(false, settings);
}

bool TStation::StartWebPanel(const TWebPanelSettings& settings)
{
    // A certificate that cannot be used leaves the server off rather than
    // serving in plain text what was meant to be private.
    std::shared_ptr<TTLSServerContext> tls;
    if (WebSecurityValue.HTTPS) {
        std::string error;
        tls = TTLSServerContext::Load(QFile::encodeName(WebSecurityValue.Certificate).toStdString(),
                                      QFile::encodeName(WebSecurityValue.Key).toStdString(), error);
        if (!tls) {
            RequestMessages();
            LogLine(QStringLiteral("HTTPS cannot start: %1.").arg(QString::fromLocal8Bit(error.c_str())));
            return false;
        }
    }

    ServerSocket = std::make_unique<TIPSocket>();
    TIPEndpoint endpoint;
    TIPEndpoint bound;
    bool started = endpoint.Parse(settings.Address.toStdString());
    if (started) {
        endpoint.Port = PortToListenOn(settings.Port);
        started = ServerSocket->CreateSocket() && ServerSocket->Bind(endpoint) &&
                  ServerSocket->Listen(TIPSocket::MaxListenBacklog()) && ServerSocket->LocalEndpoint(bound);
    }

    if (started) {
        LogLine(QStringLiteral("HTTP server is listening at: %1...").arg(QString::fromStdString(bound.EndpointText())));
        if (tls)
            LogLine("The web panel speaks HTTPS only (TLS 1.2 or later).");
        // Nothing else shows that the browsers get a page other than the built-in one.
        if (PageFromFile)
            LogLine("Serving the control page from index.html in the current folder.");
        if (PageFileError != 0)
            LogLine(QStringLiteral("Cannot read index.html in the current folder (%1); serving the built-in control page.")
                        .arg(QString::fromLocal8Bit(GetSystemErrorText(PageFileError, "error %i").c_str())));

        // Each start hands its connections a snapshot that nothing changes
        // later, so a connection that outlives a restart keeps answering
        // with the credentials and the page it began with.
        auto snapshot = std::make_shared<TClientData>();
        snapshot->Commands = WebCommandQueue;
        snapshot->ServerName = ServerNameValue;
        snapshot->Authenticate = settings.Authenticate;
        snapshot->AuthUser = settings.User.toStdString();
        snapshot->AuthPassword = settings.Password.toStdString();
        snapshot->Page = PageValue;
        snapshot->Source.Secure = tls != nullptr;
        snapshot->Source.LoopbackOnly = IsLoopbackAddress(bound.IPAddress);
        snapshot->Source.AllowedHosts = ParseAllowedHosts(WebSecurityValue.AllowedHosts.toStdString());
        snapshot->Logins = WebLogins;
        snapshot->Notices = WebNotices;
        snapshot->TLS = tls;
        ClientData = snapshot;

        ServerThread = std::make_unique<TServerThread>(*ServerSocket, HandleWebRequest, false, snapshot);
        ServerThread->AcceptWaitMs = kServerAcceptWaitMs;
        started = ServerThread->Start();
        if (started) {
            TimerWebNotices->start();
            return true;
        }
        ServerThread.reset();
    }

    const int code = GetLastSystemError();
    const std::string text = code == 0 ? std::string("?") : GetSystemErrorText(code, "?");
    RequestMessages();
    LogLine(QStringLiteral("Activation server error: %1").arg(QString::fromStdString(text)));
    return false;
}

bool TStation::WebPanelEndpoint(TIPEndpoint& endpoint) const
{
    return ServerThread && ServerSocket && ServerSocket->LocalEndpoint(endpoint);
}

void TStation::LogWebNotices()
{
    while (const std::unique_ptr<std::string> notice = WebNotices->PopFirst())
        LogLine(QString::fromStdString(*notice));
}
