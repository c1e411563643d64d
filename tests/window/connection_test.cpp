// Connecting and disconnecting on a pseudo-terminal and on loopback TCP,
// with the log lines, the enabled states and the red warning flash.

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QTabBar>

#include <cerrno>

#include "drive_fixture.h"
#include "gui/noted_item_delegate.h"
#include "station_fixture.h"
#include "support/fake_serial_tree.h"
#include "transport/system_error.h"

namespace {

// Turns Latin-1 literals into a QStringList so expected log lines can be written as a brace list;
// each "" becomes an empty QString, which is how the blank lines between log messages compare.
QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromLatin1(line));
    return list;
}

// Drive-test fixture with helpers for choosing the TCP page and for the checks every failed
// connect in this file shares.
class Connection : public TDriveTest {
protected:
    // Switches the port settings to the TCP page and types host and port as plain text, so tests
    // can pass an empty host, an empty port or an out-of-range number such as "70000".
    void UseTCP(const QString& host, const QString& port)
    {
        Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsTCP);
        Form->EditRemoteHost->setText(host);
        Form->EditRemotePort->setText(port);
    }

    // The state a failed connect leaves, red flash included.
    void ExpectFailedConnect() const
    {
        EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
        // Red is set by the warning and stays only while the colour-remover timer runs, so both
        // are checked together.
        EXPECT_EQ(Form->CheckBoxConnect->Color(), QColor(Qt::red));
        EXPECT_TRUE(Form->TimerDisconnectWarningColorRemover->isActive());
        EXPECT_FALSE(Form->TimerDataReader->isActive());
        EXPECT_TRUE(Form->PageControlPortSettings->isEnabled());
        // The messages page is brought to the front so the failure lines are on view.
        EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetMessages);
        EXPECT_FALSE(Form->SerialPort.IsOpen());
        EXPECT_FALSE(Form->TCPClientSocket.IsOpen());
        // No busy cursor may be left behind after the attempt ends.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // Every control on the port settings pages, and those beside them that
    // stay usable while connected.
    [[nodiscard]] std::vector<QWidget*> PortSettingControls() const
    {
        return {Form->PageControlPortSettings, Form->TabSheetPortSettingsSerial, Form->TabSheetPortSettingsTCP,
                Form->LabelPort,               Form->ComboBoxPort,               Form->LabelBaudrate,
                Form->ComboBoxSpeed,           Form->LabelRemoteHost,            Form->EditRemoteHost,
                Form->LabelRemotePort,         Form->EditRemotePort};
    }
    // The protocol choice, the echo and double-stop options and the connect box itself must stay
    // usable while connected; the connect box is the only way to disconnect.
    [[nodiscard]] std::vector<QWidget*> ControlsBeside() const
    {
        return {Form->ComboBoxProtocol, Form->CheckBoxShowCmd, Form->CheckBoxDoubleStopCmd, Form->CheckBoxConnect};
    }
};

