// The HTTP server run from the window: real loopback connections, and the
// web commands reaching a real serial line (a pseudo-terminal).

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "window/https_dialog.h"
#include "station_fixture.h"
#include "support/temp_folder.h"
#include "support/test_certificate.h"
#include "web/loopback.h"

namespace {

namespace fs = std::filesystem;

// admin:vexto, the form's own credentials.
constexpr const char* kAdminCredentials = "YWOomE94foO7tP5=";

class ServerTest : public StationTest {
protected:
    void SetUp() override { Open(); }

    // Starts the server from the tab as the operator would.
    void Start(const QString& address, const QString& port)
    {
        // findText returns -1 for an address not in the list, and setCurrentIndex(-1) leaves
        // nothing chosen, which is how the no-address test starts.
        Form->ComboBoxLocalAddress->setCurrentIndex(Form->ComboBoxLocalAddress->findText(address));
        Form->EditLocalPort->setText(port);
        // The log length before the start, so only the lines this start adds count as new.
        LogStart = Form->Memo->Count();
        // Checking the box is what starts the server, so the address and port must already be in
        // place.
        Form->CheckBoxServer->setChecked(true);
    }
    // Port 0 lets the system choose a free port; Port() then reads the chosen one back from the
    // edit.
    void StartOnLoopback() { Start(QStringLiteral("127.0.0.1"), QStringLiteral("0")); }

    // After a start the edit holds the port actually bound, which the tests expect to be nonzero
    // even when 0 was typed.
    [[nodiscard]] uint16_t Port() const { return static_cast<uint16_t>(Form->EditLocalPort->text().toUInt()); }

    // One request with the given credentials (none when empty); the whole answer.
    [[nodiscard]] std::string Request(const std::string& target, const std::string& credentials = kAdminCredentials)
    {
        // Failures come back as marker strings, not exceptions, so a test's status-line check
        // fails with a readable value.
        webtest::RawClient browser(Port());
        if (!browser.IsConnected())
            return "<no connection>";
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!credentials.empty())
            request += "Authorization: Basic " + credentials + "\r\n";
        if (!browser.Send(request + "\r\n"))
            return "<not sent>";
        return browser.ReadAll(5000);
    }

    // Everything before the first CRLF; an answer with no CRLF, such as a marker string, is
    // returned whole.
    static std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

    // Queues `count` go-to-preset commands for device 1, numbered 1, 2, 3 and so on, so each
    // item's frame can be told apart on the line; an item above 255 would wrap in the uint8_t
    // cast.
    void QueueItems(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Form->WebCommandQueue->Add(std::make_unique<TPelcoCommandItem>(
                TPelcoCommandItem{cmdPresetGoto, 1, static_cast<uint8_t>(i + 1)})));
    }

    // The go-to-preset frame for device 1 and preset `number`, Pelco-D.
    static std::string GotoFrame(int number)
    {
        // The last byte is the low byte of the sum of the five bytes after 0xFF; preset 3 gives
        // 0x01 + 0x07 + 0x03 = 0x0B.
        const auto preset = static_cast<uint8_t>(number);
        const uint8_t frame[] = {0xFF, 0x01, 0x00, 0x07, 0x00, preset, static_cast<uint8_t>(0x01 + 0x07 + preset)};
        return Hex(frame, sizeof frame);
    }
};

TEST_F(ServerTest, ABrowsersCommandReachesTheLineAtTheNextTick)
{
    ConnectSerial();
    // With the reader timer stopped, only the explicit TimerDataReaderTimer calls send queued
    // commands, so each tick is under the test's control.
    Form->TimerDataReader->stop();
    Form->CheckBoxAuthenticate->setChecked(true);
    StartOnLoopback();
    ASSERT_TRUE(Form->ServerSocket);
    const std::string answer = Request("/?cmd=2&id=1&speed=32");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    // The request alone puts nothing on the line; the command waits in the queue for the next
    // tick.
    EXPECT_EQ(NothingMore(), "");

    Form->TimerDataReaderTimer();
    // speed=32 is 0x20 in the fourth data position, and the checksum is 0x01 + 0x00 + 0x02 + 0x20
    // + 0x00 = 0x23.
    EXPECT_EQ(Received(7), "FF 01 00 02 20 00 23");
    // Sent as an operator's command: the repeater keeps the movement going.
    EXPECT_TRUE(Form->TimerCommandRepeater->isActive());
}

