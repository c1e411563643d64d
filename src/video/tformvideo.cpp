// The video window: its controls, the pipeline it runs for the device in
// the ID box, and the overlay.

#include "video/tformvideo.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "common/lens_model.h"
#include "protocol/position_units.h"
#include "video/video_view.h"

namespace {

// The window's size in pixels until ApplySettings restores a saved one.
constexpr int kDefaultWidth = 660;
constexpr int kDefaultHeight = 420;

QString Degrees(double value)
{
    // Two decimals and a degree sign: 12.5 becomes "12.50°".
    return QString::number(value, 'f', 2) + QChar(0x00B0);
}

} // namespace

// Controls are made before the handlers are bound, since connect needs their pointers; the
// pipeline comes next, and ShowOverlay last, as it reads both.
TFormVideo::TFormVideo(TStation& station, QWidget* owner) : QWidget(owner, Qt::Window), Station(station)
{
    setObjectName(QStringLiteral("FormVideo"));
    setWindowTitle(QStringLiteral("Video"));
    resize(kDefaultWidth, kDefaultHeight);
    CreateControls();
    BindHandlers();
    Pipeline = std::make_unique<TVideoPipeline>(TVideoPipeline::TNotifications{
        // Called from the pipeline's threads: only an event is posted, and
        // the window takes the newest frame when it comes to it. By name, so
        // the event is made and freed inside Qt alone.
        [this] { QMetaObject::invokeMethod(this, "ShowNewestFrame", Qt::QueuedConnection); },
        [this] { QMetaObject::invokeMethod(this, "ShowOverlay", Qt::QueuedConnection); },
    });
    // Clamped to 0–255 so DeviceByte's cast to uint8_t never truncates: a DeviceID of 300 becomes
    // 255.
    Device = std::clamp(Station.Options().DeviceID, 0, 255);
    ShowOverlay();
}

TFormVideo::~TFormVideo()
{
    // The pipeline's threads end before the window's members go.
    Pipeline.reset();
}

void TFormVideo::CreateControls()
{
    // The view takes a stretch of 1, so it gets all extra height and the status row keeps its own.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    View = new TVideoView(this);
    View->setObjectName(QStringLiteral("View"));
    View->setToolTip(QStringLiteral("Drag: pan and tilt. Wheel: zoom. Click: centre there. Shift+drag: frame a rectangle."));
    column->addWidget(View, 1);

    auto* row = new QHBoxLayout;
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    // The status can be selected with the mouse, so an error line can be copied.
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(LabelStatus, 1);
    ButtonSnapshot = new QPushButton(QStringLiteral("Snapshot"), this);
    ButtonSnapshot->setObjectName(QStringLiteral("ButtonSnapshot"));
    ButtonSnapshot->setToolTip(QStringLiteral("Save the picture shown as PNG in the pictures folder (Ctrl+S)"));
    row->addWidget(ButtonSnapshot);
    ButtonSources = new QPushButton(QStringLiteral("Sources..."), this);
    ButtonSources->setObjectName(QStringLiteral("ButtonSources"));
    ButtonSources->setToolTip(QStringLiteral("The video source and lens of each device ID"));
    row->addWidget(ButtonSources);
    column->addLayout(row);

    // The two single-shot timers fire once per start with the class's pause and reply constants;
    // the overlay timer repeats every second, and StartVideo and StopVideo start and stop it with
    // the video.
    TimerWheelStop = new QTimer(this);
    TimerWheelStop->setSingleShot(true);
    TimerWheelStop->setInterval(kWheelStopPauseMs);
    TimerPositionReply = new QTimer(this);
    TimerPositionReply->setSingleShot(true);
    TimerPositionReply->setInterval(kPositionReplyTimeoutMs);
    TimerOverlay = new QTimer(this);
    TimerOverlay->setInterval(1000);
}

