#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string>

#include "daemon/log_writer.h"
#include "daemon/systemd_notifier.h"
#include "mqtt/mqtt_bridge.h"
#include "station/station.h"
#include "station/station_settings.h"

// The station without a screen: the engine run from the settings file, its
// log on standard error, the line tried again while it cannot be opened,
// and the settings read again on request.
class TDaemon : public QObject {
    Q_OBJECT
public:
    // Every few seconds while the line cannot be opened; an adapter plugged
    // in later is found.
    static constexpr int kLineRetryMs = 3000;
    // How long the start waits for its own web panel to answer.
    static constexpr uint32_t kSelfCheckMs = 2000;

    TDaemon(std::string settingsFile, bool saveState, std::FILE* log);
    ~TDaemon() override;
    TDaemon(const TDaemon&) = delete;
    TDaemon& operator=(const TDaemon&) = delete;

    // Reads the settings file and starts the line and the web panel as they
    // say; false, with `error` one line, when the file gives no settings.
    [[nodiscard]] bool Start(std::string& error);
    // SIGHUP: the file read again and applied; the line reconnected only
    // when its settings changed. A file that gives no settings keeps the
    // running ones, and the log says why.
    void Reload();
    // SIGTERM, SIGINT: a running movement gets its stop, the line and the
    // server close, the state is saved if asked, and the event loop ends.
    void Stop();

    TStation Station;
    // A client of the engine, so declared after it and gone first.
    TMqttBridge Mqtt{Station};

private:
    // The settings in the file, or nothing with `error` saying why.
    [[nodiscard]] bool ReadSettings(TStationSettings& settings, std::string& error) const;
    void Apply(const TStationSettings& settings, bool first);
    void ApplyLine(const TStationSettings& settings);
    void WriteLog(const QStringList& lines);
    void LogLine(const QString& line);
    void LineChanged(bool connected);
    void RetryLine();
    // Whether the running web panel answers a request of its own.
    [[nodiscard]] bool WebPanelAnswers() const;
    void SaveState();

    std::string SettingsFile;
    bool SaveStateOnExit;
    TLogWriter Log;
    TStationSettings Running;
    bool Started = false;
    bool Stopping = false;
    // While a retry runs, its lines wait: a line that stays away is said once.
    bool Retrying = false;
    QStringList RetryLines;
    QTimer RetryTimer;
    TSystemdNotifier Notifier;
};
