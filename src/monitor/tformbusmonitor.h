#pragma once

#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/desktop.h"
#include "monitor/bus_row.h"
#include "monitor/bus_row_model.h"
#include "monitor/position_round.h"
#include "protocol/frame_builder.h"
#include "protocol/receive_cutter.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// What the monitor asks of the station to put frames on the line: the main
// window's one send path and the controls every sender reads.
struct TBusMonitorStation {
    // Whether the connect box is ticked.
    std::function<bool()> Connected;
    // The device ID in EditID, read and written back as every sender does.
    std::function<uint8_t()> DeviceID;
    std::function<bool()> PelcoD;
    // Writes the bytes through WriteToPort; a failed write is reported as
    // every failed write is. True when the transport took them all.
    std::function<bool(std::span<const uint8_t>)> Send;
};

// The monitor's place and filters, kept in the settings file.
struct TBusMonitorSettings {
    // The window's left and top edges (its frame, as the main window's) and
    // its client size; none before it was first placed.
    std::optional<QRect> Geometry;
    bool Open = false;
    QString FilterID;
    int FilterDirection = 0; // 0 both, 1 sent, 2 received
    QString FilterCommand;
};

// The bus monitor: a window of its own with a live table of every frame
// the station writes (">>") and reads ("<<"), and the bytes that made no
// frame, with filters, pause, clear and CSV export; and the position of a
// dome, queried and set. It records while it is open. Everything here runs
// on the GUI thread.
class TFormBusMonitor : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kRowLimit = 50000;
    static constexpr int kReplyTimeoutMs = 2000;
    static constexpr int kQueryIntervalMs = 1000;

    TFormBusMonitor(TBusMonitorStation station, std::shared_ptr<TDesktop> desktop, QWidget* owner);

    // Every write of the send path, after the transport had it; `written`
    // whether it took the whole count.
    void BytesWritten(std::span<const uint8_t> bytes, bool written);
    // Each frame and chunk the receive path cut, in order.
    void PieceReceived(const TReceivedPiece& piece);

    // Brings the window up, placed where it was last.
    void Open();

    [[nodiscard]] TBusMonitorSettings Settings() const;
    // Places the window and sets the filters; opens it when it was open.
    void ApplySettings(const TBusMonitorSettings& settings);

    [[nodiscard]] TBusRowModel& Model() const { return *Rows; }

    // ===== Rows (tformbusmonitor.cpp) =====
    void FilterChange();
    void CheckBoxPauseClick();
    void ButtonClearClick();
    // ===== CSV export (monitor_export.cpp) =====
    void ButtonExportClick();
    // Writes the rows shown to `fileName`; false with the reason in `error`.
    [[nodiscard]] bool ExportRows(const QString& fileName, QString& error) const;
    // ===== Position (monitor_position.cpp) =====
    void ButtonQueryPositionClick();
    void CheckBoxQueryEverySecondClick();
    void TimerQueryPositionTimer();
    void TimerPositionReplyTimer();
    void ButtonGotoPositionClick();

    // Controls, named as their objectName.
    QLabel* LabelFilterID = nullptr;
    QLineEdit* EditFilterID = nullptr;
    QLabel* LabelFilterDirection = nullptr;
    QComboBox* ComboBoxFilterDirection = nullptr;
    QLabel* LabelFilterCommand = nullptr;
    QComboBox* ComboBoxFilterCommand = nullptr;
    QCheckBox* CheckBoxPause = nullptr;
    QPushButton* ButtonClear = nullptr;
    QPushButton* ButtonExport = nullptr;
    QTableView* TableViewRows = nullptr;
    QLabel* LabelRows = nullptr;
    QGroupBox* GroupBoxPosition = nullptr;
    QPushButton* ButtonQueryPosition = nullptr;
    QCheckBox* CheckBoxQueryEverySecond = nullptr;
    QLabel* LabelPositionDevice = nullptr;
    QLabel* LabelPan = nullptr;
    QLabel* LabelPanValue = nullptr;
    QLabel* LabelTilt = nullptr;
    QLabel* LabelTiltValue = nullptr;
    QLabel* LabelZoom = nullptr;
    QLabel* LabelZoomValue = nullptr;
    QLabel* LabelGotoPan = nullptr;
    QLineEdit* EditGotoPan = nullptr;
    QLabel* LabelGotoTilt = nullptr;
    QLineEdit* EditGotoTilt = nullptr;
    QLabel* LabelGotoZoom = nullptr;
    QLineEdit* EditGotoZoom = nullptr;
    QPushButton* ButtonGotoPosition = nullptr;
    // The one line that tells the outcome of the last action.
    QLabel* LabelStatus = nullptr;
    QTimer* TimerQueryPosition = nullptr;
    QTimer* TimerPositionReply = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // monitor_layout.cpp
    void CreateControls();
    void CreateFilterRow(QBoxLayout* column);
    void CreatePositionGroup(QBoxLayout* column);
    // tformbusmonitor.cpp
    void BindHandlers();
    [[nodiscard]] bool Recording() const;
    void Take(TBusRow&& row);
    // The rows gathered since the last event-loop turn go into the table in
    // one insertion.
    void ShowPendingRows();
    void ShowRowCount();
    void ShowStatus(const QString& text);
    void PlaceOnScreen();

    // monitor_position.cpp
    void QueryPosition();
    [[nodiscard]] bool SendFrames(const std::vector<TFrame>& frames, bool pelcoD);
    void TakePositionReply(const TFrameDescription& frame);
    void ShowPosition();

    TBusMonitorStation Station;
    std::shared_ptr<TDesktop> DesktopServices;
    TBusRowModel* Rows = nullptr;
    std::vector<TBusRow> PendingRows;
    bool PendingPosted = false;
    bool Placed = false;
    TPositionRound Round;
};