TEST_F(ServerTest, TheQueueIsDrainedTenItemsATickInOrder)
{
    ConnectSerial();
    Form->TimerDataReader->stop();
    QueueItems(25);
    for (const int expected : {10, 10, 5}) {
        // The preset number expected first in this tick: 25 - 25 + 1 = 1, then 25 - 15 + 1 = 11,
        // then 25 - 5 + 1 = 21.
        const int first = 25 - static_cast<int>(Form->WebCommandQueue->Count()) + 1;
        Form->TimerDataReaderTimer();
        std::string frames;
        for (int i = 0; i < expected; ++i)
            frames += (i > 0 ? " " : "") + GotoFrame(first + i);
        EXPECT_EQ(Received(7 * static_cast<size_t>(expected)), frames);
        // The short wait checks that the tick sent no more than its ten items.
        EXPECT_EQ(NothingMore(50), "");
    }
    EXPECT_EQ(Form->WebCommandQueue->Count(), 0U);
}

TEST_F(ServerTest, ItemsQueuedWhileDisconnectedNeverGoOut)
{
    // Queued before any port is connected; the connect on the next line empties the queue, so the
    // tick after it has nothing to send.
    QueueItems(3);
    ConnectSerial();
    Form->TimerDataReader->stop();
    EXPECT_EQ(Form->WebCommandQueue->Count(), 0U);
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NothingMore(), "");
}