TEST_F(Connection, SerialConnectAndDisconnect)
{
    // The slave side of the fixture's pseudo-terminal is typed as the port name; the test plays
    // the device on the master side.
    Form->ComboBoxPort->setEditText(QString::fromStdString(Pty.SlavePath()));
    // The rate is picked by its text, so the order of the list does not matter.
    Form->ComboBoxSpeed->setCurrentIndex(Form->ComboBoxSpeed->findText(QStringLiteral("9600")));
    Form->CheckBoxConnect->setChecked(true);

    const QString port = QString::fromStdString(Pty.SlavePath());
    // A serial connect logs a blank line, "Connecting....", "Connected.", then the port and the
    // rate, each ending in a full stop.
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Connecting...."), QStringLiteral("Connected."),
                                          QStringLiteral("Port: ") + port + QStringLiteral("."),
                                          QStringLiteral("Baudrate: 9600.")}));
    EXPECT_TRUE(Form->SerialPort.IsOpen());
    EXPECT_EQ(Form->SerialPort.DCB.BaudRate, 9600u);
    EXPECT_TRUE(Form->TimerDataReader->isActive());
    for (QWidget* control : PortSettingControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    for (QWidget* control : ControlsBeside())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The operator cannot switch the transport while connected.
    QTabBar* tabs = Form->PageControlPortSettings->tabBar();
    // The click goes through the tab bar, the operator's route, and aims at index 1, the TCP tab;
    // the page must stay on serial.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(Form->PageControlPortSettings->ActivePage(), Form->TabSheetPortSettingsSerial);

    // Only the lines logged by the disconnect are compared from here on.
    MarkLog();
    Form->CheckBoxConnect->setChecked(false);
    EXPECT_EQ(NewLogLines(), Lines({"", "Port not connected."}));
    EXPECT_FALSE(Form->SerialPort.IsOpen());
    EXPECT_FALSE(Form->TimerDataReader->isActive());
    // A disconnect the operator asked for leaves the plain button colour and starts no warning
    // timer, unlike a failure.
    EXPECT_EQ(Form->CheckBoxConnect->Color(), ButtonFaceColor());
    EXPECT_FALSE(Form->TimerDisconnectWarningColorRemover->isActive());
    for (QWidget* control : PortSettingControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    // Once disconnected the page may change again.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(Form->PageControlPortSettings->ActivePage(), Form->TabSheetPortSettingsTCP);
}

TEST_F(Connection, NoBaudRateChosenConfiguresTheLineAt2400)
{
    Form->ComboBoxPort->setEditText(QString::fromStdString(Pty.SlavePath()));
    // Guards the premise: with no item chosen, the line must still be set up at a defined rate.
    ASSERT_EQ(Form->ComboBoxSpeed->currentIndex(), -1);
    Form->CheckBoxConnect->setChecked(true);
    // Only the last line is checked; the rest of the connect log is covered by the test above.
    EXPECT_EQ(NewLogLines().last().toStdString(), "Baudrate: 2400.");
    EXPECT_EQ(Form->SerialPort.DCB.BaudRate, 2400u);
}

TEST_F(Connection, AMissingDeviceFailsWithTheSystemsReasonAndARedFlash)
{
    Form->ComboBoxPort->setEditText(QStringLiteral("/dev/tarvik-no-such-port"));
    // Started before the connect, so the elapsed time covers the whole red period from the warning
    // on.
    QElapsedTimer clock;
    clock.start();
    Form->CheckBoxConnect->setChecked(true);

    // "?" is what comes back when the system gives no text; the assertion makes sure a real reason
    // exists, otherwise the expected line would not tell a reason from its absence.
    const std::string reason = GetSystemErrorText(ENOENT, "?");
    ASSERT_NE(reason, "?");
    // A failed connect logs the error with its reason, then a blank line and "Port not
    // connected.".
    const QStringList expected{QString(), QStringLiteral("Connecting...."),
                               QString::fromStdString("Error opening port - " + reason + "."), QString(),
                               QStringLiteral("Port not connected.")};
    EXPECT_EQ(NewLogLines(), expected);
    ExpectFailedConnect();

    // Plain again about 2000 ms after the warning; a coarse timer may fire up to 5 % early,
    // and the two clocks round their milliseconds apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->CheckBoxConnect->Color() == ButtonFaceColor(); }, 8000));
    // Worked bound: 2000 ms less 5 % is 1900 ms; allowing for the two clocks rounding apart leaves
    // 1850 ms. The 8000 ms wait above is only a generous upper limit.
    EXPECT_GE(clock.elapsed(), 1850);
    EXPECT_FALSE(Form->TimerDisconnectWarningColorRemover->isActive());
}

TEST_F(Connection, ARefusedPortNameGivesNoStaleReason)
{
    // None of these names yields a system reason, so each must end with "?" rather than whatever
    // error was last set.
    for (const char* name : {"com1", "COM0", "COM", ""}) {
        // An error left over from some other call must not be shown as the reason.
        SetLastSystemError(ECONNREFUSED);
        // Marked on each pass, so every name's lines are compared on their own.
        MarkLog();
        Form->ComboBoxPort->setEditText(QString::fromLatin1(name));
        Form->CheckBoxConnect->setChecked(true);
        EXPECT_EQ(NewLogLines(), Lines({"", "Connecting....", "Error opening port - ?.", "", "Port not connected."}))
            << name;
        // The failure unticks the box again, so the next pass's setChecked(true) triggers a fresh
        // connect.
        ExpectFailedConnect();
    }
}

TEST_F(Connection, APortInUseIsRefused)
{
    // A second socket opens the same slave path first and keeps it open for the whole test.
    TCOMSocket other;
    ASSERT_TRUE(other.SetPortName(Pty.SlavePath()));
    ASSERT_TRUE(other.Open());
    Form->ComboBoxPort->setEditText(QString::fromStdString(Pty.SlavePath()));
    Form->CheckBoxConnect->setChecked(true);
    const QStringList lines = NewLogLines();
    // The five lines of a failed connect; index 2 holds the error and the system's text for a busy
    // device.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2].toStdString(), "Error opening port - " + GetSystemErrorText(EBUSY, "?") + ".");
    ExpectFailedConnect();
}

TEST_F(Connection, TCPConnectAndDisconnect)
{
    // The form connects to this listener's port on loopback.
    TLoopbackListener remote;
    UseTCP(QStringLiteral("127.0.0.1"), QString::number(remote.Port()));
    Form->CheckBoxConnect->setChecked(true);

    // A TCP connect logs only the endpoint after "Connecting....", with no rate lines.
    const QString endpoint = QStringLiteral("127.0.0.1:") + QString::number(remote.Port());
    EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Connecting...."),
                                          QStringLiteral("Connected to: ") + endpoint + QStringLiteral(".")}));
    EXPECT_TRUE(Form->TCPClientSocket.IsOpen());
    EXPECT_TRUE(Form->TimerDataReader->isActive());
    for (QWidget* control : PortSettingControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Accepted only after the form reports connected: the connection completes in the listen queue
    // before the test takes it.
    const std::unique_ptr<TIPSocket> peer = remote.Accept();
    ASSERT_NE(peer, nullptr);

    MarkLog();
    Form->CheckBoxConnect->setChecked(false);
    EXPECT_EQ(NewLogLines(), Lines({"", "Port not connected."}));
    EXPECT_FALSE(Form->TCPClientSocket.IsOpen());
    EXPECT_FALSE(Form->TimerDataReader->isActive());
    EXPECT_EQ(Form->CheckBoxConnect->Color(), ButtonFaceColor());
    for (QWidget* control : PortSettingControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    // The remote host sees the connection end.
    uint8_t byte = 0;
    EXPECT_EQ(peer->Receive(&byte, 1, 2000), 0u);
}

TEST_F(Connection, AnUnresolvableHostIsReported)
{
    // An empty host name fails in the resolver without asking any name server.
    UseTCP(QString(), QStringLiteral("80"));
    Form->CheckBoxConnect->setChecked(true);
    // The endpoint printed is the typed host, here empty, so the line ends in ": .".
    EXPECT_EQ(NewLogLines(),
              Lines({"", "Connecting....", "Remote host not resolved: .", "", "Port not connected."}));
    ExpectFailedConnect();
}

TEST_F(Connection, ARefusedConnectionIsReportedWithTheEndpoint)
{
    // The listener is closed on leaving the block, so nothing listens on its port any more and
    // connecting there is refused.
    uint16_t port = 0;
    {
        TLoopbackListener closed;
        port = closed.Port();
    }
    // The second pass leaves the port field empty; the endpoint in the log then shows port 0.
    for (const QString& typed : {QString::number(port), QString()}) {
        MarkLog();
        UseTCP(QStringLiteral("127.0.0.1"), typed);
        Form->CheckBoxConnect->setChecked(true);
        const QString endpoint = QStringLiteral("127.0.0.1:") + QString::number(typed.isEmpty() ? 0 : port);
        EXPECT_EQ(NewLogLines(), (QStringList{QString(), QStringLiteral("Connecting...."),
                                              QStringLiteral("Remote host not respond: ") + endpoint + QStringLiteral("."),
                                              QString(), QStringLiteral("Port not connected.")}));
        ExpectFailedConnect();
    }
}

TEST_F(Connection, ThePortNumberIsKeptIn16Bits)
{
    // Worked number: 70000 − 65536 = 4464, the typed port kept in 16 bits. The listener asks for
    // that port itself.
    TLoopbackListener remote(4464);
    UseTCP(QStringLiteral("127.0.0.1"), QStringLiteral("70000"));
    Form->CheckBoxConnect->setChecked(true);
    const QStringList lines = NewLogLines();
    ASSERT_GE(lines.size(), 3);
    // When 4464 could not be bound because something else holds it, the connect may go anywhere,
    // so only the endpoint at the end of the line is checked.
    if (remote.Bound)
        EXPECT_EQ(lines[2].toStdString(), "Connected to: 127.0.0.1:4464.");
    else
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral("127.0.0.1:4464."))) << lines[2].toStdString();
}

