// The HTTP server as the window runs it: starting and stopping, the tab's
// controls, the control page, the close question, the "WWW Panel" link and
// the web commands taken off the queue on each data-reader tick.

#include <QApplication>
#include <QCloseEvent>
#include <QSignalBlocker>

#include <utility>
#include <vector>

#include "gui/busy_cursor.h"
#include "window/https_dialog.h"
#include "window/tformtarvik.h"

namespace {

// When the bound port equals the default for the scheme, the panel link leaves the port out.
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;

} // namespace

void TFormTarvik::BindServerHandlers()
{
    connect(CheckBoxServer, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxServerClick);
    connect(CheckBoxAuthenticate, &QCheckBox::toggled, this, &TFormTarvik::CheckBoxAuthenticateClick);
    connect(ComboBoxLocalAddress, &TComboBox::DropDown, this, &TFormTarvik::ComboBoxLocalAddressDropDown);
    connect(LabelPanelWWW, &TLabel::Click, this, &TFormTarvik::LabelPanelWWWClick);
    connect(LabelHTTPS, &TLabel::Click, this, &TFormTarvik::LabelHTTPSClick);
    // The station reports each start or stop outcome here, including a start that failed.
    connect(&Station, &TStation::WebPanelChanged, this, &TFormTarvik::ShowServerActive);
}

void TFormTarvik::CheckBoxServerClick()
{
    // Keeps the busy cursor up while the server starts or stops.
    const TBusyCursor busy;
    SetServerActive(CheckBoxServer->isChecked());
}

// The controls are set before the station is told anything. The security settings are handed over
// before activation so a start uses the current HTTPS settings. Whether the start succeeded comes
// back later through WebPanelChanged.
void TFormTarvik::SetServerActive(bool active)
{
    ShowServerControls(active);
    TWebPanelSettings settings;
    settings.Address = ComboBoxLocalAddress->currentText();
    settings.Port = EditLocalPort->text();
    settings.Authenticate = CheckBoxAuthenticate->isChecked();
    settings.User = EditAuthUser->text();
    settings.Password = EditAuthPass->text();
    Station.SetWebSecurity(WebSecurity);
    Station.SetWebPanelActive(active, settings);
}

// Re-enables the authentication box and works out again whether the credentials can be edited. It
// also greys the panel link until ShowServerActive(true) confirms a running server. While active,
// the address, port and HTTPS link are locked.
void TFormTarvik::ShowServerControls(bool active)
{
    CheckBoxAuthenticate->setEnabled(true);
    CheckBoxAuthenticateClick();
    LabelPanelWWW->setEnabled(false);
    for (QWidget* control : {static_cast<QWidget*>(LabelLocalAddress), static_cast<QWidget*>(ComboBoxLocalAddress),
                             static_cast<QWidget*>(LabelLocalPort), static_cast<QWidget*>(EditLocalPort),
                             static_cast<QWidget*>(LabelHTTPS)})
        control->setEnabled(!active);
}

void TFormTarvik::ShowServerActive(bool active)
{
    if (!active) {
        // A start that failed: the box goes back as the operator's untick would leave it.
        if (CheckBoxServer->isChecked()) {
            // Without the blocker, untoggling would run CheckBoxServerClick and ask the station to
            // stop again; the controls are reset by hand instead.
            const QSignalBlocker quiet(CheckBoxServer);
            CheckBoxServer->setChecked(false);
            ShowServerControls(false);
        }
        return;
    }
    CheckBoxAuthenticate->setEnabled(false);
    LabelPanelWWW->setEnabled(true);
    TIPEndpoint bound;
    // If no bound endpoint is known, the address and port fields keep what the operator entered.
    if (!Station.WebPanelEndpoint(bound))
        return;
    // An address not in the list makes findText return -1, leaving the list without a selection.
    ComboBoxLocalAddress->setCurrentIndex(ComboBoxLocalAddress->findText(QString::fromStdString(bound.AddressText())));
    EditLocalPort->setText(QString::number(bound.Port));
}

void TFormTarvik::CheckBoxAuthenticateClick()
{
    // The credentials can change only while the server is off.
    const bool editable = CheckBoxAuthenticate->isChecked() && !CheckBoxServer->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(LabelAuthUser), static_cast<QWidget*>(EditAuthUser),
                             static_cast<QWidget*>(LabelAuthPass), static_cast<QWidget*>(EditAuthPass)})
        control->setEnabled(editable);
}

// Rebuilds the list each time it opens: the wildcard and loopback addresses come first, then local
// addresses not already listed. The blocker keeps clear and addItems from firing change signals.
// The kept text is reselected, or nothing is selected if it is gone.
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

// Asks only while the server box is ticked; otherwise closing goes ahead.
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
    // Made once on first use and then reused, so the accepted signal is connected only once.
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

