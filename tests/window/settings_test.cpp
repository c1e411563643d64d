// The settings file through the real window: what a start restores, what
// closing writes, in which order, and where.

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "common/ini_file.h"
#include "monitor/tformbusmonitor.h"
#include "video/tformvideo.h"
#include "station_fixture.h"
#include "support/run_in_child.h"
#include "support/spawned_process.h"
#include "support/station_options.h"
#include "web/loopback.h"

namespace {

namespace fs = std::filesystem;

// The MQTT bridge's keys, the engine's newest, written after the others.
constexpr size_t kMqttKeyCount = 13;
// The video window's keys after them, last of all, for a window never
// placed and no source: whether it is open, and the latency.
constexpr size_t kUnplacedVideoKeyCount = 2;

std::string FileText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> FileLines(const std::string& path)
{
    const std::string text = ReadFileText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Value(const std::string& path, const std::string& key)
{
    return TIniFile(path).ReadString("Settings", key, "<missing>");
}

std::string ShownBytes(const TCustomCommand& command)
{
    return Hex(command.Bytes.data(), command.ByteCount);
}

class SettingsTest : public StationTest {};

// Every key, each with a value the window would not have by itself, in the
// order a save writes them.
struct TFullFile {
    uint16_t RemotePort = 0;
    uint16_t ServerPort = 0;
    std::string MacroFile;

    [[nodiscard]] std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines = {
            "[Settings]",
            "Left=40",
            "Top=30",
            "Port=/dev/ttyS9",
            "PortSpeed=19200",
            "RemoteHost=127.0.0.1",
            "RemotePort=" + std::to_string(RemotePort),
            "CustomPresetN=77",
            "ID=12",
            "PTZSpeed=45",
            "ShowCmd=1",
            "DoubleStop=0",
            "Protocol=1",
            "PageControlTopPageIndex=1",
            "ServerHTTPLocalPort=" + std::to_string(ServerPort),
            "Authenticate=1",
            "AuthenticateUser=operator",
            "AuthenticatePass=s3cret",
            "ServerHTTPLocalAddress=127.0.0.1",
            "ServerHTTP=1",
        };
        for (int i = 0; i < kCustomCommandCount; ++i) {
            const std::string n = std::to_string(i);
            lines.push_back("CustomCommandType" + n + "=" + std::to_string(Type(i)));
            lines.push_back("CustomCommandCaption" + n + "=" + Caption(i));
            lines.push_back("CustomCommandPresetID" + n + "=" + std::to_string(200 + i));
            const std::vector<uint8_t> bytes = CommandBytes(i);
            lines.push_back("CustomCommandBytes" + n + "=" + BytesToHexText(bytes.data(), bytes.size()));
        }
        lines.insert(lines.end(), {
                                      "SocketMode=1",
                                      "Connected=1",
                                      "MacroFile=" + MacroFile,
                                      "MacroLoop=1",
                                      "GamepadController=Desk Pad",
                                  });
        for (const TGamepadKind kind : {TGamepadKind::Controller, TGamepadKind::Joystick}) {
            const TGamepadBindings bindings = Bindings(kind);
            const std::string prefix = kind == TGamepadKind::Controller ? "GamepadBinding" : "GamepadJoystickBinding";
            for (size_t i = 0; i < kGamepadActionCount; ++i)
                lines.push_back(prefix + std::string(ActionInfo(ActionAt(i)).Key) + "=" + BindingText(kind, bindings[i]));
        }
        lines.insert(lines.end(), {"BusMonitorLeft=60",
                                   "BusMonitorTop=50",
                                   "BusMonitorWidth=700",
                                   "BusMonitorHeight=420",
                                   "BusMonitorOpen=1",
                                   "BusMonitorFilterID=3",
                                   "BusMonitorFilterDirection=2",
                                   "BusMonitorFilterCommand=preset",
                                   "ServerHTTPAllowedHosts=station.example, cam.example",
                                   "ServerHTTPS=0",
                                   "ServerHTTPSCertificate=/etc/tarvik/panel.pem",
                                   "ServerHTTPSKey=/etc/tarvik/panel.key",
                                   // Off, so the window does not try the broker.
                                   "MQTT=0",
                                   "MQTTHost=broker.example",
                                   "MQTTPort=8883",
                                   "MQTTUser=cam",
                                   "MQTTPass=secret",
                                   "MQTTCAFile=/etc/tarvik/ca.pem",
                                   "MQTTCertFile=/etc/tarvik/station.pem",
                                   "MQTTKeyFile=/etc/tarvik/station.key",
                                   "MQTTBaseTopic=site/north",
                                   "MQTTStation=mast",
                                   "MQTTDevices=1-4",
                                   "MQTTDiscovery=1",
                                   "MQTTRawFrames=1",
                                   "VideoLeft=80",
                                   "VideoTop=70",
                                   "VideoWidth=640",
                                   "VideoHeight=400",
                                   "VideoOpen=1",
                                   "VideoLatency=120",
                                   "VideoSource3=rtsp://127.0.0.1:9/view",
                                   "VideoLensFov3=55.5",
                                   "VideoZoomRatio3=30",
                                   "VideoSource12=/dev/video97",
                                   "VideoZoomRatio200=12.5"});
        return lines;
    }

    // Rebound here and there, so what is restored is not the default.
    static TGamepadBindings Bindings(TGamepadKind kind)
    {
        TGamepadBindings bindings = DefaultBindings(kind);
        if (kind == TGamepadKind::Controller) {
            (void)Rebind(bindings, TGamepadAction::Stop, {TControlKind::Button, cbGuide, 0});
            (void)Rebind(bindings, TGamepadAction::Tilt, {TControlKind::Axis, caRightY, -1});
        } else {
            (void)Rebind(bindings, TGamepadAction::Up, {TControlKind::Hat, 0, hatUp});
            bindings[IndexOf(TGamepadAction::Preset8)].clear();
        }
        return bindings;
    }

    static int Type(int i) { return i == 16 ? 7 : std::array{0, 2, 3}[i % 3]; }
    static std::string Caption(int i) { return i == 5 ? "K\xC4\x85t" : "Cmd " + std::to_string(i); }
    static std::vector<uint8_t> CommandBytes(int i)
    {
        std::vector<uint8_t> bytes;
        for (int k = 0; k < std::min(i + 1, kCustomCommandMaxBytes); ++k)
            bytes.push_back(static_cast<uint8_t>(0xA0 + i + k));
        return bytes;
    }
};

TEST_F(SettingsTest, EveryKeyIsRestoredAndWrittenBackInItsOrder)
{
    uint16_t remotePort = 0;
    const std::unique_ptr<TIPSocket> remote = webtest::ListenOnLoopback(remotePort);
    ASSERT_TRUE(remote);
    TFullFile file{remotePort, FreeLoopbackPort(), Folder.Path("patrol.macro")};
    ASSERT_NE(file.ServerPort, 0);
    std::vector<std::string> written = file.Lines();
    // A key added by hand is not kept.
    std::vector<std::string> withExtra = written;
    withExtra.insert(withExtra.begin() + 5, "Extra=1");
    WriteFileText(IniPath(), FileText(withExtra));

    Open();
    TFormTarvik& form = *Form;
    EXPECT_EQ(form.pos(), QPoint(40, 30));
    EXPECT_EQ(form.ComboBoxPort->currentText(), "/dev/ttyS9");
    EXPECT_EQ(form.EditMqttHost->text(), "broker.example");
    EXPECT_EQ(form.EditMqttBaseTopic->text(), "site/north");
    EXPECT_TRUE(form.CheckBoxMqttRawFrames->isChecked());
    EXPECT_FALSE(form.CheckBoxMqtt->isChecked());
    EXPECT_EQ(form.ComboBoxSpeed->currentText(), "19200");
    EXPECT_EQ(form.EditRemoteHost->text(), "127.0.0.1");
    EXPECT_EQ(form.EditRemotePort->text(), QString::number(remotePort));
    EXPECT_EQ(form.EditCustomPresetN->text(), "77");
    EXPECT_EQ(form.ButtonCustomPresetN->text(), "77");
    EXPECT_EQ(form.EditID->text(), "12");
    EXPECT_EQ(form.EditSpeed->text(), "45");
    EXPECT_TRUE(form.CheckBoxShowCmd->isChecked());
    EXPECT_FALSE(form.CheckBoxDoubleStopCmd->isChecked());
    EXPECT_EQ(form.ComboBoxProtocol->currentIndex(), 1);
    EXPECT_EQ(form.PageControlTop->ActivePage(), form.TabSheetPelcoAnalyzer);
    EXPECT_EQ(form.PageControlBottom->ActivePage(), form.TabSheetMessages);
    EXPECT_EQ(form.EditLocalPort->text(), QString::number(file.ServerPort));
    EXPECT_TRUE(form.CheckBoxAuthenticate->isChecked());
    EXPECT_EQ(form.EditAuthUser->text(), "operator");
    EXPECT_EQ(form.EditAuthPass->text(), "s3cret");
    EXPECT_EQ(form.ComboBoxLocalAddress->currentText(), "127.0.0.1");
    EXPECT_TRUE(form.CheckBoxServer->isChecked());
    ASSERT_TRUE(form.ServerSocket);
    for (int i = 0; i < kCustomCommandCount; ++i) {
        const TCustomCommand& command = form.CustomCommands[i];
        EXPECT_EQ(command.CommandType, TFullFile::Type(i)) << i;
        EXPECT_EQ(command.Caption, TFullFile::Caption(i)) << i;
        EXPECT_EQ(form.CustomCommandButtons[i]->text(), QString::fromStdString(TFullFile::Caption(i))) << i;
        EXPECT_EQ(command.PresetNumber, 200 + i) << i;
        EXPECT_EQ(ShownBytes(command), Hex(TFullFile::CommandBytes(i))) << i;
    }
    EXPECT_EQ(form.PageControlPortSettings->ActivePage(), form.TabSheetPortSettingsTCP);
    EXPECT_TRUE(form.CheckBoxConnect->isChecked());
    EXPECT_TRUE(form.TCPClientSocket.IsOpen());
    EXPECT_EQ(form.MacroFileName, QString::fromStdString(file.MacroFile));
    EXPECT_TRUE(form.CheckBoxMacroLoop->isChecked());
    EXPECT_EQ(form.GamepadChosen, "Desk Pad");
    for (const TGamepadKind kind : {TGamepadKind::Controller, TGamepadKind::Joystick})
        EXPECT_EQ(form.GamepadBindings[static_cast<size_t>(kind)], TFullFile::Bindings(kind));
    EXPECT_TRUE(form.BusMonitor->isVisible());
    EXPECT_EQ(form.BusMonitor->pos(), QPoint(60, 50));
    EXPECT_EQ(form.BusMonitor->size(), QSize(700, 420));
    EXPECT_EQ(form.BusMonitor->EditFilterID->text(), "3");
    EXPECT_EQ(form.BusMonitor->ComboBoxFilterDirection->currentIndex(), 2);
    EXPECT_EQ(form.BusMonitor->ComboBoxFilterCommand->currentText(), "preset");
    EXPECT_TRUE(form.VideoWindow->isVisible());
    EXPECT_EQ(form.VideoWindow->pos(), QPoint(80, 70));
    EXPECT_EQ(form.VideoWindow->size(), QSize(640, 400));
    EXPECT_EQ(form.VideoWindow->DeviceID(), 12);
    const TVideoSettings video = form.VideoWindow->Settings();
    EXPECT_EQ(video.LatencyMs, 120);
    const std::map<int, TVideoDeviceSettings> devices = {
        {3, {QStringLiteral("rtsp://127.0.0.1:9/view"), 55.5, 30.0}},
        {12, {QStringLiteral("/dev/video97"), std::nullopt, std::nullopt}},
        {200, {QString(), std::nullopt, 12.5}},
    };
    EXPECT_EQ(video.Devices, devices);
    EXPECT_EQ(form.WebSecurity.AllowedHosts, "station.example, cam.example");
    EXPECT_FALSE(form.WebSecurity.HTTPS);
    EXPECT_EQ(form.WebSecurity.Certificate, "/etc/tarvik/panel.pem");
    EXPECT_EQ(form.WebSecurity.Key, "/etc/tarvik/panel.key");
    ASSERT_TRUE(form.ClientData);
    EXPECT_EQ(form.ClientData->Source.AllowedHosts, (std::vector<std::string>{"station.example", "cam.example"}));

    // The server runs with the restored address, port and credentials.
    webtest::RawClient browser(file.ServerPort);
    ASSERT_TRUE(browser.IsConnected());
    ASSERT_TRUE(browser.Send("GET / HTTP/1.1\r\nAuthorization: Basic b3BlcmF0b3I6czNjcmV0\r\n\r\n"));
    EXPECT_EQ(browser.ReadAll(5000).substr(0, 15), "HTTP/1.1 200 OK");

    Close();
    const std::vector<std::string> saved = FileLines(IniPath());
    ASSERT_EQ(saved.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(saved[i], written[i]) << "line " << i + 1;
}

TEST_F(SettingsTest, AFirstStartShowsTheDefaults)
{
    Open();
    TFormTarvik& form = *Form;
    const QRect screen = form.screen()->geometry();
    // The frame is not known before the first showing.
    const QSize outer = form.size();
    EXPECT_EQ(form.pos(), QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
    EXPECT_EQ(form.ComboBoxPort->currentText(), "COM1");
    EXPECT_EQ(form.ComboBoxSpeed->currentText(), "2400");
    EXPECT_EQ(form.EditRemoteHost->text(), "");
    EXPECT_EQ(form.EditRemotePort->text(), "8000");
    EXPECT_EQ(form.EditCustomPresetN->text(), "16");
    EXPECT_EQ(form.EditID->text(), "1");
    EXPECT_EQ(form.EditSpeed->text(), "30");
    EXPECT_FALSE(form.CheckBoxShowCmd->isChecked());
    EXPECT_TRUE(form.CheckBoxDoubleStopCmd->isChecked());
    EXPECT_EQ(form.ComboBoxProtocol->currentIndex(), 0);
    EXPECT_EQ(form.PageControlTop->ActivePage(), form.TabSheetPTZDriver);
    EXPECT_EQ(form.PageControlBottom->ActivePage(), form.TabSheetMessages);
    EXPECT_EQ(form.EditLocalPort->text(), "80");
    EXPECT_FALSE(form.CheckBoxAuthenticate->isChecked());
    EXPECT_FALSE(form.EditAuthUser->isEnabled());
    EXPECT_FALSE(form.EditAuthPass->isEnabled());
    EXPECT_EQ(form.EditAuthUser->text(), "admin");
    EXPECT_EQ(form.EditAuthPass->text(), "vexto");
    EXPECT_EQ(form.ComboBoxLocalAddress->currentIndex(), 0);
    EXPECT_EQ(form.ComboBoxLocalAddress->currentText(), "0.0.0.0");
    EXPECT_FALSE(form.CheckBoxServer->isChecked());
    EXPECT_FALSE(form.ServerSocket);
    for (int i = 0; i < kCustomCommandCount; ++i) {
        const TCustomCommand& command = form.CustomCommands[i];
        EXPECT_EQ(command.CommandType, ccPresetGoto) << i;
        EXPECT_EQ(command.Caption, kDefaultCommandCaptions[i]) << i;
        EXPECT_EQ(form.CustomCommandButtons[i]->text(), QLatin1String(kDefaultCommandCaptions[i])) << i;
        EXPECT_EQ(command.PresetNumber, kDefaultPresetNumbers[i]) << i;
        EXPECT_EQ(command.ByteCount, 0) << i;
    }
    EXPECT_EQ(form.PageControlPortSettings->ActivePage(), form.TabSheetPortSettingsSerial);
    EXPECT_FALSE(form.CheckBoxConnect->isChecked());
    EXPECT_EQ(form.MacroFileName.toStdString(), Folder.Path("tarvik.macro"));
    EXPECT_FALSE(form.CheckBoxMacroLoop->isChecked());
    EXPECT_EQ(form.GamepadChosen, "");
    for (const TGamepadKind kind : {TGamepadKind::Controller, TGamepadKind::Joystick})
        EXPECT_EQ(form.GamepadBindings[static_cast<size_t>(kind)], DefaultBindings(kind));

    Close();
    EXPECT_EQ(Value(IniPath(), "CustomCommandCaption4"), "Speed");
    EXPECT_EQ(Value(IniPath(), "GamepadController"), "");
    EXPECT_EQ(Value(IniPath(), "GamepadBindingZoomWide"), "RightY+,LeftTrigger+");
    EXPECT_EQ(Value(IniPath(), "CustomCommandPresetID4"), "51");
    EXPECT_EQ(Value(IniPath(), "CustomCommandBytes4"), "");
    EXPECT_EQ(Value(IniPath(), "PortSpeed"), "2400");
}

TEST_F(SettingsTest, ValuesThatAreNotWhatTheKeyTakesGiveTheirDefaultsOrNoSelection)
{
    WriteFileText(IniPath(), FileText({
                                 "[Settings]",
                                 "ShowCmd=yes",
                                 "DoubleStop=yes",
                                 "Protocol=0x1",
                                 "PortSpeed=1234",
                                 "PageControlTopPageIndex=9",
                                 "SocketMode=5",
                                 "CustomCommandType0=0",
                                 "CustomCommandBytes0=ff010000000001",
                                 "CustomCommandBytes1=FF01000",
                                 "CustomCommandBytes2=000102030405060708090A0B0C0D0E",
                                 "CustomCommandBytes3=",
                                 "CustomCommandBytes4=GZ01",
                                 "CustomCommandType5=7",
                                 "CustomCommandType6=255",
                                 "CustomCommandPresetID7=300",
                                 "CustomCommandPresetID8=$10",
                                 "CustomCommandCaption9=Caf\xE9",
                                 "customcommandcaption10=Lower case key",
                             }));
    Open();
    TFormTarvik& form = *Form;
    EXPECT_FALSE(form.CheckBoxShowCmd->isChecked());
    EXPECT_TRUE(form.CheckBoxDoubleStopCmd->isChecked());
    EXPECT_EQ(form.ComboBoxProtocol->currentIndex(), 1);
    EXPECT_EQ(form.ComboBoxSpeed->currentIndex(), -1);
    EXPECT_EQ(form.PageControlTop->ActivePage(), form.TabSheetPTZDriver);
    EXPECT_EQ(form.PageControlPortSettings->ActivePage(), form.TabSheetPortSettingsSerial);
    EXPECT_EQ(ShownBytes(form.CustomCommands[0]), "FF 01 00 00 00 00 01");
    EXPECT_EQ(ShownBytes(form.CustomCommands[1]), "FF 01 00");
    EXPECT_EQ(ShownBytes(form.CustomCommands[2]), "00 01 02 03 04 05 06 07 08 09 0A 0B");
    EXPECT_EQ(ShownBytes(form.CustomCommands[3]), "");
    EXPECT_EQ(ShownBytes(form.CustomCommands[4]), "00 01");
    EXPECT_EQ(form.CustomCommands[5].CommandType, 7);
    EXPECT_EQ(form.CustomCommands[6].CommandType, -1);
    EXPECT_EQ(form.CustomCommands[7].PresetNumber, 44);
    EXPECT_EQ(form.CustomCommands[8].PresetNumber, 16);
    EXPECT_EQ(form.CustomCommandButtons[9]->text(), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(form.CustomCommandButtons[10]->text(), "Lower case key");

    Close();
    EXPECT_EQ(Value(IniPath(), "CustomCommandBytes0"), "FF010000000001");
    EXPECT_EQ(Value(IniPath(), "CustomCommandBytes2"), "000102030405060708090A0B");
    EXPECT_EQ(Value(IniPath(), "CustomCommandType5"), "7");
    EXPECT_EQ(Value(IniPath(), "CustomCommandType6"), "-1");
    EXPECT_EQ(Value(IniPath(), "CustomCommandPresetID7"), "44");
    EXPECT_EQ(Value(IniPath(), "CustomCommandCaption9"), "Caf\xC3\xA9");
    EXPECT_EQ(Value(IniPath(), "PortSpeed"), "");
    EXPECT_EQ(Value(IniPath(), "ShowCmd"), "0");
}

// A file edited by hand often ends its values with blanks; the platform's
// profile files drop them, and one pair of double quotes, when reading. A
// caption with blanks of its own keeps them through a save.
TEST_F(SettingsTest, BlanksAndQuotesAroundAValueAreNotPartOfItAndQuotedBlanksSurviveASave)
{
    WriteFileText(IniPath(), FileText({
                                 "[Settings]",
                                 "ShowCmd=1 ",
                                 "ID=5 ",
                                 "PTZSpeed=\t40",
                                 "PortSpeed= 9600 ",
                                 "Protocol=1 ",
                                 "CustomCommandCaption0=\" Menu \"",
                                 "CustomCommandBytes1= FF01 ",
                             }));
    Open();
    EXPECT_TRUE(Form->CheckBoxShowCmd->isChecked());
    EXPECT_EQ(Form->EditID->text(), "5");
    EXPECT_EQ(Form->EditSpeed->text(), "40");
    EXPECT_EQ(Form->ComboBoxSpeed->currentText(), "9600");
    EXPECT_EQ(Form->ComboBoxProtocol->currentIndex(), 1);
    EXPECT_EQ(Form->CustomCommandButtons[0]->text(), " Menu ");
    EXPECT_EQ(ShownBytes(Form->CustomCommands[1]), "FF 01");
    Close();
    EXPECT_EQ(Value(IniPath(), "ID"), "5");
    EXPECT_EQ(Value(IniPath(), "ShowCmd"), "1");
    EXPECT_EQ(Value(IniPath(), "CustomCommandCaption0"), " Menu ");
    Open();
    EXPECT_EQ(Form->CustomCommandButtons[0]->text(), " Menu ");
}

TEST_F(SettingsTest, IndexesBelowTheirRangeSelectTheFirstPageOrNoProtocol)
{
    WriteFileText(IniPath(), FileText({"[Settings]", "Protocol=2", "PageControlTopPageIndex=-1", "SocketMode=-1",
                                       "ServerHTTPLocalAddress=10.255.255.1"}));
    Open();
    EXPECT_EQ(Form->ComboBoxProtocol->currentIndex(), -1);
    EXPECT_EQ(Form->PageControlTop->ActivePage(), Form->TabSheetPTZDriver);
    EXPECT_EQ(Form->PageControlPortSettings->ActivePage(), Form->TabSheetPortSettingsSerial);
    EXPECT_EQ(Form->ComboBoxLocalAddress->currentIndex(), -1);
    Close();
    EXPECT_EQ(Value(IniPath(), "Protocol"), "-1");
    EXPECT_EQ(Value(IniPath(), "ServerHTTPLocalAddress"), "");
}

TEST_F(SettingsTest, TheOlderFormIsReadAndConvertedOnTheFirstSave)
{
    std::vector<std::string> lines = {"[Settings]"};
    for (int i = 0; i < kCustomCommandCount; ++i) {
        lines.push_back("CustomPresetCaption" + std::to_string(i) + "=Old " + std::to_string(i));
        lines.push_back("CustomPresetNumber" + std::to_string(i) + "=" + std::to_string(100 + i));
    }
    // Keys of the newer form beside the older ones are not looked at.
    lines.push_back("CustomCommandType3=0");
    lines.push_back("CustomCommandBytes3=FF01");
    lines.push_back("CustomCommandCaption3=Ignored");
    WriteFileText(IniPath(), FileText(lines));

    Open();
    for (int i = 0; i < kCustomCommandCount; ++i) {
        const TCustomCommand& command = Form->CustomCommands[i];
        EXPECT_EQ(command.CommandType, ccPresetGoto) << i;
        EXPECT_EQ(command.Caption, "Old " + std::to_string(i)) << i;
        EXPECT_EQ(Form->CustomCommandButtons[i]->text().toStdString(), "Old " + std::to_string(i)) << i;
        EXPECT_EQ(command.PresetNumber, 100 + i) << i;
        EXPECT_EQ(command.ByteCount, 12) << i;
        EXPECT_EQ(Hex(command.Bytes), "00 00 00 00 00 00 00 00 00 00 00 00") << i;
    }

    Close();
    const std::string text = ReadFileText(IniPath());
    EXPECT_EQ(text.find("CustomPresetCaption"), std::string::npos);
    EXPECT_EQ(text.find("CustomPresetNumber"), std::string::npos);
    for (int i = 0; i < kCustomCommandCount; ++i) {
        EXPECT_EQ(Value(IniPath(), "CustomCommandType" + std::to_string(i)), "1");
        EXPECT_EQ(Value(IniPath(), "CustomCommandCaption" + std::to_string(i)), "Old " + std::to_string(i));
        EXPECT_EQ(Value(IniPath(), "CustomCommandBytes" + std::to_string(i)), std::string(24, '0'));
    }
}

TEST_F(SettingsTest, AnUnreadableFileGivesTheDefaultsAndIsNotReplaced)
{
    // A folder where the file should be: it exists but cannot be read as one.
    fs::create_directory(IniPath());
    Open();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->EditID->text(), "1");
    EXPECT_EQ(Form->CustomCommandButtons[0]->text(), "Menu");
    EXPECT_TRUE(Form->Memo->Lines().contains(QString::fromStdString(
        "The settings file " + IniPath() + " cannot be read (Is a directory); the defaults are used and the file is left as it is.")))
        << Form->Memo->Lines().join('|').toStdString();
    Form->EditID->setText(QStringLiteral("9"));
    Close();
    EXPECT_TRUE(fs::is_directory(IniPath()));
}

// A file far larger than any settings file is not read, and not replaced
// either; one just within the bound is read as usual.
TEST_F(SettingsTest, AFileOverTheSizeBoundGivesTheDefaultsAndIsNotReplaced)
{
    const std::string settings = FileText({"[Settings]", "ID=42"});
    const std::string within = settings + std::string(TIniFile::kMaxFileBytes - settings.size(), ';');
    WriteFileText(IniPath(), within);
    Open();
    EXPECT_EQ(Form->EditID->text(), "42");
    EXPECT_FALSE(Form->Memo->Lines().join('|').contains(QStringLiteral("settings file")));
    Close();

    const std::string over = settings + std::string(TIniFile::kMaxFileBytes, ';');
    WriteFileText(IniPath(), over);
    Open();
    EXPECT_EQ(Form->EditID->text(), "1");
    EXPECT_TRUE(Form->Memo->Lines().contains(QString::fromStdString(
        "The settings file " + IniPath() + " cannot be read (File too large); the defaults are used and the file is left as it is.")))
        << Form->Memo->Lines().join('|').toStdString();
    Form->EditID->setText(QStringLiteral("9"));
    Close();
    EXPECT_EQ(ReadFileText(IniPath()), over);
}

// A file that is there but holds no "Settings" section gives the defaults
// and says so; the save keeps what it held and adds the section, which the
// next start reads without a word.
TEST_F(SettingsTest, AFileWithoutSettingsGivesTheDefaultsWithAMessageAndKeepsWhatItHeld)
{
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage)
        byte = static_cast<char>(random() & 0xFF);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"binary garbage", garbage},
        {"keys without their section", FileText({"ID=42", "PTZSpeed=7"})},
        {"an empty file", ""},
    };
    const QString message = QString::fromStdString("The settings file " + IniPath() + " holds no settings; the defaults are used.");
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        WriteFileText(IniPath(), text);
        Open();
        EXPECT_EQ(Form->EditID->text(), "1");
        EXPECT_TRUE(Form->Memo->Lines().contains(message)) << Form->Memo->Lines().join('|').toStdString();
        Form->EditID->setText(QStringLiteral("9"));
        Close();
        const std::string saved = ReadFileText(IniPath());
        EXPECT_TRUE(saved.starts_with(text.substr(0, text.find_first_of("\r\n"))));
        EXPECT_GE(saved.size(), text.size());
        EXPECT_TRUE(saved.ends_with("MQTTDiscovery=0\r\nMQTTRawFrames=0\r\nVideoOpen=0\r\nVideoLatency=0\r\n"));
        EXPECT_NE(saved.find("ServerHTTPSKey=\r\nMQTT=0\r\n"), std::string::npos);

