/*
 * Maps TStationSettings to and from the "Settings" section of an ini file. Reading goes key by key
 * through ReadText, which keeps a fallback when a key is missing, and derives the numeric options
 * from the text fields the operator typed. Custom commands are read in one of two key layouts,
 * chosen by whether CustomPresetCaption0 exists. Writing follows one fixed key order and calls the
 * optional windowKeys callback at five places, so the window's own keys land among the engine's.
 * LineDiffers compares the line settings and the Connected flag of two readings.
 */
#include "station/station_settings.h"

#include <QStringDecoder>

#include "common/ini_file.h"
#include "common/str_to_int.h"

namespace {

constexpr std::string_view kSection = "Settings";

// Builds numbered keys: ("CustomCommandType", 3) gives "CustomCommandType3".
std::string Key(const char* name, int index)
{
    return std::string(name) + std::to_string(index);
}

// A missing key gives the fallback, but a key present with an empty value gives an empty string,
// so the operator can clear a field that has a non-empty default.
QString ReadText(const TIniFile& ini, std::string_view key, const QString& fallback)
{
    if (!ini.ValueExists(kSection, key))
        return fallback;
    return FromFileText(ini.ReadString(kSection, key, ""));
}

// Text that StrToIntDef cannot read as a number gives 0.
int32_t NumberIn(const QString& text)
{
    return StrToIntDef(text.toLatin1().toStdString(), 0);
}

void ReadCustomCommands(const TIniFile& ini, std::array<TCustomCommand, kCustomCommandCount>& commands)
{
    // A file from before raw commands existed names only captions and presets.
    const bool olderForm = ini.ValueExists(kSection, "CustomPresetCaption0");
    for (int i = 0; i < kCustomCommandCount; ++i) {
        TCustomCommand& command = commands[static_cast<size_t>(i)];
        const QString defaultCaption = QString::fromLatin1(kDefaultCommandCaptions[static_cast<size_t>(i)]);
        const int32_t defaultPreset = kDefaultPresetNumbers[static_cast<size_t>(i)];
        if (olderForm) {
            command.CommandType = ccPresetGoto;
            command.Caption = ToFileText(ReadText(ini, Key("CustomPresetCaption", i), defaultCaption));
            // Only the low byte is kept: a hand-edited preset of 300 becomes 44.
            command.PresetNumber =
                static_cast<uint8_t>(ini.ReadInteger(kSection, Key("CustomPresetNumber", i), defaultPreset) & 0xFF);
            continue;
        }
        // The low byte is reinterpreted as signed, so 255 reads as -1; WriteStationSettings writes
        // -1 back, and reading it again gives 255 and then -1, so the value survives a save.
        command.CommandType =
            static_cast<int8_t>(static_cast<uint8_t>(ini.ReadInteger(kSection, Key("CustomCommandType", i), 1) & 0xFF));
        command.Caption = ToFileText(ReadText(ini, Key("CustomCommandCaption", i), defaultCaption));
        command.PresetNumber =
            static_cast<uint8_t>(ini.ReadInteger(kSection, Key("CustomCommandPresetID", i), defaultPreset) & 0xFF);
        SetCustomCommandBytes(command, ini.ReadBytes(kSection, Key("CustomCommandBytes", i)));
    }
}

// Each text keeps the value mqtt already holds when its key is missing, so the caller's defaults
// survive; the three flags default to false instead.
void ReadMqttSettings(const TIniFile& ini, TMqttSettings& mqtt)
{
    mqtt.Enabled = ini.ReadBool(kSection, "MQTT", false);
    mqtt.Host = ReadText(ini, "MQTTHost", mqtt.Host);
    mqtt.Port = ReadText(ini, "MQTTPort", mqtt.Port);
    mqtt.User = ReadText(ini, "MQTTUser", mqtt.User);
    mqtt.Password = ReadText(ini, "MQTTPass", mqtt.Password);
    mqtt.CAFile = ReadText(ini, "MQTTCAFile", mqtt.CAFile);
    mqtt.CertFile = ReadText(ini, "MQTTCertFile", mqtt.CertFile);
    mqtt.KeyFile = ReadText(ini, "MQTTKeyFile", mqtt.KeyFile);
    mqtt.BaseTopic = ReadText(ini, "MQTTBaseTopic", mqtt.BaseTopic);
    mqtt.StationName = ReadText(ini, "MQTTStation", mqtt.StationName);
    mqtt.Devices = ReadText(ini, "MQTTDevices", mqtt.Devices);
    mqtt.Discovery = ini.ReadBool(kSection, "MQTTDiscovery", false);
    mqtt.RawFrames = ini.ReadBool(kSection, "MQTTRawFrames", false);
}

} // namespace

