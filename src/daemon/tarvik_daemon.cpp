/*
 * Runs the station without a window: it reads the settings file, applies it to the station, web
 * panel and MQTT link, and reports to systemd. Start comes first. Reload applies a reread file,
 * touching the line and panel only where they differ from Running, the settings last applied. When
 * the line drops while Running asks for it, a single-shot timer retries it, and a retry's log
 * lines are kept back unless it succeeds. Stop winds everything down once and ends the event loop.
 */
#include "daemon/tarvik_daemon.h"

#include <QCoreApplication>

#include <cerrno>

#include <unistd.h>

#include "common/ini_file.h"
#include "common/program_info.h"
#include "daemon/self_request.h"
#include "transport/system_error.h"

namespace {

constexpr std::string_view kSection = "Settings";

} // namespace

TDaemon::TDaemon(std::string settingsFile, bool saveState, std::FILE* log)
    : SettingsFile(std::move(settingsFile)), SaveStateOnExit(saveState), Log(log)
{
    connect(&Station, &TStation::LinesLogged, this, &TDaemon::WriteLog);
    connect(&Station, &TStation::ConnectedChanged, this, &TDaemon::LineChanged);
    RetryTimer.setSingleShot(true);
    RetryTimer.setInterval(kLineRetryMs);
    connect(&RetryTimer, &QTimer::timeout, this, &TDaemon::RetryLine);
    Station.SetWebPage(ProgramCaption());
}

TDaemon::~TDaemon()
{
    // Nothing may reach the log or the retry once the members go.
    Station.disconnect(this);
}

bool TDaemon::ReadSettings(TStationSettings& settings, std::string& error) const
{
    // Checking existence first gives a missing file its errno text before TIniFile is tried.
    if (::access(SettingsFile.c_str(), F_OK) != 0) {
        error = "the settings file " + SettingsFile + " cannot be read: " + GetSystemErrorText(errno, "error %i");
        return false;
    }
    const TIniFile ini(SettingsFile);
    if (ini.ReadFailed()) {
        error = "the settings file " + SettingsFile + " cannot be read: " + GetSystemErrorText(ini.ReadError(), "error %i");
        return false;
    }
    if (!ini.SectionExists(kSection)) {
        error = "the settings file " + SettingsFile + " holds no [Settings] section";
        return false;
    }
    settings = ReadStationSettings(ini);
    return true;
}

bool TDaemon::Start(std::string& error)
{
    TStationSettings settings;
    if (!ReadSettings(settings, error))
        return false;
    LogLine(QStringLiteral("Settings read from %1.").arg(QString::fromStdString(SettingsFile)));
    Apply(settings, true);
    Started = true;
    // Ready once browsers are answered, or at once when there is no panel.
    if (Station.WebPanelActive() && !WebPanelAnswers())
        LogLine(QStringLiteral("The web panel does not answer its own request."));
    Notifier.Status(Station.IsConnected() ? QStringLiteral("Line connected.") : QStringLiteral("Line not connected."));
    Notifier.Ready();
    return true;
}

void TDaemon::Reload()
{
    Notifier.Reloading();
    TStationSettings settings;
    std::string error;
    if (ReadSettings(settings, error)) {
        LogLine(QStringLiteral("Settings read again from %1.").arg(QString::fromStdString(SettingsFile)));
        Apply(settings, false);
    } else {
        // The first letter up, as every line of the log starts.
        QString text = QString::fromStdString(error);
        // ReadSettings sets a non-empty error on each failing path, so text[0] exists.
        text[0] = text[0].toUpper();
        LogLine(text + QStringLiteral("; the running settings are kept."));
    }
    Notifier.Ready();
}

void TDaemon::Apply(const TStationSettings& settings, bool first)
{
    Station.SetOptions(settings.Options);
    for (size_t i = 0; i < settings.Commands.size(); ++i)
        Station.CustomCommands()[i].Assign(settings.Commands[i]);
    if (first || LineDiffers(settings, Running))
        ApplyLine(settings);
    // Computed before Running is overwritten, since it compares with the old settings.
    const bool webChanged = first || !(settings.Web == Running.Web) || settings.WebActive != Running.WebActive ||
                            !(settings.Security == Running.Security);
    Running = settings;
    // The panel is touched only when it is wanted or currently active, so a panel that stays off
    // is left alone.
    if (webChanged && (settings.WebActive || Station.WebPanelActive())) {
        Station.SetWebSecurity(settings.Security);
        Station.SetWebPanelActive(settings.WebActive, settings.Web);
    }
    // Unchanged settings leave the broker's connection alone.
    Mqtt.Apply(settings.Mqtt);
}