        Open();
        EXPECT_EQ(Form->EditID->text(), "9");
        EXPECT_FALSE(Form->Memo->Lines().contains(message));
        Close();
    }
}

TEST_F(SettingsTest, AStoredServerIsNotStartedWhenTheServerCannotRunAndIsStoredOff)
{
    WriteFileText(IniPath(), FileText({"[Settings]", "ServerHTTP=1", "ServerHTTPLocalAddress=127.0.0.1",
                                       "ServerHTTPLocalPort=" + std::to_string(FreeLoopbackPort())}));
    // What the window does when the network layer does not start.
    Form = std::make_unique<TFormTarvik>(Desktop);
    Form->SettingsPlace = Place();
    Form->CheckBoxServer->setEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isVisible(); }, 5000));
    EXPECT_FALSE(Form->CheckBoxServer->isChecked());
    EXPECT_FALSE(Form->ServerSocket);
    Close();
    EXPECT_EQ(Value(IniPath(), "ServerHTTP"), "0");
}

TEST_F(SettingsTest, AWindowGoneBeforeItsSettingsWereLoadedLeavesTheFileAlone)
{
    const std::string original = FileText({"[Settings]", "ID=42"});
    WriteFileText(IniPath(), original);
    Form = std::make_unique<TFormTarvik>(Desktop);
    Form->SettingsPlace = Place();
    Close();
    EXPECT_EQ(ReadFileText(IniPath()), original);
}