QString FromFileText(const std::string& text)
{
    // Stateless makes each call decode the whole value on its own, with no partial sequence
    // carried over from an earlier value.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // For example, a lone byte 0xE9 is not valid UTF-8, so "caf" followed by it reads as "café"
    // rather than ending in a replacement character.
    if (utf8.hasError())
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return decoded;
}

std::string ToFileText(const QString& text)
{
    return text.toStdString();
}

TStationSettings ReadStationSettings(const TIniFile& ini)
{
    TStationSettings settings;
    // Only 1 selects TCP; 0, a missing key or any other number gives a serial line.
    const int32_t socketMode = ini.ReadInteger(kSection, "SocketMode", 0);
    settings.Line.Kind = socketMode == 1 ? TLineKind::TCP : TLineKind::Serial;
    settings.Line.Port = ReadText(ini, "Port", QStringLiteral("COM1"));
    settings.Line.BaudRate = ReadText(ini, "PortSpeed", QStringLiteral("2400"));
    settings.Line.RemoteHost = ReadText(ini, "RemoteHost", QString());
    settings.Line.RemotePort = ReadText(ini, "RemotePort", QStringLiteral("8000"));
    settings.Connected = ini.ReadBool(kSection, "Connected", false);

    // ID and PTZSpeed fall back to the struct's own defaults, and the numbers below are parsed
    // from whichever text results.
    settings.ID = ReadText(ini, "ID", settings.ID);
    settings.PTZSpeed = ReadText(ini, "PTZSpeed", settings.PTZSpeed);
    settings.Options.DeviceID = NumberIn(settings.ID);
    settings.Options.Speed = NumberIn(settings.PTZSpeed);
    settings.Options.Echo = ini.ReadBool(kSection, "ShowCmd", false);
    settings.Options.DoubleStop = ini.ReadBool(kSection, "DoubleStop", true);
    const int32_t protocol = ini.ReadInteger(kSection, "Protocol", 0);
    // The window's list has two protocols; anything else selects none, which sends Pelco-P.
    settings.Options.Protocol = protocol == 0 || protocol == 1 ? protocol : -1;
    settings.Options.MacroLoop = ini.ReadBool(kSection, "MacroLoop", false);

    settings.Web.Port = ReadText(ini, "ServerHTTPLocalPort", QStringLiteral("80"));
    settings.Web.Authenticate = ini.ReadBool(kSection, "Authenticate", false);
    settings.Web.User = ReadText(ini, "AuthenticateUser", settings.Web.User);
    settings.Web.Password = ReadText(ini, "AuthenticatePass", settings.Web.Password);
    settings.Web.Address = ReadText(ini, "ServerHTTPLocalAddress", QStringLiteral("0.0.0.0"));
    settings.WebActive = ini.ReadBool(kSection, "ServerHTTP", false);
    settings.Security.AllowedHosts = ReadText(ini, "ServerHTTPAllowedHosts", QString());
    settings.Security.HTTPS = ini.ReadBool(kSection, "ServerHTTPS", false);
    settings.Security.Certificate = ReadText(ini, "ServerHTTPSCertificate", QString());
    settings.Security.Key = ReadText(ini, "ServerHTTPSKey", QString());

    ReadMqttSettings(ini, settings.Mqtt);

    ReadCustomCommands(ini, settings.Commands);
    // Recorded separately because an empty MacroFile cannot tell a missing key from one written
    // empty.
    settings.HasMacroFile = ini.ValueExists(kSection, "MacroFile");
    settings.MacroFile = ReadText(ini, "MacroFile", QString());
    return settings;
}

