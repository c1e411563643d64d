#pragma once

#include <QDialog>
#include <QString>

#include "video/video_settings.h"

class QLabel;
class QSpinBox;
class QTableWidget;
class QPushButton;

// The sources dialog: per device ID a source and, when set, the lens (wide
// horizontal field of view, zoom ratio); and the RTSP latency.
class TVideoSourcesDialog : public QDialog {
    Q_OBJECT
public:
    enum TColumn { ColumnID, ColumnSource, ColumnFov, ColumnRatio, ColumnCount };

    TVideoSourcesDialog(const TVideoSettings& settings, int deviceID, QWidget* parent);

    // The table read back; false with the first problem shown in LabelProblem.
    [[nodiscard]] bool Read(TVideoSettings& settings);
    void ButtonAddClick();
    void ButtonRemoveClick();
    void ButtonOKClick();

    TVideoSettings Result;
    QTableWidget* TableSources = nullptr;
    QSpinBox* SpinLatency = nullptr;
    QPushButton* ButtonAdd = nullptr;
    QPushButton* ButtonRemove = nullptr;
    QPushButton* ButtonOK = nullptr;
    QLabel* LabelProblem = nullptr;

private:
    void AddRow(int id, const TVideoDeviceSettings& device);
};
