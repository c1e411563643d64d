#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "station/station.h"
#include "video/video_geometry.h"
#include "video/video_pipeline.h"
#include "video/video_settings.h"

class QLabel;
class QPushButton;
class TVideoView;

// The live video of the device in the Controller tab's ID box, in a window
// of its own, with gestures that steer the dome through the engine: drag
// to pan and tilt, wheel to zoom, click to centre, Shift+drag a rectangle
// to frame it. Runs on the GUI thread; the pipeline decodes on its own
// threads and only posts events here.
class TFormVideo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPositionReplyTimeoutMs = 2000;
    static constexpr int kWheelStopPauseMs = 200;
    static constexpr uint32_t kDragSendIntervalMs = 100;

    TFormVideo(TStation& station, QWidget* owner);
    ~TFormVideo() override;
    TFormVideo(const TFormVideo&) = delete;
    TFormVideo& operator=(const TFormVideo&) = delete;

    // Brings the window up, placed where it was last, and starts the video.
    void Open();

    [[nodiscard]] TVideoSettings Settings() const;
    // Places the window, takes the sources; opens it when it was open.
    void ApplySettings(const TVideoSettings& settings);
    // The sources and the latency as the dialog sets them; the video starts
    // again when what it plays changed.
    void SetSources(const TVideoSettings& sources);

    [[nodiscard]] int DeviceID() const { return Device; }
    [[nodiscard]] TVideoState StreamState() const;
    // Frames shown since the window opened.
    [[nodiscard]] uint64_t FramesShown() const { return FrameCount; }
    [[nodiscard]] QString StatusText() const;

    // ===== Gestures (video_gestures.cpp) =====
    void ViewDragStarted();
    void ViewDragMoved(QPoint delta);
    void ViewDragEnded();
    void ViewWheelNotch(int delta);
    void ViewClicked(TPicturePoint point);
    void ViewRectangleChosen(TPicturePoint a, TPicturePoint b);
    void TimerWheelStopTimer();
    void TimerPositionReplyTimer();
    void PositionReplied(uint8_t id, TPositionAxis axis, uint16_t value);

    // ===== Snapshot (video_snapshot.cpp) =====
    void ButtonSnapshotClick();
    // ===== Sources (video_sources_dialog.cpp) =====
    void ButtonSourcesClick();

    // Controls, named as their objectName.
    TVideoView* View = nullptr;
    QPushButton* ButtonSnapshot = nullptr;
    QPushButton* ButtonSources = nullptr;
    // The one line that tells the outcome of the last action.
    QLabel* LabelStatus = nullptr;
    QTimer* TimerWheelStop = nullptr;
    QTimer* TimerPositionReply = nullptr;
    // Once a second: the frame rate and the retry countdown.
    QTimer* TimerOverlay = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();
    void BindHandlers();
    void PlaceOnScreen();
    void ShowStatus(const QString& text);
    // Plays the current device's source, or shows that it has none.
    void StartVideo();
    void StopVideo();
    void DeviceChanged(const TStationOptions& options);
    // Posted by the pipeline's threads.
    Q_INVOKABLE void ShowNewestFrame();
    Q_INVOKABLE void ShowOverlay();
    void TimerOverlayTimer();
    [[nodiscard]] QString PositionText() const;
    [[nodiscard]] uint8_t DeviceByte() const;

    // video_gestures.cpp
    // Asks the dome where it points; the move follows its replies.
    void StartCentring(TPicturePoint a, std::optional<TPicturePoint> b);
    void FinishCentring();

    TStation& Station;
    TVideoSettings SettingsValue;
    int Device = 1;
    bool Placed = false;
    // What the running pipeline plays; empty when none runs.
    QString Playing;
    int PlayingLatencyMs = 0;
    uint64_t FrameCount = 0;
    uint64_t FramesAtLastTick = 0;
    int Rate = 0;

    bool Dragging = false;
    uint32_t LastDragSendTick = 0;
    uint8_t WheelDevice = 0;

    // A click or a rectangle waiting for the dome's position.
    struct TCentring {
        uint8_t Device = 0;
        TPicturePoint A;
        std::optional<TPicturePoint> B;
        double Aspect = 0;
        std::array<bool, 3> Replied{};
    };
    std::optional<TCentring> Centring;

    // Last: stopped (its threads joined) before anything above goes.
    std::unique_ptr<TVideoPipeline> Pipeline;
};