// Browsers keep asking while no port is connected: every request is answered,
// the queue holds no more than its bound, and the next connect drops it all.
TEST_F(ServerTest, RequestsWhileDisconnectedFillTheQueueToItsBoundAndNeverGoOut)
{
    constexpr size_t kBound = TCommandQueue::kDefaultCapacity;
    StartOnLoopback();
    ASSERT_TRUE(Form->ServerSocket);
    int answered = 0;
    // kBound + 100 requests, so the last hundred arrive with the queue already full.
    for (size_t i = 0; i < kBound + 100; ++i) {
        // speed stays within 0 to 255 through i % 256, so every request carries a valid speed.
        answered += StatusLine(Request("/control.js?cmd=2&id=1&speed=" + std::to_string(i % 256))) ==
                    "HTTP/1.1 200 OK";
        // After kBound - 1 requests the queue holds exactly that many, one item per request, so
        // the bound is not reached early.
        if (i + 1 == kBound - 1) {
            EXPECT_EQ(Form->WebCommandQueue->Count(), kBound - 1);
        }
    }
    // Requests beyond the bound are still answered 200, and the queue stops growing at kBound.
    EXPECT_EQ(answered, static_cast<int>(kBound) + 100);
    EXPECT_EQ(Form->WebCommandQueue->Count(), kBound);

    ConnectSerial();
    EXPECT_EQ(Form->WebCommandQueue->Count(), 0U);
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(ServerTest, AFailedSendDropsTheRestOfTheTick)
{
    ConnectSerial();
    Form->TimerDataReader->stop();
    QueueItems(4);
    // Closing the port under the window makes the first send of the four fail.
    Form->SerialPort.Close();
    LogStart = Form->Memo->Count();
    Form->SendQueuedCommands();
    const QStringList lines = NewLogLines();
    // One failure line, not four: the rest of the tick is dropped after the first failed send.
    EXPECT_EQ(lines.count(QStringLiteral("Command not sent.")), 1);
    // The failed send also leaves the connect box unchecked.
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
}

TEST_F(ServerTest, StartAndStopLogTheirLinesAndSetTheControls)
{
    Form->CheckBoxAuthenticate->setChecked(true);
    EXPECT_TRUE(Form->EditAuthUser->isEnabled());
    StartOnLoopback();
    ASSERT_TRUE(Form->ServerSocket);
    ASSERT_TRUE(Form->ServerThread);
    // The server thread's accept wait is 2000 ms for a start from the tab.
    EXPECT_EQ(Form->ServerThread->AcceptWaitMs.load(), 2000U);
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(Port());
    EXPECT_NE(Port(), 0);
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Activation of the HTTP server..."),
                                          QStringLiteral("HTTP server is listening at: %1...").arg(endpoint)}));
    EXPECT_EQ(Form->ComboBoxLocalAddress->currentText(), "127.0.0.1");
    // While the server runs, the authentication, address and port controls and their labels are
    // all disabled, so a running server's settings cannot change under it.
    for (QWidget* control : {static_cast<QWidget*>(Form->CheckBoxAuthenticate), static_cast<QWidget*>(Form->EditAuthUser),
                             static_cast<QWidget*>(Form->EditAuthPass), static_cast<QWidget*>(Form->LabelAuthUser),
                             static_cast<QWidget*>(Form->LabelAuthPass), static_cast<QWidget*>(Form->ComboBoxLocalAddress),
                             static_cast<QWidget*>(Form->EditLocalPort), static_cast<QWidget*>(Form->LabelLocalAddress),
                             static_cast<QWidget*>(Form->LabelLocalPort)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(Form->LabelPanelWWW->isEnabled());
    EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 200 OK");
    // An empty credential string sends no Authorization header, and with authentication on that is
    // refused.
    EXPECT_EQ(StatusLine(Request("/", "")), "HTTP/1.1 401 Authorization Required");

    LogStart = Form->Memo->Count();
    Form->CheckBoxServer->setChecked(false);
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("HTTP server disabled.")}));
    EXPECT_FALSE(Form->ServerSocket);
    EXPECT_FALSE(Form->ServerThread);
    // The labels are left out here, because the authentication labels follow the authentication
    // box, which is unchecked at this point.
    for (QWidget* control : {static_cast<QWidget*>(Form->CheckBoxAuthenticate), static_cast<QWidget*>(Form->EditAuthUser),
                             static_cast<QWidget*>(Form->EditAuthPass), static_cast<QWidget*>(Form->ComboBoxLocalAddress),
                             static_cast<QWidget*>(Form->EditLocalPort)})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(Form->LabelPanelWWW->isEnabled());
    // After the stop, nothing listens on the port the server had.
    EXPECT_FALSE(webtest::RawClient(static_cast<uint16_t>(endpoint.section(':', 1).toUInt())).IsConnected());
}

TEST_F(ServerTest, APortInUseGivesTheFiveLinesAndTheStoppedState)
{
    uint16_t taken = 0;
    // Another socket already holds this port, so the window's bind must fail.
    const std::unique_ptr<TIPSocket> other = webtest::ListenOnLoopback(taken);
    ASSERT_TRUE(other);
    // The server tab is made active first, so the switch to the messages tab on failure can be
    // seen.
    Form->PageControlBottom->SetActivePage(Form->TabSheetServer);
    Start(QStringLiteral("127.0.0.1"), QString::number(taken));
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Activation of the HTTP server..."),
                                          QStringLiteral("Activation server error: Address already in use"), QString(),
                                          QStringLiteral("HTTP server disabled.")}));
    EXPECT_FALSE(Form->CheckBoxServer->isChecked());
    EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetMessages);
    EXPECT_TRUE(Form->ComboBoxLocalAddress->isEnabled());
    EXPECT_TRUE(Form->EditLocalPort->isEnabled());
    EXPECT_TRUE(Form->LabelLocalPort->isEnabled());
    EXPECT_FALSE(Form->LabelPanelWWW->isEnabled());
    EXPECT_FALSE(Form->ServerSocket);
    // The typed port stays in the edit after the failure.
    EXPECT_EQ(Form->EditLocalPort->text(), QString::number(taken));
}