void TFormVideo::BindHandlers()
{
    connect(View, &TVideoView::DragStarted, this, &TFormVideo::ViewDragStarted);
    connect(View, &TVideoView::DragMoved, this, &TFormVideo::ViewDragMoved);
    connect(View, &TVideoView::DragEnded, this, &TFormVideo::ViewDragEnded);
    connect(View, &TVideoView::WheelNotch, this, &TFormVideo::ViewWheelNotch);
    connect(View, &TVideoView::Clicked, this, &TFormVideo::ViewClicked);
    connect(View, &TVideoView::RectangleChosen, this, &TFormVideo::ViewRectangleChosen);
    connect(ButtonSnapshot, &QPushButton::clicked, this, &TFormVideo::ButtonSnapshotClick);
    connect(ButtonSources, &QPushButton::clicked, this, &TFormVideo::ButtonSourcesClick);
    // The shortcut has the window as parent, so it acts only while this window is active, and it
    // runs the same handler as the button.
    auto* snapshot = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(snapshot, &QShortcut::activated, this, &TFormVideo::ButtonSnapshotClick);
    connect(TimerWheelStop, &QTimer::timeout, this, &TFormVideo::TimerWheelStopTimer);
    connect(TimerPositionReply, &QTimer::timeout, this, &TFormVideo::TimerPositionReplyTimer);
    connect(TimerOverlay, &QTimer::timeout, this, &TFormVideo::TimerOverlayTimer);
    // Every options change arrives here; DeviceChanged ignores those that leave the device ID as
    // it was.
    connect(&Station, &TStation::OptionsChanged, this, &TFormVideo::DeviceChanged);
    connect(&Station, &TStation::PositionReplied, this, &TFormVideo::PositionReplied);
}

void TFormVideo::Open()
{
    PlaceOnScreen();
    show();
    raise();
    activateWindow();
}

void TFormVideo::PlaceOnScreen()
{
    // Placement happens at most once: Placed is set even when there is no owner, and ApplySettings
    // sets it when a saved place is on a screen.
    if (Placed)
        return;
    Placed = true;
    // Beside the window that owns it, on the same screen, when it fits.
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (owner == nullptr || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // Eight pixels right of the owner, pulled left to fit: with an area 0–1919 wide, an owner
    // ending at 1500 and a width of 660, x becomes max(0, 1919 − 660) = 1259.
    QPoint place = owner->frameGeometry().topRight() + QPoint(8, 0);
    if (place.x() + width() > area.right())
        place.setX(std::max(area.left(), area.right() - width()));
    move(place);
}

void TFormVideo::closeEvent(QCloseEvent* event)
{
    StopVideo();
    QWidget::closeEvent(event);
}

void TFormVideo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only when nothing plays; StartVideo also keeps a running pipeline whose source and latency
    // are unchanged.
    if (Playing.isNull())
        StartVideo();
}

void TFormVideo::hideEvent(QHideEvent* event)
{
    // No video is decoded for a window nobody sees.
    StopVideo();
    QWidget::hideEvent(event);
}

TVideoSettings TFormVideo::Settings() const
{
    TVideoSettings settings = SettingsValue;
    settings.Open = isVisible();
    // Until the window has been placed the saved geometry is passed on as it came, so an unplaced
    // window does not store the default place.
    if (Placed)
        settings.Geometry = QRect(frameGeometry().topLeft(), size());
    return settings;
}

void TFormVideo::ApplySettings(const TVideoSettings& settings)
{
    SettingsValue = settings;
    if (settings.Geometry) {
        const QRect& geometry = *settings.Geometry;
        // A place no screen shows falls back to the one beside the owner.
        const QList<QScreen*> screens = QGuiApplication::screens();
        // A saved rectangle counts as shown when it overlaps any screen's geometry at all.
        const bool shown = std::any_of(screens.begin(), screens.end(),
                                       [&](const QScreen* screen) { return screen->geometry().intersects(geometry); });
        // The size is always taken; the place only when shown, otherwise Placed stays false and
        // Open puts the window beside its owner.
        resize(geometry.size());
        if (shown) {
            move(geometry.topLeft());
            Placed = true;
        }
    }
    // Open shows the window and showEvent starts the video; a window already visible restarts with
    // the new sources instead.
    if (settings.Open)
        Open();
    else if (isVisible())
        StartVideo();
}

void TFormVideo::SetSources(const TVideoSettings& sources)
{
    // Latency is clamped to 0 to kMaxLatencyMs, and entries with an ID outside 0–255 or an empty
    // device are dropped: an entry for ID 300 never reaches SettingsValue.
    SettingsValue.LatencyMs = std::clamp(sources.LatencyMs, 0, TVideoSettings::kMaxLatencyMs);
    SettingsValue.Devices.clear();
    for (const auto& [id, device] : sources.Devices)
        if (id >= 0 && id <= 255 && !device.Empty())
            SettingsValue.Devices[id] = device;
    if (isVisible())
        StartVideo();
    ShowOverlay();
}

TVideoState TFormVideo::StreamState() const
{
    return Pipeline->State();
}

QString TFormVideo::StatusText() const
{
    return LabelStatus->text();
}