TEST_F(Connection, TheConnectBoxFollowsTheNetworkOnTheTCPPage)
{
    ASSERT_TRUE(NetworkReady());
    QTabBar* tabs = Form->PageControlPortSettings->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(Form->CheckBoxConnect->isEnabled());

    // The network layer down, as after a failed start-up.
    while (NetworkReady())
        NetworkShutdown();
    // The connect box's enabled state is decided when the page changes: it stays usable on the
    // serial page and is disabled on the TCP page while the network is down.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_TRUE(Form->CheckBoxConnect->isEnabled());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_FALSE(Form->CheckBoxConnect->isEnabled());
    // Nothing restores the stored connection then.
    Form->RestoreConnection(1, true);
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
    EXPECT_TRUE(NewLogLines().isEmpty());
    Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsSerial);
    // The page was switched programmatically, so the change handler is called by hand to
    // re-evaluate the connect box.
    Form->PageControlPortSettingsChange();
    EXPECT_TRUE(Form->CheckBoxConnect->isEnabled());

    // The network and the form's flag are restored, so later tests in the same process find the
    // network up.
    ASSERT_TRUE(NetworkStartup());
    Form->NetworkStarted = true;
}

TEST_F(Connection, RestoringTheConnectionChoosesThePageAndConnects)
{
    TLoopbackListener remote;
    Form->EditRemoteHost->setText(QStringLiteral("127.0.0.1"));
    Form->EditRemotePort->setText(QString::number(remote.Port()));
    // Mode 1 selects the TCP page and, with true, connects to the host and port in the edits.
    Form->RestoreConnection(1, true);
    EXPECT_EQ(Form->PageControlPortSettings->ActivePage(), Form->TabSheetPortSettingsTCP);
    EXPECT_TRUE(Form->TCPClientSocket.IsOpen());
    EXPECT_TRUE(NewLogLines().last().startsWith(QStringLiteral("Connected to: ")));
    Form->CheckBoxConnect->setChecked(false);

    // An index out of range is the serial page; not connecting logs nothing.
    for (const int mode : {-1, 2, 0}) {
        // Starts from the TCP page each time, so the switch to serial is observable.
        Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsTCP);
        MarkLog();
        Form->RestoreConnection(mode, false);
        EXPECT_EQ(Form->PageControlPortSettings->ActivePage(), Form->TabSheetPortSettingsSerial) << mode;
        EXPECT_TRUE(NewLogLines().isEmpty());
    }
    Form->ComboBoxPort->setEditText(QString::fromStdString(Pty.SlavePath()));
    // Mode 0 with connecting asked opens the serial port typed above.
    Form->RestoreConnection(0, true);
    EXPECT_TRUE(Form->SerialPort.IsOpen());
}