TEST_F(ServerTest, NoAddressChosenFailsAtTheFirstStep)
{
    // An empty address matches no item, so nothing is chosen and the start fails before any bind.
    Start(QString(), QStringLiteral("0"));
    const QStringList lines = NewLogLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Activation server error: "))) << lines[2].toStdString();
    EXPECT_FALSE(Form->CheckBoxServer->isChecked());
}

TEST_F(ServerTest, APortThatIsNoPortListensWhereTheSystemChooses)
{
    // Zero, out of range, non-numeric and empty are each taken as "let the system choose".
    for (const char* typed : {"0", "70000", "abc", ""}) {
        Start(QStringLiteral("127.0.0.1"), QLatin1String(typed));
        ASSERT_TRUE(Form->ServerSocket) << typed;
        const uint16_t port = Port();
        EXPECT_NE(port, 0) << typed;
        EXPECT_EQ(NewLogLines().constLast(), QStringLiteral("HTTP server is listening at: 127.0.0.1:%1...").arg(port));
        EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 200 OK") << typed;
        // Stopping in each pass frees the box for the next start.
        Form->CheckBoxServer->setChecked(false);
    }
}

TEST_F(ServerTest, TheAddressListStartsWithTheTwoFixedAddressesAndKeepsTheChoice)
{
    QComboBox* list = Form->ComboBoxLocalAddress;
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "0.0.0.0");
    EXPECT_EQ(list->itemText(1), "127.0.0.1");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    // removeDuplicates returns how many it removed, so 0 means every address in the list is
    // distinct.
    EXPECT_EQ(items.removeDuplicates(), 0);

    // Opening and closing the popup refreshes the list; the choice made before it must survive
    // when that address is still offered.
    list->setCurrentIndex(1);
    list->showPopup();
    list->hidePopup();
    EXPECT_EQ(list->currentText(), "127.0.0.1");
    EXPECT_EQ(list->itemText(0), "0.0.0.0");

    // A choice that is no longer there is not kept.
    list->addItem(QStringLiteral("10.255.255.1"));
    list->setCurrentIndex(list->count() - 1);
    list->showPopup();
    list->hidePopup();
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(ServerTest, AuthenticationEditsFollowTheBoxWhileTheServerIsOff)
{
    Form->CheckBoxAuthenticate->setChecked(true);
    EXPECT_TRUE(Form->EditAuthUser->isEnabled());
    EXPECT_TRUE(Form->LabelAuthPass->isEnabled());
    Form->CheckBoxAuthenticate->setChecked(false);
    EXPECT_FALSE(Form->EditAuthUser->isEnabled());
    EXPECT_FALSE(Form->LabelAuthPass->isEnabled());
}

// A restart while a request is being answered: the connection that began
// before keeps the credentials it began with; new ones get the new ones.
TEST_F(ServerTest, EachStartHandsItsConnectionsASnapshot)
{
    Form->CheckBoxAuthenticate->setChecked(true);
    StartOnLoopback();
    ASSERT_TRUE(Form->ServerSocket);
    // ClientData is shared, so this pointer keeps the first start's settings alive across the
    // restart.
    const std::shared_ptr<TClientData> first = Form->ClientData;
    EXPECT_EQ(first->AuthUser, "admin");
    EXPECT_EQ(first->AuthPassword, "vexto");
    EXPECT_TRUE(first->Authenticate);
    // The connection data points to the window's own queue, so browser commands land where the
    // timer drains them.
    EXPECT_EQ(first->Commands, Form->WebCommandQueue);
    EXPECT_EQ(first->ServerName, Form->windowTitle().toStdString());

    webtest::RawClient early(Port());
    ASSERT_TRUE(early.IsConnected());
    // Only the request line is sent; the headers come after the restart, so this connection is
    // served under the first start.
    ASSERT_TRUE(early.Send("GET / HTTP/1.1\r\n"));
    // Gives the server time to accept the connection before the restart.
    QTest::qWait(100);

    Form->CheckBoxServer->setChecked(false);
    Form->EditAuthUser->setText(QStringLiteral("other"));
    Form->CheckBoxServer->setChecked(true);
    ASSERT_TRUE(Form->ServerSocket);
    // The restart builds new connection data rather than changing the one the early connection
    // holds.
    EXPECT_NE(Form->ClientData, first);
    EXPECT_EQ(Form->ClientData->AuthUser, "other");
    EXPECT_EQ(first->AuthUser, "admin");

    ASSERT_TRUE(early.Send(std::string("Authorization: Basic ") + kAdminCredentials + "\r\n\r\n"));
    EXPECT_EQ(StatusLine(early.ReadAll(5000)), "HTTP/1.1 200 OK");
    // A new connection with the first start's credentials is refused, since the user is now
    // "other".
    EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 401 Authorization Required");
    // New connections get the new start's credentials, and this credential string is accepted
    // under them.
    EXPECT_EQ(StatusLine(Request("/", "b3RoZXI6dmV4dG8=")), "HTTP/1.1 200 OK");
}

