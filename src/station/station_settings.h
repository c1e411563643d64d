#pragma once

#include <QString>

#include <array>
#include <functional>
#include <string>

#include "protocol/custom_command.h"
#include "station/mqtt_settings.h"
#include "station/station.h"
#include "station/web_panel.h"

class TIniFile;

// The engine's keys of the settings file, with the defaults the window has
// when a key is missing. The daemon reads them; the window reads the same
// keys into its controls.
struct TStationSettings {
    TLineSettings Line;
    bool Connected = false;
    // DeviceID and Speed follow ID and PTZSpeed, which keep the text the
    // operator typed, so a save gives back what was read.
    TStationOptions Options;
    QString ID = QStringLiteral("1");
    QString PTZSpeed = QStringLiteral("30");
    TWebPanelSettings Web{QStringLiteral("0.0.0.0"), QStringLiteral("80"), false, QStringLiteral("admin"),
                          QStringLiteral("vexto")};
    bool WebActive = false;
    TWebSecuritySettings Security;
    std::array<TCustomCommand, kCustomCommandCount> Commands;
    // Empty when the file names none.
    QString MacroFile;
    bool HasMacroFile = false;
    TMqttSettings Mqtt;
};

// Where the window's own keys sit among the engine's, as every settings file
// since the first has them.
// Last: after every key of the engine, for the window's newest keys.
enum class TWindowKeys { First, AfterRemotePort, AfterProtocol, AfterMacroLoop, Last };

// Texts are kept as UTF-8; a file written by hand in an 8-bit code page is
// not valid UTF-8 and is read as Latin-1 rather than turned into
// replacement characters.
[[nodiscard]] QString FromFileText(const std::string& text);
[[nodiscard]] std::string ToFileText(const QString& text);

[[nodiscard]] TStationSettings ReadStationSettings(const TIniFile& ini);
// Writes the engine's keys where they stand (new ones after the others),
// leaving every other key of the file as it is. `windowKeys`, when given, is
// called at each place where the window's keys go, to write them there.
void WriteStationSettings(TIniFile& ini, const TStationSettings& settings,
                          const std::function<void(TWindowKeys)>& windowKeys = {});
// The line's part of the settings differs: a reload must reconnect.
[[nodiscard]] bool LineDiffers(const TStationSettings& a, const TStationSettings& b);