TEST_F(Connection, TheDropDownRefillsThePortListAndKeepsTheTypedName)
{
    // A stale entry that the refill must drop, with a typed name absent from any list that must
    // survive it.
    Form->ComboBoxPort->clear();
    Form->ComboBoxPort->addItem(QStringLiteral("/dev/ttyGone0"));
    Form->ComboBoxPort->setEditText(QStringLiteral("COM7"));
    Form->ComboBoxPortDropDown();
    std::vector<std::string> ports;
    // The fresh list the drop-down is expected to hold, in the same order.
    ListCOMPorts(ports);
    ASSERT_EQ(Form->ComboBoxPort->count(), static_cast<int>(ports.size()));
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(Form->ComboBoxPort->itemText(static_cast<int>(i)).toStdString(), ports[i]);
    EXPECT_EQ(Form->ComboBoxPort->currentText().toStdString(), "COM7");
}

TEST_F(Connection, SetControlsEnabledReachesGrandchildrenOnlyWhenRecursive)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    auto* grandchild = new QWidget(child);
    grandchild->setEnabled(false);
    // Non-recursive enabling reaches only direct children, so the grandchild disabled beforehand
    // stays disabled.
    TFormTarvik::SetControlsEnabled(&parent, true, false);
    EXPECT_TRUE(child->isEnabled());
    EXPECT_FALSE(grandchild->isEnabled());
    TFormTarvik::SetControlsEnabled(&parent, true, true);
    EXPECT_TRUE(grandchild->isEnabled());
    TFormTarvik::SetControlsEnabled(&parent, false, true);
    // Qt sets WA_ForceDisabled only on a widget disabled explicitly, so this shows that the
    // grandchild was disabled itself and not merely through its parent.
    EXPECT_TRUE(child->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_TRUE(grandchild->testAttribute(Qt::WA_ForceDisabled));
}