TEST_F(ServerTest, ClosingAsksOnlyWhileTheServerRuns)
{
    // The test process has no event loop of its own to end.
    QApplication::setQuitOnLastWindowClosed(false);
    // With the server off, closing needs no answer, and no question is recorded.
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(Desktop->Questions.isEmpty());

    Form->show();
    StartOnLoopback();
    ASSERT_TRUE(Form->ServerSocket);
    // The operator answers No to the one question.
    Desktop->YesNoAnswers = {false};
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Desktop->Questions,
              QStringList{QStringLiteral("Tarvik|HTTP server is running\n\nAre you sure to close the application?")});
    EXPECT_TRUE(Form->isVisible());
    // A refused close leaves the window shown and the server running.
    EXPECT_TRUE(Form->ServerSocket);

    Desktop->YesNoAnswers = {true};
    EXPECT_TRUE(Form->close());
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(ServerTest, TheWwwPanelLinkOpensTheBoundAddress)
{
    StartOnLoopback();
    Form->LabelPanelWWWClick();
    Form->CheckBoxServer->setChecked(false);
    Start(QStringLiteral("0.0.0.0"), QStringLiteral("0"));
    Form->LabelPanelWWWClick();
    ASSERT_EQ(Desktop->Urls.size(), 2);
    EXPECT_TRUE(Desktop->Urls[0].startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_EQ(Desktop->Urls[1], QStringLiteral("http://localhost:%1").arg(Port()));
    // The busy cursor is showing while the browser is being opened, each time.
    EXPECT_EQ(Desktop->BusyCursorWhenOpened, (QList<bool>{true, true}));
    Form->CheckBoxServer->setChecked(false);

    // Stopped, the link opens nothing.
    Form->LabelPanelWWWClick();
    EXPECT_EQ(Desktop->Urls.size(), 2);
}

TEST_F(ServerTest, OnPortEightyTheLinkNamesNoPort)
{
    Start(QStringLiteral("127.0.0.1"), QStringLiteral("80"));
    // Binding port 80 may need privileges or be taken, so the test skips with the log lines when
    // the start fails.
    if (!Form->ServerSocket)
        GTEST_SKIP() << "port 80 is taken or not allowed here: " << NewLogLines().join('|').toStdString();
    Form->LabelPanelWWWClick();
    // Port 80 is the HTTP default, so the link leaves the port out.
    EXPECT_EQ(Desktop->Urls, QStringList{QStringLiteral("http://127.0.0.1")});
}

TEST_F(ServerTest, ThePageCarriesTheServersName)
{
    StartOnLoopback();
    const std::string answer = Request("/");
    EXPECT_NE(answer.find(Form->windowTitle().toStdString()), std::string::npos);
    // The page's placeholder token is replaced by the window title and none is left behind.
    EXPECT_EQ(answer.find("TARVIK_SERVER"), std::string::npos);
}

// The current folder is the process's; it is changed for one window only.
class CurrentFolder {
public:
    // Changes the process's current folder and remembers the previous one, which the destructor
    // restores.
    explicit CurrentFolder(const std::string& folder) : Previous(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(Previous); }
    // Copying is deleted, so the folder is restored once, by one object.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path Previous;
};

TEST_F(ServerTest, AnIndexFileInTheCurrentFolderReplacesTheBuiltInPage)
{
    // The fixture's window is closed so a new one can be built inside the chosen folder.
    Close();
    WriteFileText(Folder.Path("index.html"), "<p>Own page of TARVIK_SERVER</p>\n");
    {
        // Only the window's construction runs in the folder; it is restored before the server
        // starts, so the window must take the index file from the folder while being built.
        const CurrentFolder inFolder(Folder.Path());
        Form = std::make_unique<TFormTarvik>(Desktop);
    }
    Form->SettingsPlace = Place();
    // Waits until the new window is shown before starting the server from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isVisible(); }, 5000));
    StartOnLoopback();
    const std::string answer = Request("/");
    // The body is everything after the blank line that ends the headers.
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    // The placeholder in the file becomes the window title, and the file's LF line end is served
    // as CRLF.
    EXPECT_EQ(body, "<p>Own page of " + Form->windowTitle().toStdString() + "</p>\r\n");
    // The operator is told, once at each start, after the listening line.
    const QString listening = QStringLiteral("HTTP server is listening at: 127.0.0.1:%1...").arg(Port());
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Activation of the HTTP server..."), listening,
                                          QStringLiteral("Serving the control page from index.html in the current folder.")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 200 OK");
    // Three more requests add no further notice, so it is logged once per start, not per request.
    EXPECT_EQ(NewLogLines().count(QStringLiteral("Serving the control page from index.html in the current folder.")), 1);
}

// An "index.html" that is there but cannot be read is named in the log at
// each start, and browsers get the built-in page.
TEST_F(ServerTest, AnIndexFileThatCannotBeReadIsReportedAndTheBuiltInPageServed)
{
    Close();
    // A directory named index.html exists but cannot be read as a file, which gives the "Is a
    // directory" reason in the log.
    fs::create_directory(Folder.Path("index.html"));
    {
        const CurrentFolder inFolder(Folder.Path());
        Form = std::make_unique<TFormTarvik>(Desktop);
    }
    Form->SettingsPlace = Place();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isVisible(); }, 5000));
    StartOnLoopback();
    const QString listening = QStringLiteral("HTTP server is listening at: 127.0.0.1:%1...").arg(Port());
    EXPECT_EQ(NewLogLines(),
              (QStringList{QString(), QStringLiteral("Activation of the HTTP server..."), listening,
                           QStringLiteral("Cannot read index.html in the current folder (Is a directory); serving the "
                                          "built-in control page.")}));
    const std::string answer = Request("/");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    // The built-in page is served, with the window title in its title element.
    EXPECT_NE(answer.find("ptz_form"), std::string::npos);
    EXPECT_NE(answer.find("<title>" + Form->windowTitle().toStdString() + "</title>"), std::string::npos);
}