TEST_F(SettingsTest, AStoredPlaceOffEveryScreenCentresTheWindow)
{
    WriteFileText(IniPath(), FileText({"[Settings]", "Left=-5000", "Top=-5000"}));
    Open();
    const QRect screen = Form->screen()->geometry();
    const QSize outer = Form->size();
    EXPECT_EQ(Form->pos(), QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
}

TEST_F(SettingsTest, TheBusMonitorIsPlacedOpenedAndFilteredAsItWasLeft)
{
    // A file from before the monitor: closed, unfiltered, and no place kept
    // for a window never shown.
    WriteFileText(IniPath(), FileText({"[Settings]", "MacroLoop=1"}));
    Open();
    TFormBusMonitor* monitor = Form->BusMonitor;
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_TRUE(monitor->Model().Filter().ShowsAll());
    Close();
    std::vector<std::string> lines = FileLines(IniPath());
    ASSERT_GE(lines.size(), 8u + kMqttKeyCount + kUnplacedVideoKeyCount);
    lines.resize(lines.size() - kMqttKeyCount - kUnplacedVideoKeyCount);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end() - 4),
              (std::vector<std::string>{"BusMonitorOpen=0", "BusMonitorFilterID=", "BusMonitorFilterDirection=0",
                                        "BusMonitorFilterCommand="}));
    EXPECT_EQ(lines[lines.size() - 9], "GamepadJoystickBindingCustomCommand16=") << "after every older key";

    Open();
    monitor = Form->BusMonitor;
    monitor->Open();
    // The place is the frame's, as the main window's is; the size the client's.
    monitor->move(30, 40);
    monitor->resize(640, 380);
    monitor->EditFilterID->setText(QStringLiteral("7"));
    monitor->ComboBoxFilterDirection->setCurrentIndex(1);
    monitor->ComboBoxFilterCommand->setCurrentText(QStringLiteral("go to"));
    Close();
    lines = FileLines(IniPath());
    ASSERT_GE(lines.size(), 13u + kMqttKeyCount + kUnplacedVideoKeyCount);
    lines.resize(lines.size() - kMqttKeyCount - kUnplacedVideoKeyCount);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 13, lines.end() - 4),
              (std::vector<std::string>{"GamepadJoystickBindingCustomCommand16=", "BusMonitorLeft=30", "BusMonitorTop=40",
                                        "BusMonitorWidth=640",
                                        "BusMonitorHeight=380", "BusMonitorOpen=1", "BusMonitorFilterID=7",
                                        "BusMonitorFilterDirection=1", "BusMonitorFilterCommand=go to"}));

    // The next start opens it where it was, with its filters at work.
    Open();
    monitor = Form->BusMonitor;
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->pos(), QPoint(30, 40));
    EXPECT_EQ(monitor->size(), QSize(640, 380));
    TBusFilter expected;
    expected.DeviceID = 7;
    expected.Direction = TDirectionFilter::Sent;
    expected.Command = "go to";
    EXPECT_TRUE(monitor->Model().Filter() == expected);

    // Closed by the operator, it stays closed.
    monitor->close();
    Close();
    EXPECT_EQ(Value(IniPath(), "BusMonitorOpen"), "0");
    EXPECT_EQ(Value(IniPath(), "BusMonitorLeft"), "30");
}