// The positioner's end of the line goes away while the station only
// listens: the next tick finds it gone, says so and disconnects, rather
// than leaving the box ticked on a dead line until something is sent.
TEST_F(Connection, TheDeviceVanishingUnderAConnectedPortEndsCleanly)
{
    ConnectSerial();
    Form->CheckBoxShowCmd->setChecked(true);
    // The reader timer is stopped so the test runs the tick itself below.
    Form->TimerDataReader->stop();
    // Bytes are left waiting for the reader, and the 50 ms wait lets them reach the slave side
    // before the master end is closed.
    Pty.WriteMaster(Bytes("00 11"));
    QTest::qWait(50);
    Pty.CloseMaster();

    QElapsedTimer clock;
    clock.start();
    Form->TimerDataReaderTimer();
    // The tick must return promptly rather than block on the dead line; 10000 ms is a generous
    // bound.
    EXPECT_LT(clock.elapsed(), 10000) << "the tick ends on a vanished device";
    const QStringList lines = NewLogLines();
    const QString gone = QStringLiteral("Serial port %1 disappeared.").arg(QString::fromStdString(Pty.SlavePath()));
    ASSERT_TRUE(lines.contains(gone)) << lines.join(QLatin1Char('|')).toStdString();
    // Lines before the "disappeared" message, such as the received bytes, are not pinned; from it
    // on, exactly these three follow.
    EXPECT_EQ(lines.mid(lines.indexOf(gone)), (QStringList{gone, QString(), QStringLiteral("Port not connected.")}));
    EXPECT_FALSE(Form->CheckBoxConnect->isChecked());
    EXPECT_EQ(Form->CheckBoxConnect->Color(), QColor(Qt::red));
    EXPECT_EQ(Form->PageControlBottom->ActivePage(), Form->TabSheetMessages);
    EXPECT_FALSE(Form->SerialPort.IsOpen());
    EXPECT_FALSE(Form->TimerDataReader->isActive());
    EXPECT_TRUE(Form->PageControlPortSettings->isEnabled());
}

// The line goes away while a held movement is being repeated: the next
// repetition finds it gone and ends with the failed-send report.
TEST_F(Connection, TheDeviceVanishingWhileAMovementIsSentEndsCleanly)
{
    ConnectSerial();
    // Only the send path is to notice here.
    Form->TimerDataReader->stop();
    // Holding the button starts the repeater; its first frame is read before the line goes away.
    QTest::mousePress(Form->SpeedButtonUp, Qt::LeftButton);
    ASSERT_TRUE(Form->TimerCommandRepeater->isActive());
    ASSERT_EQ(Received(7), "FF 01 00 08 00 FF 08");
    Pty.CloseMaster();

    // The next repetition fails on the closed line and unticks the box; 5000 ms is a generous
    // bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->CheckBoxConnect->isChecked(); }, 5000));
    const QStringList lines = NewLogLines();
    EXPECT_EQ(lines, (QStringList{QString(), QStringLiteral("Command not sent."), QString(),
                                  QStringLiteral("Port not connected.")}));
    EXPECT_EQ(Form->CheckBoxConnect->Color(), QColor(Qt::red));
    EXPECT_FALSE(Form->SerialPort.IsOpen());
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    // Released so the button is not left held down.
    QTest::mouseRelease(Form->SpeedButtonUp, Qt::LeftButton);
}

// A USB adapter on a fake tree whose device node leads to the
// pseudo-terminal, so its stable name opens the line the test plays.
class StablePortName : public StationTest {
protected:
    // The adapter's stable name, used as it stands to build the by-name path of the fake tree.
    static constexpr const char* kStableName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

    void SetUp() override
    {
        // A plain port and a USB port with vendor, model and serial; the USB port's device node
        // leads to the pseudo-terminal, and the stable name is a relative link back to that port.
        Fake.AddPort("ttyS0", "4");
        Fake.AddUsbPort("ttyUSB0", 2, {"FTDI", "FT232R USB UART", "A50285BI"});
        Fake.AddDeviceNode("ttyUSB0", Pty.SlavePath());
        Fake.AddStableName(kStableName, "../../ttyUSB0");
    }