TEST_F(ServerTest, TheServerStopsWithTheWindow)
{
    StartOnLoopback();
    const uint16_t port = Port();
    ASSERT_TRUE(webtest::RawClient(port).IsConnected());
    Close();
    // Closing the window stops the server, so the port no longer accepts connections.
    EXPECT_FALSE(webtest::RawClient(port).IsConnected());
}

// A request with extra header lines; the whole answer.
std::string RequestWith(uint16_t port, const std::string& target, const std::string& headers)
{
    // Each line of `headers` must end in CRLF; the CRLF added after them ends the header block.
    webtest::RawClient browser(port);
    if (!browser.IsConnected() || !browser.Send("GET " + target + " HTTP/1.1\r\n" + headers + "\r\n"))
        return "<no exchange>";
    return browser.ReadAll(5000);
}

std::string Curl(const std::string& arguments, int& status)
{
    std::string output;
    // stderr is sent into the pipe too, so curl's error messages reach the test's output.
    FILE* pipe = ::popen(("curl -sS --max-time 20 " + arguments + " 2>&1").c_str(), "r");
    // If the pipe cannot be opened, `status` keeps the value the caller gave it and the output is
    // empty.
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    // pclose returns curl's wait status, which is 0 only when curl exited with 0.
    status = ::pclose(pipe);
    return output;
}