void WriteStationSettings(TIniFile& ini, const TStationSettings& settings,
                          const std::function<void(TWindowKeys)>& windowKeys)
{
    auto writeText = [&ini](std::string_view key, const QString& text) { ini.WriteString(kSection, key, ToFileText(text)); };
    // Calling an empty std::function throws, so a caller that passes none writes only the engine's
    // keys.
    auto window = [&windowKeys](TWindowKeys place) {
        if (windowKeys)
            windowKeys(place);
    };
    // The order below is the order the keys take in the file; moving a line moves its key, and the
    // callback places keep the window's keys where they were.
    window(TWindowKeys::First);
    writeText("Port", settings.Line.Port);
    writeText("PortSpeed", settings.Line.BaudRate);
    writeText("RemoteHost", settings.Line.RemoteHost);
    writeText("RemotePort", settings.Line.RemotePort);
    window(TWindowKeys::AfterRemotePort);
    writeText("ID", settings.ID);
    writeText("PTZSpeed", settings.PTZSpeed);
    ini.WriteBool(kSection, "ShowCmd", settings.Options.Echo);
    ini.WriteBool(kSection, "DoubleStop", settings.Options.DoubleStop);
    ini.WriteInteger(kSection, "Protocol", settings.Options.Protocol);
    window(TWindowKeys::AfterProtocol);
    writeText("ServerHTTPLocalPort", settings.Web.Port);
    ini.WriteBool(kSection, "Authenticate", settings.Web.Authenticate);
    writeText("AuthenticateUser", settings.Web.User);
    writeText("AuthenticatePass", settings.Web.Password);
    writeText("ServerHTTPLocalAddress", settings.Web.Address);
    ini.WriteBool(kSection, "ServerHTTP", settings.WebActive);
    for (int i = 0; i < kCustomCommandCount; ++i) {
        const TCustomCommand& command = settings.Commands[static_cast<size_t>(i)];
        ini.WriteInteger(kSection, Key("CustomCommandType", i), command.CommandType);
        ini.WriteString(kSection, Key("CustomCommandCaption", i), command.Caption);
        ini.WriteInteger(kSection, Key("CustomCommandPresetID", i), command.PresetNumber);
        // A count above kCustomCommandMaxBytes writes only the first kCustomCommandMaxBytes bytes.
        ini.WriteBytes(kSection, Key("CustomCommandBytes", i), command.Bytes.data(),
                       std::min<size_t>(command.ByteCount, kCustomCommandMaxBytes));
    }
    ini.WriteInteger(kSection, "SocketMode", settings.Line.Kind == TLineKind::TCP ? 1 : 0);
    ini.WriteBool(kSection, "Connected", settings.Connected);
    writeText("MacroFile", settings.MacroFile);
    ini.WriteBool(kSection, "MacroLoop", settings.Options.MacroLoop);
    window(TWindowKeys::AfterMacroLoop);
    writeText("ServerHTTPAllowedHosts", settings.Security.AllowedHosts);
    ini.WriteBool(kSection, "ServerHTTPS", settings.Security.HTTPS);
    writeText("ServerHTTPSCertificate", settings.Security.Certificate);
    writeText("ServerHTTPSKey", settings.Security.Key);
    ini.WriteBool(kSection, "MQTT", settings.Mqtt.Enabled);
    writeText("MQTTHost", settings.Mqtt.Host);
    writeText("MQTTPort", settings.Mqtt.Port);
    writeText("MQTTUser", settings.Mqtt.User);
    writeText("MQTTPass", settings.Mqtt.Password);
    writeText("MQTTCAFile", settings.Mqtt.CAFile);
    writeText("MQTTCertFile", settings.Mqtt.CertFile);
    writeText("MQTTKeyFile", settings.Mqtt.KeyFile);
    writeText("MQTTBaseTopic", settings.Mqtt.BaseTopic);
    writeText("MQTTStation", settings.Mqtt.StationName);
    writeText("MQTTDevices", settings.Mqtt.Devices);
    ini.WriteBool(kSection, "MQTTDiscovery", settings.Mqtt.Discovery);
    ini.WriteBool(kSection, "MQTTRawFrames", settings.Mqtt.RawFrames);
    window(TWindowKeys::Last);
}

bool LineDiffers(const TStationSettings& a, const TStationSettings& b)
{
    // Relies on TLineSettings' operator==, so a field it leaves out does not count as a change.
    return !(a.Line == b.Line) || a.Connected != b.Connected;
}
