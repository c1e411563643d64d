// The settings file: every setting of the window restored before the first
// showing and saved once when the window goes.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include <unistd.h>

#include "common/ini_file.h"
#include "window/tformtarvik.h"
#include "station/station_settings.h"
#include "monitor/tformbusmonitor.h"
#include "video/tformvideo.h"
#include "transport/system_error.h"

namespace {

constexpr std::string_view kSection = "Settings";

std::optional<TSettingsPlace>& DefaultPlaceOverride()
{
    static std::optional<TSettingsPlace> place;
    return place;
}

QString ReadText(const TIniFile& ini, std::string_view key, const QString& fallback)
{
    if (!ini.ValueExists(kSection, key))
        return fallback;
    return FromFileText(ini.ReadString(kSection, key, ""));
}

// A value that names no item leaves the list without a selection.
void SelectItem(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text));
}

// A page index outside the pages selects the first page.
int PageIndexOrFirst(const QTabWidget* pages, int32_t index)
{
    return index < 0 || index >= pages->count() ? 0 : index;
}

// What the operator is told when a settings file is there but gives no
// settings; empty when it gives some, or is missing (a first start).
QString SettingsFileTrouble(const TIniFile& ini)
{
    const QString name = QFile::decodeName(ini.FileName().c_str());
    if (ini.ReadFailed()) {
        const std::string reason = GetSystemErrorText(ini.ReadError(), "error %i");
        return QStringLiteral("The settings file %1 cannot be read (%2); the defaults are used and the file is left as it is.")
            .arg(name, QString::fromLocal8Bit(reason.c_str()));
    }
    if (!ini.SectionExists(kSection) && QFileInfo::exists(name))
        return QStringLiteral("The settings file %1 holds no settings; the defaults are used.").arg(name);
    return {};
}

bool AnyScreenShows(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->geometry().intersects(rect); });
}

// The bus monitor's keys, after every key of the window's own.
void LoadBusMonitorSettings(const TIniFile& ini, TFormBusMonitor& monitor)
{
    TBusMonitorSettings settings;
    // A place needs all four numbers; a size that no window can have is none.
    const std::string_view keys[] = {"BusMonitorLeft", "BusMonitorTop", "BusMonitorWidth", "BusMonitorHeight"};
    if (std::all_of(std::begin(keys), std::end(keys), [&](std::string_view key) { return ini.ValueExists(kSection, key); })) {
        const QRect geometry(ini.ReadInteger(kSection, keys[0], 0), ini.ReadInteger(kSection, keys[1], 0),
                             ini.ReadInteger(kSection, keys[2], 0), ini.ReadInteger(kSection, keys[3], 0));
        if (geometry.width() > 0 && geometry.height() > 0)
            settings.Geometry = geometry;
    }
    settings.FilterID = ReadText(ini, "BusMonitorFilterID", QString());
    settings.FilterDirection = ini.ReadInteger(kSection, "BusMonitorFilterDirection", 0);
    settings.FilterCommand = ReadText(ini, "BusMonitorFilterCommand", QString());
    settings.Open = ini.ReadBool(kSection, "BusMonitorOpen", false);
    monitor.ApplySettings(settings);
}

void SaveBusMonitorSettings(TIniFile& ini, const TFormBusMonitor& monitor)
{
    const TBusMonitorSettings settings = monitor.Settings();
    // A window never placed has no place to keep.
    if (settings.Geometry) {
        ini.WriteInteger(kSection, "BusMonitorLeft", settings.Geometry->x());
        ini.WriteInteger(kSection, "BusMonitorTop", settings.Geometry->y());
        ini.WriteInteger(kSection, "BusMonitorWidth", settings.Geometry->width());
        ini.WriteInteger(kSection, "BusMonitorHeight", settings.Geometry->height());
    }
    ini.WriteBool(kSection, "BusMonitorOpen", settings.Open);
    ini.WriteString(kSection, "BusMonitorFilterID", ToFileText(settings.FilterID));
    ini.WriteInteger(kSection, "BusMonitorFilterDirection", settings.FilterDirection);
    ini.WriteString(kSection, "BusMonitorFilterCommand", ToFileText(settings.FilterCommand));
}