TEST_F(ServerTest, AnotherSitesRequestsAndReboundNamesReachNothing)
{
    ConnectSerial();
    Form->TimerDataReader->stop();
    Form->WebSecurity.AllowedHosts = QStringLiteral("station.example");
    StartOnLoopback();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(Port()) + "\r\n";
    const std::string credentials = "Authorization: Basic " + std::string(kAdminCredentials) + "\r\n";
    // Each is refused: a cross-site fetch, an origin that is not the host, and a Host header not
    // in the allowed list.
    for (const std::string& headers : {host + "Sec-Fetch-Site: cross-site\r\n" + credentials,
                                       host + "Origin: http://127.0.0.2:8000\r\n" + credentials,
                                       "Host: attacker.example\r\n" + credentials}) {
        EXPECT_EQ(StatusLine(RequestWith(Port(), "/?cmd=2&id=1&speed=32", headers)), "HTTP/1.1 403 Forbidden") << headers;
    }
    // No refused request left anything in the queue for this tick.
    Form->TimerDataReaderTimer();
    EXPECT_EQ(NothingMore(), "");

    // The host named in AllowedHosts is accepted and its command reaches the line on the next
    // tick.
    EXPECT_EQ(StatusLine(RequestWith(Port(), "/?cmd=2&id=1&speed=32", "Host: station.example\r\n" + credentials)),
              "HTTP/1.1 200 OK");
    Form->TimerDataReaderTimer();
    EXPECT_EQ(Received(7), "FF 01 00 02 20 00 23");
}

TEST_F(ServerTest, ALockedOutAddressIsNamedInTheLogOnce)
{
    Form->CheckBoxAuthenticate->setChecked(true);
    StartOnLoopback();
    const QString notice = QStringLiteral("Too many failed logins from 127.0.0.1; its requests are refused for a minute.");
    // Eight failed logins from this address pass the lockout point.
    for (int i = 0; i < 8; ++i)
        (void)Request("/", "d3Jvbmc6d3Jvbmc="); // wrong:wrong
    // Once locked out, even correct credentials are refused with 429.
    EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 429 Too Many Requests");
    // qWaitFor runs the event loop, so the notice can reach the log for up to 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return NewLogLines().contains(notice); }, 10000))
        << NewLogLines().join('|').toStdString();
    // A restart forgives nothing and says nothing new.
    Form->CheckBoxServer->setChecked(false);
    // The address is still locked out after the restart.
    StartOnLoopback();
    EXPECT_EQ(StatusLine(Request("/")), "HTTP/1.1 429 Too Many Requests");
    // Counting from the start of the log covers both starts, and the notice appears once across
    // them.
    LogStart = 0;
    EXPECT_EQ(NewLogLines().count(notice), 1);
}

