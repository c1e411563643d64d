// The HTTP server as the window runs it: starting and stopping, the tab's
// controls, the control page, the close question, the "WWW Panel" link and
// the web commands taken off the queue on each data-reader tick.

#include <QApplication>
#include <QCloseEvent>
#include <QFile>

#include <arpa/inet.h>

#include <utility>
#include <vector>

#include "gui/busy_cursor.h"
#include "controller/https_dialog.h"
#include "controller/tformtarvik.h"
#include "transport/system_error.h"
#include "transport/tls_server.h"
#include "web/control_page.h"
#include "web/request_handler.h"

namespace {

constexpr uint32_t kServerAcceptWaitMs = 2000;
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;
constexpr int kWebNoticePollMs = 250;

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

void TFormTarvik::BindServerHandlers()
{
    connect(CheckBoxServer, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxServerClick);
    connect(CheckBoxAuthenticate, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxAuthenticateClick);
    connect(ComboBoxLocalAddress, &TComboBox::DropDown, this, &TFormTarvik::ComboBoxLocalAddressDropDown);
    connect(LabelPanelWWW, &TLabel::Click, this, &TFormTarvik::LabelPanelWWWClick);
    connect(LabelHTTPS, &TLabel::Click, this, &TFormTarvik::LabelHTTPSClick);
    // The connection threads have no log; what they have to say is taken
    // over here while a server runs, connected line or not.
    TimerWebNotices = new QTimer(this);
    TimerWebNotices->setObjectName(QStringLiteral("TimerWebNotices"));
    TimerWebNotices->setInterval(kWebNoticePollMs);
    connect(TimerWebNotices, &QTimer::timeout, this, &TFormTarvik::LogWebNotices);
}

void TFormTarvik::CheckBoxServerClick()
{
    const TBusyCursor busy;
    SetServerActive(CheckBoxServer->isChecked());
}

void TFormTarvik::SetServerActive(bool active)
{
    CheckBoxAuthenticate->setEnabled(true);
    CheckBoxAuthenticateClick();
    LabelPanelWWW->setEnabled(false);
    for (QWidget* control : {static_cast<QWidget*>(LabelLocalAddress), static_cast<QWidget*>(ComboBoxLocalAddress),
                             static_cast<QWidget*>(LabelLocalPort), static_cast<QWidget*>(EditLocalPort),
                             static_cast<QWidget*>(LabelHTTPS)})
        control->setEnabled(!active);
    LogLine("");

    // The accept thread polls the socket: it is always stopped first.
    ServerThread.reset();
    ServerSocket.reset();
    LogWebNotices();
    TimerWebNotices->stop();

    if (!active) {
        LogLine("HTTP server disabled.");
        return;
    }
    LogLine("Activation of the HTTP server...");

    // A certificate that cannot be used leaves the server off rather than
    // serving in plain text what was meant to be private.
    std::shared_ptr<TTLSServerContext> tls;
    if (WebSecurity.HTTPS) {
        std::string error;
        tls = TTLSServerContext::Load(QFile::encodeName(WebSecurity.Certificate).toStdString(),
                                      QFile::encodeName(WebSecurity.Key).toStdString(), error);
        if (!tls) {
            ShowMessagesPage();
            LogLine(QStringLiteral("HTTPS cannot start: %1.").arg(QString::fromLocal8Bit(error.c_str())));
            CheckBoxServer->setChecked(false);
            return;
        }
    }

    const uint16_t port = PortToListenOn(EditLocalPort->text());
    ServerSocket = std::make_unique<TIPSocket>();
    TIPEndpoint endpoint;
    TIPEndpoint bound;
    bool started = endpoint.Parse(ComboBoxLocalAddress->currentText().toStdString());
    if (started) {
        endpoint.Port = port;
        started = ServerSocket->CreateSocket() && ServerSocket->Bind(endpoint) &&
                  ServerSocket->Listen(TIPSocket::MaxListenBacklog()) && ServerSocket->LocalEndpoint(bound);
    }

    if (started) {
        LogLine(QStringLiteral("HTTP server is listening at: %1...").arg(QString::fromStdString(bound.EndpointText())));
        // Nothing else shows that the browsers get a page other than the built-in one.
        if (tls)
            LogLine("The web panel speaks HTTPS only (TLS 1.2 or later).");
        if (PageFromFile)
            LogLine("Serving the control page from index.html in the current folder.");
        if (PageFileError != 0)
            LogLine(QStringLiteral("Cannot read index.html in the current folder (%1); serving the built-in control page.")
                        .arg(QString::fromLocal8Bit(GetSystemErrorText(PageFileError, "error %i").c_str())));
        CheckBoxAuthenticate->setEnabled(false);
        LabelPanelWWW->setEnabled(true);

        // Each start hands its connections a snapshot that nothing changes
        // later, so a connection that outlives a restart keeps answering
        // with the credentials and the page it began with.
        auto snapshot = std::make_shared<TClientData>();
        snapshot->Commands = WebCommandQueue;
        snapshot->ServerName = ServerName;
        snapshot->Authenticate = CheckBoxAuthenticate->isChecked();
        snapshot->AuthUser = EditAuthUser->text().toStdString();
        snapshot->AuthPassword = EditAuthPass->text().toStdString();
        snapshot->Page = Page;
        snapshot->Source.Secure = tls != nullptr;
        snapshot->Source.LoopbackOnly = IsLoopbackAddress(bound.IPAddress);
        snapshot->Source.AllowedHosts = ParseAllowedHosts(WebSecurity.AllowedHosts.toStdString());
        snapshot->Logins = WebLogins;
        snapshot->Notices = WebNotices;
        snapshot->TLS = tls;
        ClientData = snapshot;

        ComboBoxLocalAddress->setCurrentIndex(ComboBoxLocalAddress->findText(QString::fromStdString(bound.AddressText())));
        EditLocalPort->setText(QString::number(bound.Port));

        ServerThread = std::make_unique<TServerThread>(*ServerSocket, HandleWebRequest, false, snapshot);
        ServerThread->AcceptWaitMs = kServerAcceptWaitMs;
        started = ServerThread->Start();
        if (started)
            TimerWebNotices->start();
    }
    if (started)
        return;

    const int code = GetLastSystemError();
    const std::string text = code == 0 ? std::string("?") : GetSystemErrorText(code, "?");
    ShowMessagesPage();
    LogLine(QStringLiteral("Activation server error: %1").arg(QString::fromStdString(text)));
    // Unticking runs the stop path, which releases what the failed start left.
    CheckBoxServer->setChecked(false);
}

void TFormTarvik::CheckBoxAuthenticateClick()
{
    // The credentials can change only while the server is off.
    const bool editable = CheckBoxAuthenticate->isChecked() && !CheckBoxServer->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(LabelAuthUser), static_cast<QWidget*>(EditAuthUser),
                             static_cast<QWidget*>(LabelAuthPass), static_cast<QWidget*>(EditAuthPass)})
        control->setEnabled(editable);
}