    // Points the form's port search at the fake sysfs and device roots; each test calls it after
    // Open().
    void UseFakeTree() { Form->SerialPortTree = {Fake.SysfsRoot(), Fake.DevRoot()}; }
    [[nodiscard]] QString StablePath() const { return QString::fromStdString(Fake.StableNamePath(kStableName)); }

    TFakeSerialTree Fake;
};

// Shows what the list's delegate makes of an item.
class TShownItem : public TNotedItemDelegate {
public:
    using TNotedItemDelegate::TNotedItemDelegate;

    [[nodiscard]] QString Text(const QModelIndex& index) const
    {
        // initStyleOption is protected in the delegate's Qt base class; this subclass exposes the
        // text the delegate would draw for the item.
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }
};

TEST_F(StablePortName, TheDropDownShowsItBesideItsDeviceWithTheAdaptersName)
{
    Open();
    UseFakeTree();
    Form->ComboBoxPort->setEditText(QStringLiteral("COM3"));
    // Opening the popup refills the list from the fake tree.
    Form->ComboBoxPort->showPopup();

    TComboBox& box = *Form->ComboBoxPort;
    const QString dev = QString::fromStdString(Fake.DevRoot());
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), dev + "/ttyS0");
    EXPECT_EQ(box.itemText(1), dev + "/ttyUSB0");
    EXPECT_EQ(box.itemText(2), StablePath());
    // The typed name survives the refill.
    EXPECT_EQ(box.currentText(), "COM3");

    // The box really uses the noted delegate, so what TShownItem renders matches the list.
    ASSERT_NE(qobject_cast<TNotedItemDelegate*>(box.itemDelegate()), nullptr);
    const TShownItem shown;
    const auto index = [&](int row) { return box.model()->index(row, 0); };
    EXPECT_EQ(shown.Text(index(0)), dev + "/ttyS0");
    // The adapter's description follows the device path after two spaces; the stable name's note
    // also names the device it leads to.
    EXPECT_EQ(shown.Text(index(1)), dev + "/ttyUSB0  (FTDI FT232R USB UART, serial A50285BI)");
    EXPECT_EQ(shown.Text(index(2)), StablePath() + "  (ttyUSB0: FTDI FT232R USB UART, serial A50285BI)");
    // The open list is wide enough for the longest of them.
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    // The popup is measured once visible; its viewport must fit the longest rendered text, the
    // stable name with its note.
    EXPECT_GE(list->viewport()->width(), QFontMetrics(list->font()).horizontalAdvance(shown.Text(index(2))));
    box.hidePopup();
}

TEST_F(StablePortName, ChosenItIsOpenedStoredAndReopenedByThatName)
{
    Open();
    UseFakeTree();
    TComboBox& box = *Form->ComboBoxPort;
    box.showPopup();
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    // Row 2 is the stable name; Return in the list picks it the way the operator would.
    list->setCurrentIndex(box.model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));
    EXPECT_EQ(box.currentText(), StablePath());

    Form->CheckBoxConnect->setChecked(true);
    ASSERT_TRUE(Form->SerialPort.IsOpen()) << Form->Memo->Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Form->SerialPort.DevicePath(), Fake.StableNamePath(kStableName));
    // Sends a stop through the port opened by the stable name and checks that it reaches the
    // pseudo-terminal.
    ASSERT_TRUE(Form->SendCommand(1, 0, 0));
    EXPECT_EQ(Received(7), "FF 01 00 00 00 00 01");

    Close();
    const std::string saved = ReadFileText(IniPath());
    // The setting is looked for as a whole line with CRLF ending, holding the stable name's path
    // rather than the device it leads to.
    EXPECT_NE(saved.find("\nPort=" + Fake.StableNamePath(kStableName) + "\r\n"), std::string::npos) << saved;

    // Stored connected, it is opened again at start by the same name.
    Open();
    EXPECT_EQ(Form->ComboBoxPort->currentText(), StablePath());
    ASSERT_TRUE(Form->SerialPort.IsOpen()) << Form->Memo->Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Form->SerialPort.DevicePath(), Fake.StableNamePath(kStableName));
    ASSERT_TRUE(Form->SendCommand(1, 0, 0));
    EXPECT_EQ(Received(7), "FF 01 00 00 00 00 01");
}

} // namespace