TEST_F(ServerTest, WithHTTPSTheServerSpeaksTLSAndTheLinkSaysSo)
{
    TTempFolder folder;
    ASSERT_TRUE(MakeTestCertificate(folder.Path("panel.pem"), folder.Path("panel.key")));
    // HTTPS on, with the fresh certificate and key, and no allowed hosts.
    Form->WebSecurity = {true, QString::fromStdString(folder.Path("panel.pem")),
                         QString::fromStdString(folder.Path("panel.key")), QString()};
    StartOnLoopback();
    ASSERT_TRUE(Form->CheckBoxServer->isChecked());
    EXPECT_TRUE(NewLogLines().contains(QStringLiteral("The web panel speaks HTTPS only (TLS 1.2 or later).")))
        << NewLogLines().join('|').toStdString();
    int status = -1;
    // curl trusts only this certificate, so status 0 means the TLS handshake and the page both
    // succeeded.
    const std::string page = Curl("--cacert " + folder.Path("panel.pem") + " https://127.0.0.1:" +
                                      std::to_string(Port()) + "/",
                                  status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_NE(page.find("ptz_form"), std::string::npos);
    // A plain HTTP request gets no HTTP status line back from the TLS server.
    EXPECT_EQ(StatusLine(Request("/")).find("HTTP/"), std::string::npos);
    Form->LabelPanelWWWClick();
    ASSERT_EQ(Desktop->Urls.size(), 1);
    // With HTTPS on, the link's scheme is https.
    EXPECT_EQ(Desktop->Urls[0], QStringLiteral("https://127.0.0.1:%1").arg(Port()));
}

TEST_F(ServerTest, ACertificateThatCannotBeReadLeavesTheServerOff)
{
    // Neither file exists, so loading the certificate fails before the server listens.
    Form->WebSecurity = {true, QStringLiteral("/nonexistent/panel.pem"), QStringLiteral("/nonexistent/panel.key"), QString()};
    StartOnLoopback();
    EXPECT_EQ(NewLogLines(),
              (QStringList{QString(), QStringLiteral("Activation of the HTTP server..."),
                           QStringLiteral("HTTPS cannot start: cannot read the certificate file /nonexistent/panel.pem: "
                                          "No such file or directory."),
                           QString(), QStringLiteral("HTTP server disabled.")}));
    EXPECT_FALSE(Form->CheckBoxServer->isChecked());
    EXPECT_FALSE(Form->ServerSocket);
    // On the failure the messages tab is shown, as for a port in use.
    EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetMessages);
}

TEST_F(ServerTest, TheHTTPSDialogChangesTheSettingsOnlyWhileTheServerIsOff)
{
    Form->LabelHTTPSClick();
    ASSERT_TRUE(Form->HTTPSDialog);
    THTTPSDialog& dialog = *Form->HTTPSDialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000));
    dialog.CheckBoxHTTPS->setChecked(true);
    // With HTTPS checked and no certificate or key given, OK stays disabled.
    EXPECT_FALSE(dialog.ButtonOK->isEnabled());
    // The surrounding spaces are trimmed when the settings are taken.
    dialog.EditCertificate->setText(QStringLiteral(" /etc/tarvik/panel.pem "));
    // The key dialog answers with this path, and the path goes into the key edit.
    Desktop->FileAnswers = {QStringLiteral("/etc/tarvik/panel.key")};
    dialog.ButtonKey->click();
    EXPECT_EQ(dialog.EditKey->text(), "/etc/tarvik/panel.key");
    dialog.EditAllowedHosts->setText(QStringLiteral("station.example"));
    ASSERT_TRUE(dialog.ButtonOK->isEnabled());
    dialog.ButtonOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Form->WebSecurity.HTTPS);
    EXPECT_EQ(Form->WebSecurity.Certificate, "/etc/tarvik/panel.pem");
    EXPECT_EQ(Form->WebSecurity.Key, "/etc/tarvik/panel.key");
    EXPECT_EQ(Form->WebSecurity.AllowedHosts, "station.example");

    // Cancel keeps what was there.
    Form->LabelHTTPSClick();
    dialog.CheckBoxHTTPS->setChecked(false);
    // Cancel discards the unchecked HTTPS box.
    dialog.ButtonCancel->click();
    EXPECT_TRUE(Form->WebSecurity.HTTPS);

    Form->WebSecurity.HTTPS = false;
    StartOnLoopback();
    // The HTTPS settings link is disabled while the server runs and comes back after it stops.
    EXPECT_FALSE(Form->LabelHTTPS->isEnabled());
    Form->CheckBoxServer->setChecked(false);
    EXPECT_TRUE(Form->LabelHTTPS->isEnabled());
}

} // namespace