// A lens number kept as text; none when missing or not a number.
std::optional<double> ReadNumber(const TIniFile& ini, const std::string& key)
{
    if (!ini.ValueExists(kSection, key))
        return std::nullopt;
    bool ok = false;
    const double value = QString::fromStdString(ini.ReadString(kSection, key, "")).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The video window's keys, after every key of the engine; the per-device
// ones only for IDs that have them.
void LoadVideoSettings(const TIniFile& ini, TFormVideo& video)
{
    TVideoSettings settings;
    const std::string_view keys[] = {"VideoLeft", "VideoTop", "VideoWidth", "VideoHeight"};
    if (std::all_of(std::begin(keys), std::end(keys), [&](std::string_view key) { return ini.ValueExists(kSection, key); })) {
        const QRect geometry(ini.ReadInteger(kSection, keys[0], 0), ini.ReadInteger(kSection, keys[1], 0),
                             ini.ReadInteger(kSection, keys[2], 0), ini.ReadInteger(kSection, keys[3], 0));
        if (geometry.width() > 0 && geometry.height() > 0)
            settings.Geometry = geometry;
    }
    settings.Open = ini.ReadBool(kSection, "VideoOpen", false);
    settings.LatencyMs = std::clamp<int>(ini.ReadInteger(kSection, "VideoLatency", 0), 0, TVideoSettings::kMaxLatencyMs);
    for (int id = 0; id <= 255; ++id) {
        const std::string number = std::to_string(id);
        TVideoDeviceSettings device;
        device.Source = ReadText(ini, "VideoSource" + number, QString());
        device.WideHorizontalFov = ReadNumber(ini, "VideoLensFov" + number);
        device.ZoomRatio = ReadNumber(ini, "VideoZoomRatio" + number);
        if (!device.Empty())
            settings.Devices[id] = device;
    }
    video.ApplySettings(settings);
}

void SaveVideoSettings(TIniFile& ini, const TFormVideo& video)
{
    const TVideoSettings settings = video.Settings();
    if (settings.Geometry) {
        ini.WriteInteger(kSection, "VideoLeft", settings.Geometry->x());
        ini.WriteInteger(kSection, "VideoTop", settings.Geometry->y());
        ini.WriteInteger(kSection, "VideoWidth", settings.Geometry->width());
        ini.WriteInteger(kSection, "VideoHeight", settings.Geometry->height());
    }
    ini.WriteBool(kSection, "VideoOpen", settings.Open);
    ini.WriteInteger(kSection, "VideoLatency", settings.LatencyMs);
    auto number = [](double value) { return QString::number(value, 'g', 10).toStdString(); };
    for (const auto& [id, device] : settings.Devices) {
        const std::string suffix = std::to_string(id);
        if (!device.Source.isEmpty())
            ini.WriteString(kSection, "VideoSource" + suffix, ToFileText(device.Source));
        if (device.WideHorizontalFov)
            ini.WriteString(kSection, "VideoLensFov" + suffix, number(*device.WideHorizontalFov));
        if (device.ZoomRatio)
            ini.WriteString(kSection, "VideoZoomRatio" + suffix, number(*device.ZoomRatio));
    }
}

} // namespace

TStationSettings TFormTarvik::StationSettingsShown() const
{
    TStationSettings settings;
    settings.Line = LineSettingsShown();
    settings.Connected = CheckBoxConnect->isChecked();
    settings.Options = Station.Options();
    settings.Options.Protocol = ComboBoxProtocol->currentIndex();
    settings.Options.Echo = CheckBoxShowCmd->isChecked();
    settings.Options.DoubleStop = CheckBoxDoubleStopCmd->isChecked();
    settings.Options.MacroLoop = CheckBoxMacroLoop->isChecked();
    settings.ID = EditID->text();
    settings.PTZSpeed = EditSpeed->text();
    settings.Web = {ComboBoxLocalAddress->currentText(), EditLocalPort->text(), CheckBoxAuthenticate->isChecked(),
                    EditAuthUser->text(), EditAuthPass->text()};
    settings.WebActive = CheckBoxServer->isChecked();
    settings.Security = WebSecurity;
    for (size_t i = 0; i < settings.Commands.size(); ++i)
        settings.Commands[i].Assign(CustomCommands[i]);
    settings.MacroFile = MacroFileName;
    settings.HasMacroFile = true;
    settings.Mqtt = MqttSettingsShown();
    return settings;
}

TSettingsPlace TFormTarvik::DefaultSettingsPlace()
{
    const std::optional<TSettingsPlace>& place = DefaultPlaceOverride();
    return place ? *place : CurrentSettingsPlace();
}

void TFormTarvik::SetDefaultSettingsPlace(const TSettingsPlace& place)
{
    DefaultPlaceOverride() = place;
}