void TFormTarvik::ComboBoxLocalAddressDropDown()
{
    const QString kept = ComboBoxLocalAddress->currentText();
    std::vector<std::string> addresses;
    LocalAddresses(addresses);

    QStringList items{QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")};
    for (const std::string& address : addresses) {
        const QString item = QString::fromStdString(address);
        if (!items.contains(item))
            items.append(item);
    }
    const QSignalBlocker quiet(ComboBoxLocalAddress);
    ComboBoxLocalAddress->clear();
    ComboBoxLocalAddress->addItems(items);
    ComboBoxLocalAddress->setCurrentIndex(ComboBoxLocalAddress->findText(kept));
}

void TFormTarvik::LoadWebPage()
{
    // An "index.html" in the current folder replaces the built-in page.
    TControlPage page = LoadControlPage(ServerName);
    Page = std::move(page.Text);
    PageFromFile = page.FromFile;
    PageFileError = page.FileError;
}

bool TFormTarvik::FormCloseQuery()
{
    if (!CheckBoxServer->isChecked())
        return true;
    return Desktop().AskYesNo(this, QApplication::applicationName(),
                              QStringLiteral("HTTP server is running\n\nAre you sure to close the application?"));
}

void TFormTarvik::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TFormTarvik::LabelPanelWWWClick()
{
    TIPEndpoint bound;
    if (!ServerSocket || !ServerSocket->LocalEndpoint(bound))
        return;
    const bool secure = ClientData && ClientData->TLS;
    QString url = secure ? QStringLiteral("https://") : QStringLiteral("http://");
    url += bound.IPAddress == 0 ? QStringLiteral("localhost") : QString::fromStdString(bound.AddressText());
    if (bound.Port != (secure ? kDefaultHttpsPort : kDefaultHttpPort))
        url += QStringLiteral(":%1").arg(bound.Port);
    OpenInBrowser(url);
}

void TFormTarvik::LabelHTTPSClick()
{
    if (HTTPSDialog == nullptr) {
        HTTPSDialog = new THTTPSDialog(DesktopServices, this);
        connect(HTTPSDialog, &QDialog::accepted, this, &TFormTarvik::HTTPSDialogAccepted);
    }
    HTTPSDialog->Show(WebSecurity);
}

void TFormTarvik::HTTPSDialogAccepted()
{
    // The server's settings change only while it is off, as the credentials do.
    if (!CheckBoxServer->isChecked())
        WebSecurity = HTTPSDialog->Settings();
}

void TFormTarvik::LogWebNotices()
{
    while (const std::unique_ptr<std::string> notice = WebNotices->PopFirst())
        LogLine(QString::fromStdString(*notice));
}