void TDaemon::ApplyLine(const TStationSettings& settings)
{
    RetryTimer.stop();
    Retrying = false;
    // LineChanged checks Running.Connected, so the SetConnected(false) below does not start the
    // retry timer.
    Running.Connected = false; // no retry for the line being replaced
    if (Station.IsConnected())
        Station.SetConnected(false);
    Station.SetLineSettings(settings.Line);
    // Running takes the new settings before connecting, so if this connect fails, LineChanged sees
    // Connected set and schedules a retry.
    Running = settings;
    if (settings.Connected)
        Station.SetConnected(true);
}

void TDaemon::LineChanged(bool connected)
{
    // A retry is scheduled only for a drop while not stopping and while the running settings ask
    // for a connected line.
    if (connected || Stopping || !Running.Connected)
        return;
    // A drop reported while a retry runs finds Retrying set, so the notice appears once rather
    // than at every failed retry.
    if (!Retrying)
        LogLine(QStringLiteral("The line will be tried again every %1 seconds.").arg(kLineRetryMs / 1000));
    RetryTimer.start();
}

void TDaemon::RetryLine()
{
    // While Retrying is set, WriteLog collects the station's lines in RetryLines instead of the
    // log. A failed retry discards them; a successful one writes them.
    Retrying = true;
    RetryLines.clear();
    Station.SetConnected(true);
    Retrying = false;
    QStringList lines = std::exchange(RetryLines, {});
    // A failure's lines were said at the first try.
    if (!Station.IsConnected())
        return;
    WriteLog(lines);
    Notifier.Status(QStringLiteral("Line connected."));
}

void TDaemon::WriteLog(const QStringList& lines)
{
    if (Retrying) {
        RetryLines.append(lines);
        return;
    }
    for (const QString& line : lines) {
        // The window's blank separators mean nothing in a journal.
        if (!line.isEmpty())
            Log.Write(line.toStdString());
    }
}

void TDaemon::LogLine(const QString& line)
{
    WriteLog(QStringList{line});
}

bool TDaemon::WebPanelAnswers() const
{
    TIPEndpoint bound;
    if (!Station.WebPanelEndpoint(bound))
        return false;
    return WebPanelAnswersAt(bound, Station.WebSecurity().HTTPS, kSelfCheckMs);
}

void TDaemon::Stop()
{
    // A second call returns at once, so the shutdown steps run only once.
    if (Stopping)
        return;
    Stopping = true;
    Notifier.Stopping();
    RetryTimer.stop();
    Station.SetPlaying(false);
    // Movements started over MQTT get their stops while the line is up,
    // and the broker hears "offline" rather than the will.
    Mqtt.Apply(TMqttSettings{});
    // A movement the repeater keeps going must not outlive the station.
    if (const std::optional<uint8_t> moving = Station.MovingDevice())
        Station.SendOperatorStop(*moving);
    if (Station.IsConnected())
        Station.SetConnected(false);
    if (Station.WebPanelActive())
        Station.SetWebPanelActive(false, Running.Web);
    // Runs after the line and panel are down and writes Running, the last applied settings.
    if (SaveStateOnExit)
        SaveState();
    QCoreApplication::exit(0);
}

void TDaemon::SaveState()
{
    // Only what WriteStationSettings sets is changed in the loaded file, so the other keys read
    // here are written back as they were.
    TIniFile ini(SettingsFile);
    if (ini.ReadFailed()) {
        Log.Write("The settings file " + SettingsFile + " cannot be read; it is left as it is.");
        return;
    }
    WriteStationSettings(ini, Running);
    if (!ini.UpdateFile())
        Log.Write("The settings could not be saved to " + SettingsFile + ": " + GetSystemErrorText(errno, "error %i") +
                  ".");
}