void TFormTarvik::LoadSettings()
{
    const TSettingsPlace place = SettingsPlace.value_or(DefaultSettingsPlace());
    // A missing or unreadable file reads as empty: every key takes its default.
    const TIniFile ini(SettingsFileToLoad(place));
    if (const QString trouble = SettingsFileTrouble(ini); !trouble.isEmpty())
        LogLine(trouble);

    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = shownOn != nullptr ? shownOn->geometry() : QRect();
    const QSize outer = frameGeometry().size();
    const int centredLeft = (screenRect.width() - outer.width()) / 2;
    const int centredTop = (screenRect.height() - outer.height()) / 2;
    int left = ini.ReadInteger(kSection, "Left", centredLeft);
    int top = ini.ReadInteger(kSection, "Top", centredTop);
    // A place that no screen shows any more (a monitor unplugged since the
    // last run) would leave the window out of reach.
    if (!AnyScreenShows(QRect(QPoint(left, top), outer))) {
        left = centredLeft;
        top = centredTop;
    }
    move(left, top);

    // The engine's keys, read by the engine's reader; the window shows them
    // in its controls, whose handlers hand them on to the engine.
    const TStationSettings stored = ReadStationSettings(ini);
    ComboBoxPort->setEditText(stored.Line.Port);
    SelectItem(ComboBoxSpeed, stored.Line.BaudRate);
    EditRemoteHost->setText(stored.Line.RemoteHost);
    EditRemotePort->setText(stored.Line.RemotePort);
    EditCustomPresetN->setText(ReadText(ini, "CustomPresetN", QStringLiteral("16")));
    EditID->setText(stored.ID);
    EditSpeed->setText(stored.PTZSpeed);

    CheckBoxShowCmd->setChecked(stored.Options.Echo);
    CheckBoxDoubleStopCmd->setChecked(stored.Options.DoubleStop);
    ComboBoxProtocol->setCurrentIndex(stored.Options.Protocol < ComboBoxProtocol->count() ? stored.Options.Protocol : -1);

    PageControlTop->SetActivePageIndex(
        PageIndexOrFirst(PageControlTop, ini.ReadInteger(kSection, "PageControlTopPageIndex", 0)));
    PageControlTopChange();
    ShowMessagesPage();

    // Written after the bus monitor's keys, but needed before the server starts.
    WebSecurity = stored.Security;
    EditLocalPort->setText(stored.Web.Port);
    CheckBoxAuthenticate->setChecked(stored.Web.Authenticate);
    EditAuthUser->setText(stored.Web.User);
    EditAuthPass->setText(stored.Web.Password);

    // Without a network the server cannot run, and its stored state is not honoured.
    if (CheckBoxServer->isEnabled()) {
        SelectItem(ComboBoxLocalAddress, stored.Web.Address);
        CheckBoxServer->setChecked(stored.WebActive);
    }

    for (int i = 0; i < kCustomCommandCount; ++i) {
        CustomCommands[i].Assign(stored.Commands[static_cast<size_t>(i)]);
        CustomCommandButtons[i]->setText(QString::fromStdString(CustomCommands[i].Caption));
    }

    // Ticking the connect box connects through its handler, so the connect
    // messages are in the log before the window is first shown.
    RestoreConnection(stored.Line.Kind == TLineKind::TCP ? 1 : 0, stored.Connected);

    MacroFileName = stored.HasMacroFile ? stored.MacroFile : QFile::decodeName(DefaultMacroFile(place).c_str());
    CheckBoxMacroLoop->setChecked(stored.Options.MacroLoop);
    LoadGamepadSettings(ini);

    LoadBusMonitorSettings(ini, *BusMonitor);
    ShowMqttSettings(stored.Mqtt);
    LoadVideoSettings(ini, *VideoWindow);

    SettingsLoaded = true;
}

void TFormTarvik::SaveSettings()
{
    // A window that goes before its settings were loaded holds only the
    // form's own values; saving those would wipe what the operator kept.
    if (!SettingsLoaded)
        return;

    const std::string fileName = SettingsFileToSave(SettingsPlace.value_or(DefaultSettingsPlace()));
    if (fileName.empty())
        return;
    TIniFile ini(fileName);
    // Replacing a file that could not be read would lose whatever it holds.
    if (ini.ReadFailed()) {
        std::fprintf(stderr, "tarvik: %s could not be read; it is left as it is and the settings are not saved.\n",
                     fileName.c_str());
        return;
    }
    // A settings file made read-only is meant to stay as it is; the rename
    // that replaces it would not ask.
    if (::access(fileName.c_str(), F_OK) == 0 && ::access(fileName.c_str(), W_OK) != 0)
        return;
    ini.EraseSection(kSection);
    // The engine's keys by the engine's writer; the window's own go in
    // between, where every older file has them.
    WriteStationSettings(ini, StationSettingsShown(), [this, &ini](TWindowKeys place) {
        switch (place) {
        case TWindowKeys::First:
            ini.WriteInteger(kSection, "Left", x());
            ini.WriteInteger(kSection, "Top", y());
            break;
        case TWindowKeys::AfterRemotePort:
            ini.WriteString(kSection, "CustomPresetN", ToFileText(EditCustomPresetN->text()));
            break;
        case TWindowKeys::AfterProtocol:
            ini.WriteInteger(kSection, "PageControlTopPageIndex", PageControlTop->currentIndex());
            break;
        case TWindowKeys::AfterMacroLoop:
            SaveGamepadSettings(ini);
            SaveBusMonitorSettings(ini, *BusMonitor);
            break;
        case TWindowKeys::Last:
            SaveVideoSettings(ini, *VideoWindow);
            break;
        }
    });

    // The window is going; there is no log left to tell. The old file is
    // still whole (the save replaces it only once the new one is complete).
    if (!ini.UpdateFile())
        std::fprintf(stderr, "tarvik: the settings could not be saved to %s: %s\n", fileName.c_str(),
                     std::strerror(errno));
}