TEST_F(SettingsTest, AStoredMonitorPlaceOffEveryScreenCentresItAndNonsenseIsIgnored)
{
    WriteFileText(IniPath(),
                  FileText({"[Settings]", "BusMonitorLeft=-9000", "BusMonitorTop=-9000", "BusMonitorWidth=600",
                            "BusMonitorHeight=350", "BusMonitorOpen=1", "BusMonitorFilterDirection=9",
                            "BusMonitorFilterID=999"}));
    Open();
    TFormBusMonitor* monitor = Form->BusMonitor;
    ASSERT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->size(), QSize(600, 350));
    EXPECT_TRUE(Form->screen()->geometry().contains(monitor->geometry().center()));
    EXPECT_EQ(monitor->ComboBoxFilterDirection->currentIndex(), 0);
    EXPECT_FALSE(monitor->Model().Filter().DeviceID.has_value());
    EXPECT_FALSE(monitor->LabelStatus->text().isEmpty()) << "the bad ID filter is told";
}

TEST_F(SettingsTest, TheVideoWindowKeepsItsPlaceItsSourcesAndTheirLensesAfterEveryOtherKey)
{
    WriteFileText(IniPath(), FileText({"[Settings]", "MacroLoop=1"}));
    Open();
    TFormVideo* video = Form->VideoWindow;
    EXPECT_FALSE(video->isVisible());
    EXPECT_EQ(video->Settings().LatencyMs, 0);
    EXPECT_TRUE(video->Settings().Devices.empty());
    // Sources for two devices, one only a lens; and an ID left with nothing.
    TVideoSettings sources;
    sources.LatencyMs = 40;
    sources.Devices[7] = {QStringLiteral("rtsp://127.0.0.1:9/cam 7"), 48.25, 32.0};
    sources.Devices[2] = {QString(), std::nullopt, 18.0};
    sources.Devices[5] = {};
    video->SetSources(sources);
    video->Open();
    video->move(20, 25);
    video->resize(500, 300);
    Close();
    const std::vector<std::string> lines = FileLines(IniPath());
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 11, lines.end()),
              (std::vector<std::string>{"MQTTRawFrames=0", "VideoLeft=20", "VideoTop=25", "VideoWidth=500",
                                        "VideoHeight=300", "VideoOpen=1", "VideoLatency=40", "VideoZoomRatio2=18",
                                        "VideoSource7=rtsp://127.0.0.1:9/cam 7", "VideoLensFov7=48.25",
                                        "VideoZoomRatio7=32"}));

    // Opened where it was, with the same sources; closed by the operator, it stays closed.
    Open();
    video = Form->VideoWindow;
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->pos(), QPoint(20, 25));
    EXPECT_EQ(video->size(), QSize(500, 300));
    sources.Devices.erase(5);
    EXPECT_EQ(video->Settings().Devices, sources.Devices);
    video->close();
    Close();
    EXPECT_EQ(Value(IniPath(), "VideoOpen"), "0");

    // A place off every screen, a latency out of range and a lens that is
    // not a number.
    WriteFileText(IniPath(), FileText({"[Settings]", "VideoLeft=-9000", "VideoTop=-9000", "VideoWidth=600",
                                       "VideoHeight=350", "VideoOpen=1", "VideoLatency=99999", "VideoLensFov4=wide",
                                       "VideoSource4=/dev/video97"}));
    Open();
    video = Form->VideoWindow;
    ASSERT_TRUE(video->isVisible());
    EXPECT_EQ(video->size(), QSize(600, 350));
    EXPECT_TRUE(Form->screen()->geometry().intersects(video->geometry()));
    EXPECT_EQ(video->Settings().LatencyMs, TVideoSettings::kMaxLatencyMs);
    const std::map<int, TVideoDeviceSettings> devices = {{4, {QStringLiteral("/dev/video97"), std::nullopt, std::nullopt}}};
    EXPECT_EQ(video->Settings().Devices, devices);
}

