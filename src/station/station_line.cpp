// Connecting and disconnecting the line, and what the station does when a
// connection fails or breaks.

#include "common/str_to_int.h"
#include "station/station.h"
#include "transport/system_error.h"

namespace {

constexpr int32_t kDefaultBaudRate = 2400;

std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace

void TStation::SetLineSettings(const TLineSettings& settings)
{
    LineSettingsValue = settings;
}

void TStation::SetConnected(bool connected)
{
    // A connect replaces what is up; a disconnect of nothing still says so,
    // as the operator's click on an empty box does.
    Connected = connected;
    if (LineSettingsValue.Kind == TLineKind::Serial)
        ConnectSerialPort();
    else
        ConnectTCPPort();
}

void TStation::ConnectSerialPort()
{
    LogLine("");
    TimerDataReader->stop();
    SerialReader.Stop();
    // The line that was up may be of the other kind when the settings changed meanwhile.
    TCPClientSocket.Close();
    if (!Connected) {
        SerialPort.Close();
        LogLine("Port not connected.");
        emit ConnectedChanged(false);
        return;
    }
    LogLine("Connecting....");

    // A refused port name makes no system call; without this its reason
    // would be whatever error an unrelated earlier call left behind.
    SetLastSystemError(0);
    const QString portName = LineSettingsValue.Port;
    bool ok = SerialPort.SetPortName(Latin1(portName)) && SerialPort.Open() && SerialPort.GetState();
    if (ok) {
        WriteLineSettings(SerialPort, static_cast<uint32_t>(StrToIntDef(Latin1(LineSettingsValue.BaudRate), kDefaultBaudRate)));
        ok = SerialPort.SetState() && SerialPort.SetupBuffers() && SerialPort.SetTimeouts() && SerialPort.GetState();
    }
    if (ok && !SerialReader.Start())
        ok = (SetLastSystemError(errno), false);

    if (ok) {
        ConnectedLine = LineSettingsValue;
        // Web commands queued while no port was connected are dropped.
        WebCommandQueue->Clear();
        StartReceiving(TReceiveCutter::TLine::Serial);
        TimerDataReader->start();
        emit ConnectedChanged(true);
        LogLine("Connected.");
        LogLine(QStringLiteral("Port: ") + portName + QStringLiteral("."));
        LogLine(QString::asprintf("Baudrate: %u.", SerialPort.DCB.BaudRate));
        return;
    }

    const int code = GetLastSystemError();
    const std::string reason = code != 0 ? GetSystemErrorText(code, "?") : std::string("?");
    LogLine(QStringLiteral("Error opening port - ") + QString::fromLatin1(reason.c_str()) + QStringLiteral("."));
    // The disconnect also closes a port that opened before a later step failed.
    DisconnectWarning();
    RequestMessages();
}

void TStation::ConnectTCPPort()
{
    LogLine("");
    TimerDataReader->stop();
    SerialReader.Stop();
    SerialPort.Close();
    if (!Connected) {
        TCPClientSocket.Close();
        LogLine("Port not connected.");
        emit ConnectedChanged(false);
        return;
    }
    LogLine("Connecting....");

    TIPEndpoint endpoint(0);
    // Kept in 16 bits, as the port field holds it: 70000 is port 4464.
    endpoint.Port = static_cast<uint16_t>(StrToIntDef(Latin1(LineSettingsValue.RemotePort), 0));
    const QString host = LineSettingsValue.RemoteHost;
    bool ok = false;
    if (!endpoint.Resolve(Latin1(host))) {
        LogLine(QStringLiteral("Remote host not resolved: ") + host + QStringLiteral("."));
        RequestMessages();
    } else {
        ok = TCPClientSocket.CreateSocket() && TCPClientSocket.Connect(endpoint, kTCPConnectTimeoutMs);
        if (!ok) {
            LogLine("Remote host not respond: " + QString::fromLatin1(endpoint.EndpointText().c_str()) + ".");
            RequestMessages();
        }
    }

    if (ok) {
        ConnectedLine = LineSettingsValue;
        // Web commands queued while no port was connected are dropped.
        WebCommandQueue->Clear();
        StartReceiving(TReceiveCutter::TLine::TCP);
        TimerDataReader->start();
        emit ConnectedChanged(true);
        LogLine("Connected to: " + QString::fromLatin1(endpoint.EndpointText().c_str()) + ".");
        return;
    }
    // The disconnect also closes a socket left open by a connect that timed out.
    DisconnectWarning();
}

void TStation::DisconnectWarning()
{
    if (Connected) {
        Connected = false;
        if (LineSettingsValue.Kind == TLineKind::Serial)
            ConnectSerialPort();
        else
            ConnectTCPPort();
    }
    emit DisconnectWarned();
}

void TStation::RemoteHostClosed()
{
    RequestMessages();
    LogLine("Remote host closed the connection.");
    DisconnectWarning();
}

void TStation::SerialDeviceGone()
{
    RequestMessages();
    LogLine(QStringLiteral("Serial port %1 disappeared.").arg(ConnectedLine.Port));
    DisconnectWarning();
}
