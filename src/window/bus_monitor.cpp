// The main window's side of the bus monitor: the window made at
// construction, fed by the one send path and the receive path, and opened
// from the analyzer tab.

#include "window/tformtarvik.h"
#include "monitor/tformbusmonitor.h"

void TFormTarvik::CreateBusMonitor()
{
    // The monitor is a client of the engine: it asks the engine's state and
    // sends through its send path, as a raw custom command is sent.
    TBusMonitorStation station;
    station.Connected = [this] { return Station.IsConnected(); };
    station.DeviceID = [this] { return static_cast<uint8_t>(Station.Options().DeviceID); };
    station.PelcoD = [this] { return Station.IsPelcoD(); };
    station.Send = [this](std::span<const uint8_t> bytes) { return Station.SendRaw(bytes); };
    BusMonitor = new TFormBusMonitor(std::move(station), DesktopServices, this);
    connect(&Station, &TStation::PieceReceived, BusMonitor, &TFormBusMonitor::PieceReceived);
    connect(&Station, &TStation::BytesWritten, BusMonitor, &TFormBusMonitor::BytesWritten);
    connect(LabelBusMonitor, &TLabel::Click, this, &TFormTarvik::LabelBusMonitorClick);
}

void TFormTarvik::LabelBusMonitorClick()
{
    BusMonitor->Open();
}
