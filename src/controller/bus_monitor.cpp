// The main window's side of the bus monitor: the window made at
// construction, fed by the one send path and the receive path, and opened
// from the analyzer tab.

#include "controller/tformtarvik.h"
#include "monitor/tformbusmonitor.h"

void TFormTarvik::CreateBusMonitor()
{
    TBusMonitorStation station;
    station.Connected = [this] { return CheckBoxConnect->isChecked(); };
    station.DeviceID = [this] { return static_cast<uint8_t>(ReadEditNumber(EditID, 0)); };
    station.PelcoD = [this] { return IsPelcoD(); };
    // Sent as a raw custom command is: neither the repeater nor LastFrame
    // is touched, and a failure is reported alike.
    station.Send = [this](std::span<const uint8_t> bytes) {
        if (WriteToPort(bytes.data(), static_cast<uint32_t>(bytes.size())))
            return true;
        ReportCommandNotSent();
        return false;
    };
    BusMonitor = new TFormBusMonitor(std::move(station), DesktopServices, this);
    connect(this, &TFormTarvik::PieceReceived, BusMonitor, &TFormBusMonitor::PieceReceived);
    connect(LabelBusMonitor, &TLabel::Click, this, &TFormTarvik::LabelBusMonitorClick);
}

void TFormTarvik::LabelBusMonitorClick()
{
    BusMonitor->Open();
}