// The folder beside the executable cannot be written (an installed program):
// the settings go to the user's configuration folder, and are found there.
TEST_F(SettingsTest, AnUnwritableFolderSavesToTheUsersFolder)
{
    fs::create_directories(Folder.Path("installed"));
    fs::create_directories(Folder.Path("config"));
    fs::permissions(Folder.Path("installed"), fs::perms(0555));
    fs::permissions(Folder.Path("config"), fs::perms(0777));
    const TSettingsPlace place{Folder.Path("installed/tarvik"), Folder.Path("config"), Folder.Path("home")};

    Open(place);
    Form->EditID->setText(QStringLiteral("23"));
    // The save runs as an ordinary user, for whom folder permissions hold.
    const int result = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        Form->SaveSettings();
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::string userFile = Folder.Path("config/tarvik/tarvik.ini");
    EXPECT_FALSE(fs::exists(Folder.Path("installed/tarvik.ini")));
    EXPECT_EQ(Value(userFile, "ID"), "23");
    Form->SettingsPlace = TSettingsPlace{};
    Close();

    Open(place);
    EXPECT_EQ(Form->EditID->text(), "23");
}

TEST_F(SettingsTest, ASaveThatCannotFinishLeavesTheOldFileWhole)
{
    const std::string original = FileText({"[Settings]", "ID=42", "PTZSpeed=7"});
    WriteFileText(IniPath(), original);
    Open();
    Form->EditID->setText(QStringLiteral("99"));
    // A disk that fills up part-way through the new file.
    const int result = RunInChild([&] {
        const rlimit small{64, 64};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 2;
        Form->SaveSettings();
        return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadFileText(IniPath()), original);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tarvik.ini"});
}

TEST_F(SettingsTest, AReadOnlyFileIsLeftAsItIs)
{
    const std::string original = FileText({"[Settings]", "ID=42"});
    WriteFileText(IniPath(), original);
    fs::permissions(Folder.Path(), fs::perms(0777));
    fs::permissions(IniPath(), fs::perms(0444));
    Open();
    EXPECT_EQ(Form->EditID->text(), "42");
    Form->EditID->setText(QStringLiteral("43"));
    const int result = RunInChild([&] {
        if (!DropToUnprivilegedUser())
            return 2;
        Form->SaveSettings();
        return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadFileText(IniPath()), original);
    Form->SettingsPlace = TSettingsPlace{};
}

// The real program, copied so that its settings file is in a folder of the
// test's own, saves its settings when a signal ends it.
TEST_F(SettingsTest, TheProgramSavesItsSettingsWhenASignalEndsIt)
{
    const std::string program = Folder.CopyProgram(TARVIK_EXECUTABLE);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const uint16_t port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
        // Only the server is stored: once it answers, the settings were loaded.
        WriteFileText(IniPath(), FileText({"[Settings]", "ID=77", "ServerHTTP=1", "ServerHTTPLocalAddress=127.0.0.1",
                                           "ServerHTTPLocalPort=" + std::to_string(port)}));
        TSpawnedProcess tarvik;
        std::string error;
        ASSERT_TRUE(tarvik.Start(StationOptions(Folder, program), error)) << error;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return webtest::RawClient(port).IsConnected() && tarvik.CatchesSignal(number); }, 10000))
            << number << "\n"
            << tarvik.Stderr();
        ASSERT_EQ(::kill(tarvik.ProcessId(), number), 0);
        // -1: killed by the signal, or still running.
        ASSERT_NE(tarvik.Wait(10000), -1) << number << "\n" << tarvik.Stderr();
        EXPECT_EQ(Value(IniPath(), "ID"), "77") << number;
        EXPECT_EQ(Value(IniPath(), "ServerHTTP"), "1") << number;
        EXPECT_EQ(Value(IniPath(), "CustomCommandCaption16"), "Pattern4") << number;
        // The section, 19 keys, four per custom command, four more, then the
        // chosen controller and the bindings of both kinds of device, then the
        // bus monitor's four (a monitor never shown has no place to keep),
        // then the web panel's four, the MQTT bridge's, then the video
        // window's two (no place and no source either).
        EXPECT_EQ(FileLines(IniPath()).size(), 1U + 19U + 4U * kCustomCommandCount + 4U + 1U + 2U * kGamepadActionCount +
                                                   4U + 4U + kMqttKeyCount + kUnplacedVideoKeyCount)
            << number;
    }
}

} // namespace