void TFormVideo::ShowStatus(const QString& text)
{
    LabelStatus->setText(text);
}

uint8_t TFormVideo::DeviceByte() const
{
    return static_cast<uint8_t>(Device);
}

void TFormVideo::StartVideo()
{
    // A device with no entry plays nothing, the same as one with an empty source.
    const auto found = SettingsValue.Devices.find(Device);
    const QString source = found != SettingsValue.Devices.end() ? found->second.Source : QString();
    // What plays already plays on: a device change to the same camera, or a
    // lens change, is no reason to reconnect.
    if (!Playing.isNull() && source == Playing && SettingsValue.LatencyMs == PlayingLatencyMs &&
        Pipeline->State().Kind != TVideoState::TKind::Idle)
        return;
    // Stopping first keeps one stream running, and clears Playing so the check above cannot match
    // mid-restart.
    StopVideo();
    if (source.isEmpty()) {
        ShowOverlay();
        return;
    }
    Playing = source;
    PlayingLatencyMs = SettingsValue.LatencyMs;
    Pipeline->Start(source.toStdString(), SettingsValue.LatencyMs);
    TimerOverlay->start();
    ShowOverlay();
}

void TFormVideo::StopVideo()
{
    Pipeline->Stop();
    Playing = QString();
    TimerOverlay->stop();
    View->ClearFrame();
    // The rate shows 0 until the next tick after a restart measures again.
    Rate = 0;
    ShowOverlay();
}

void TFormVideo::DeviceChanged(const TStationOptions& options)
{
    const int device = std::clamp(options.DeviceID, 0, 255);
    if (device == Device)
        return;
    Device = device;
    // A click waiting for the other device's position is forgotten.
    Centring.reset();
    // The reply timer stops with it, so its timeout cannot act on the forgotten click.
    TimerPositionReply->stop();
    if (isVisible())
        StartVideo();
    ShowOverlay();
}

void TFormVideo::ShowNewestFrame()
{
    std::shared_ptr<const TVideoFrame> frame = Pipeline->TakeFrame();
    // A null frame leaves the view and the count as they were.
    if (!frame)
        return;
    ++FrameCount;
    View->SetFrame(std::move(frame));
}

void TFormVideo::TimerOverlayTimer()
{
    // The difference between two ticks one second apart: 1250 frames then 1275 gives 25 fps.
    Rate = static_cast<int>(FrameCount - FramesAtLastTick);
    FramesAtLastTick = FrameCount;
    ShowOverlay();
}

QString TFormVideo::PositionText() const
{
    // Each axis the station does not know shows "?"; a zoom fraction of 0.5 shows "50%".
    const TDomePosition known = Station.KnownPosition(DeviceByte());
    const QString unknown = QStringLiteral("?");
    const QString pan = known.Pan ? Degrees(PanDegreesFromLine(*known.Pan)) : unknown;
    const QString tilt = known.Tilt ? Degrees(TiltDegreesFromLine(*known.Tilt)) : unknown;
    const QString zoom = known.Zoom ? QString::number(ZoomFractionFromLine(*known.Zoom) * 100.0, 'f', 0) +
                                          QLatin1Char('%')
                                    : unknown;
    return QStringLiteral("Pan %1  Tilt %2  Zoom %3").arg(pan, tilt, zoom);
}

void TFormVideo::ShowOverlay()
{
    TVideoOverlay overlay;
    overlay.Device = QStringLiteral("Device %1").arg(Device);
    overlay.Position = PositionText();
    // With no pipeline the default TVideoState is used.
    const TVideoState state = Pipeline ? Pipeline->State() : TVideoState{};
    // With nothing playing, the hint is shown only when the device has no source; a source kept
    // while the window is hidden shows no message.
    if (Playing.isNull()) {
        const auto found = SettingsValue.Devices.find(Device);
        if (found == SettingsValue.Devices.end() || found->second.Source.isEmpty())
            overlay.Message = QStringLiteral("No video source for device %1.\nSet one with Sources...").arg(Device);
    } else {
        overlay.Rate = QStringLiteral("%1 fps").arg(Rate);
        overlay.State = QString::fromStdString(VideoStateText(state, std::chrono::steady_clock::now()));
        // Outside the Playing state the last picture is cleared, so an old frame does not stay
        // under a connecting or retry state.
        if (state.Kind != TVideoState::TKind::Playing)
            View->ClearFrame();
    }
    View->SetOverlay(overlay);
}
