// The video window in the real station: the link, the device it follows,
// the gestures as frames on a pseudo-terminal, a dome that answers (or
// not), what a broken source says, the snapshot, and its threads.

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <numbers>

#include "common/joystick_speed.h"
#include "support/loopback_port.h"
#include "thread_count.h"
#include "video_window_fixture.h"

namespace {

// Multiplying by this turns degrees into radians.
constexpr double kDegree = std::numbers::pi / 180.0;
// The Pelco-D stop to device 1: every command and data byte is zero, so the checksum is the
// address alone.
const std::string kStop = "FF 01 00 00 00 00 01";
// The three position queries, 21 bytes in all, that a click or a rectangle sends before it can
// aim.
const std::string kQueries = "FF 01 00 51 00 00 52 FF 01 00 53 00 00 54 FF 01 00 55 00 00 56";

// Where a dome at pan `pan`, tilt 0, with the horizontal field of view `fov`
// sees the picture point (x, y) of a picture `aspect` wide: a pinhole's
// geometry, worked out here on its own.
struct TExpectedAim {
    // Hundredths of a degree as sent on the line, in 0..35999.
    int PanLine;
    int TiltLine;
};
// X times tan(fov / 2) is the rightward offset on an image plane one unit away. Y uses the same
// half-width divided by the aspect and is negated, so picture-up is positive tilt. Tilt is
// measured against sqrt(1 + right²), the true horizontal distance of a point off to the side. For
// example, fov 90° with X = 1 and Y = 0 gives right = 1 and a pan of +45°.
TExpectedAim ExpectedAim(double pan, double fov, double aspect, TPicturePoint point)
{
    const double halfWidth = std::tan(fov * kDegree / 2.0);
    const double right = point.X * halfWidth;
    const double up = -point.Y * halfWidth / aspect;
    const double panTo = pan + std::atan2(right, 1.0) / kDegree;
    const double tiltTo = std::atan2(up, std::sqrt(1.0 + right * right)) / kDegree;
    // % keeps the sign of a negative value, so 36000 is added and % is taken again. Tilt is
    // negated, so 1.5° up becomes -150 and then 35850.
    const auto line = [](double hundredths) { return static_cast<int>(std::lround(hundredths) % 36000 + 36000) % 36000; };
    return {line(panTo * 100.0), line(-tiltTo * 100.0)};
}

class VideoWindow : public TVideoWindowTest {};

TEST_F(VideoWindow, TheLinkOnTheControllerTabOpensTheVideoOfTheDeviceInTheIDBox)
{
    Form->show();
    QGroupBox* group = Form->GroupBoxMainDriver;
    ASSERT_EQ(Form->LabelVideo->parentWidget(), group);
    QStyleOptionGroupBox option;
    // Builds the group box's style option so the title rectangle is the one the style really
    // draws, and the link can be checked to lie to its right.
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QRect link = Form->LabelVideo->geometry();
    EXPECT_GT(link.left(), title.right());
    // Only direct children are checked. No other control may overlap the link, and the link must
    // be wide enough for its text in its own font.
    for (QWidget* control : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control != Form->LabelVideo) {
            EXPECT_FALSE(control->geometry().intersects(link)) << control->objectName().toStdString();
        }
    }
    EXPECT_LE(QFontMetrics(Form->LabelVideo->font()).horizontalAdvance(Form->LabelVideo->text()), link.width());

    EXPECT_FALSE(Video->isVisible());
    QTest::mouseClick(Form->LabelVideo, Qt::LeftButton);
    EXPECT_TRUE(Video->isVisible());
    EXPECT_TRUE(Video->isWindow());
    EXPECT_EQ(Video->parentWidget(), Form.get());
    // Three frames shown proves playback is running, not just a first picture. The fixture's
    // recording is 320 wide.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->FramesShown() >= 3; }, 20000));
    EXPECT_EQ(Video->View->Frame()->Width, 320);
    EXPECT_EQ(Video->View->Overlay().Device, QStringLiteral("Device 1"));
    // Question marks, because no dome has answered yet.
    EXPECT_EQ(Video->View->Overlay().Position, QStringLiteral("Pan ?  Tilt ?  Zoom ?"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Video->View->Overlay().State == QStringLiteral("Playing."); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Video->View->Overlay().Rate != QStringLiteral("0 fps"); }, 5000));
    EXPECT_TRUE(Video->View->Overlay().Message.isEmpty());

    // Another ID in the box: that device's video, or the way to set one.
    Form->EditID->setText(QStringLiteral("2"));
    // Changing the ID switches the device with no further click. Device 2 has no source, so the
    // picture clears and the stream goes idle.
    EXPECT_EQ(Video->DeviceID(), 2);
    EXPECT_EQ(Video->View->Frame(), nullptr);
    EXPECT_EQ(Video->StreamState().Kind, TVideoState::TKind::Idle);
    EXPECT_EQ(Video->View->Overlay().Message, QStringLiteral("No video source for device 2.\nSet one with Sources..."));
    Form->EditID->setText(QStringLiteral("1"));
    // Back on device 1, the video starts again by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Video->View->Frame() != nullptr; }, 20000));

    // A second click brings the same window forward.
    QTest::mouseClick(Form->LabelVideo, Qt::LeftButton);
    // Only one TFormVideo exists, so the second click reused the window.
    EXPECT_EQ(Form->findChildren<TFormVideo*>().size(), 1);
}

TEST_F(VideoWindow, DragPansAndTiltsOnTheJoysticksScaleAndReleaseStops)
{
    OpenPlaying();
    ConnectSerial();
    // Double stop is on, so the release sends the stop twice, 14 bytes in all.
    Form->CheckBoxDoubleStopCmd->setChecked(true);
    const QPoint start = Video->View->rect().center();
    Mouse(QEvent::MouseButtonPress, start);
    Mouse(QEvent::MouseMove, start + QPoint(40, -20));
    // The tilt speed uses the distance 20 as a positive number, even though the move is upward.
    const int pan = JoystickAxis(40).Speed;
    const int tilt = JoystickAxis(20).Speed;
    ASSERT_GT(pan, 0);
    ASSERT_GT(tilt, 0);
    // Right and up, the speeds by the distance from where the drag began.
    EXPECT_EQ(Received(7), Frame(0x00, 0x0A, static_cast<uint8_t>(pan), static_cast<uint8_t>(tilt)));
    // Within the send interval nothing more goes out; release stops, twice.
    Mouse(QEvent::MouseMove, start + QPoint(60, 0));
    Mouse(QEvent::MouseButtonRelease, start + QPoint(60, 0));
    EXPECT_EQ(Received(14), kStop + " " + kStop);
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(VideoWindow, TheWheelZoomsAsTheWindowsWheelDoes)
{
    OpenPlaying();
    ConnectSerial();
    Form->CheckBoxDoubleStopCmd->setChecked(false);
    Form->EditSpeed->setText(QStringLiteral("40"));
    Wheel(120);
    EXPECT_EQ(Received(7), Frame(0x00, 0x20, 0x00, 0x00));
    // The stop waits for the wheel timer to run out, so the test waits on the timer rather than
    // for a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Video->TimerWheelStop->isActive(); }, 5000));
    EXPECT_EQ(Received(7), kStop);
    // Half a notch does nothing yet; the second half makes one, away from the operator is tele, toward wide.
    Wheel(-60);
    Wheel(-60);
    EXPECT_EQ(Received(7), Frame(0x00, 0x40, 0x00, 0x00));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Video->TimerWheelStop->isActive(); }, 5000));
    EXPECT_EQ(Received(7), kStop);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(VideoWindow, AClickBringsThePointToTheCentreFromTheDomesReplies)
{
    OpenPlaying();
    ConnectSerial();
    // A point right of the centre and above it.
    const QPoint at = ViewPoint(0.5, -0.4);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(Received(21), kQueries);
    // Pan 90°, level, zoom half way: the field of view narrowed by √20.
    DomeReplies(9000, 0, 32768);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->StatusText().startsWith(QStringLiteral("Device 1 to pan")); }, 5000))
        << Video->StatusText().toStdString();
    // The expectation assumes a lens 60° wide at zoom 0 with ratio 20, since no field of view or
    // ratio is set here. Zoom 32768/65535 ≈ 0.5 divides tan 30° by √20 ≈ 4.47, giving a half-angle
    // of about 7.36° and a field of view of about 14.7°.
    const double fov = 2.0 * std::atan(std::tan(30.0 * kDegree) / std::pow(20.0, 32768.0 / 65535.0)) / kDegree;
    // 320/240 is the recording's aspect. PictureOf uses the clicked pixel's centre, which is what
    // the window sees, not the requested (0.5, -0.4).
    const TExpectedAim expected = ExpectedAim(90.0, fov, 320.0 / 240.0, PictureOf(at));
    // The pan and tilt set-position frames are read in that order, within 1 hundredth of a degree
    // to allow for rounding.
    EXPECT_NEAR(SetPositionValue(0x4B), expected.PanLine, 1);
    EXPECT_NEAR(SetPositionValue(0x4D), expected.TiltLine, 1);
    EXPECT_EQ(NothingMore(), "");
    // The overlay shows what the dome said.
    EXPECT_EQ(Video->View->Overlay().Position, QStringLiteral("Pan 90.00\u00B0  Tilt 0.00\u00B0  Zoom 50%"));
}

TEST_F(VideoWindow, ADomeThatDoesNotAnswerWithinTwoSecondsIsNotMovedAndTheStatusSaysWhy)
{
    OpenPlaying();
    ConnectSerial();
    const QPoint at = ViewPoint(-0.3, 0.2);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(Received(21), kQueries);
    // The wait is 10 s for a reply timeout of 2 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->StatusText().contains(QStringLiteral("needs position replies")); },
                                10000));
    EXPECT_EQ(Video->StatusText(), QStringLiteral("Click-to-centre needs position replies; device 1 did not answer "
                                                  "within 2 s. Drag to move it."));
    // A late answer moves nothing.
    DomeReplies(100, 0, 0);
    // Once the late zoom has arrived, nothing is sent, so the click was dropped rather than put
    // off until a reply came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Station.KnownPosition(1).Zoom.has_value(); }, 5000));
    EXPECT_EQ(NothingMore(), "");
    // Dragging still works.
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseMove, at + QPoint(-30, 0));
    // JoystickAxis gives a negative speed for a leftward distance, so the speed is negated to form
    // the byte. 0x04 is the left command.
    EXPECT_EQ(Received(7), Frame(0x00, 0x04, static_cast<uint8_t>(-JoystickAxis(-30).Speed), 0x00));
}

TEST_F(VideoWindow, AShiftRectangleIsCentredAndZoomedToFillTheViewWithTheDevicesLens)
{
    TVideoSettings sources;
    // The source, a field of view of 50° and a zoom ratio of 10: this device's own lens replaces
    // the one assumed in the click test.
    sources.Devices[1] = {QString::fromStdString(RecordingPath), 50.0, 10.0};
    Video->SetSources(sources);
    OpenPlaying();
    ConnectSerial();
    const QPoint a = ViewPoint(0.1, -0.3);
    const QPoint b = ViewPoint(0.5, 0.1);
    Mouse(QEvent::MouseButtonPress, a, Qt::ShiftModifier);
    Mouse(QEvent::MouseMove, b, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, b, Qt::ShiftModifier);
    EXPECT_EQ(Received(21), kQueries);
    DomeReplies(0, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->StatusText().contains(QStringLiteral("zoom")); }, 5000))
        << Video->StatusText().toStdString();

    const TPicturePoint pa = PictureOf(a);
    const TPicturePoint pb = PictureOf(b);
    // The rectangle's centre is aimed at from the pan of 0 and level tilt that the dome replied.
    const TPicturePoint centre{(pa.X + pb.X) / 2.0, (pa.Y + pb.Y) / 2.0};
    const TExpectedAim expected = ExpectedAim(0.0, 50.0, 320.0 / 240.0, centre);
    EXPECT_NEAR(SetPositionValue(0x4B), expected.PanLine, 1);
    EXPECT_NEAR(SetPositionValue(0x4D), expected.TiltLine, 1);
    // The rectangle spans a fifth of the picture each way: five times the
    // magnification, on a lens of ratio 10.
    const double share = std::max(std::abs(pa.X - pb.X), std::abs(pa.Y - pb.Y)) / 2.0;
    // The zoom goes out as fraction × 65535. Here share 0.2 gives log 5 / log 10 ≈ 0.699, which is
    // about 45807, checked within 2.
    EXPECT_NEAR(SetPositionValue(0x4F), std::log(1.0 / share) / std::log(10.0) * 65535.0, 2);
    EXPECT_EQ(NothingMore(), "");
}

TEST_F(VideoWindow, NothingIsSentWhileTheStationIsNotConnected)
{
    OpenPlaying();
    ASSERT_FALSE(Form->Station.IsConnected());
    const QPoint start = Video->View->rect().center();
    Mouse(QEvent::MouseButtonPress, start);
    Mouse(QEvent::MouseMove, start + QPoint(50, 50));
    Mouse(QEvent::MouseButtonRelease, start + QPoint(50, 50));
    Wheel(120);
    Mouse(QEvent::MouseButtonPress, start);
    Mouse(QEvent::MouseButtonRelease, start);
    // Only the plain click reports a status line. The drag and the wheel before it send nothing
    // and report nothing.
    EXPECT_EQ(Video->StatusText(), QStringLiteral("Not connected: the dome was not moved."));
    Mouse(QEvent::MouseButtonPress, start, Qt::ShiftModifier);
    Mouse(QEvent::MouseMove, start + QPoint(40, 30), Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::ShiftModifier);
    // Long enough for a wheel stop, a repeater round and a reply timeout's start.
    QTest::qWait(3 * TFormVideo::kWheelStopPauseMs);
    EXPECT_FALSE(Video->TimerWheelStop->isActive());
    EXPECT_FALSE(Video->TimerPositionReply->isActive());
    EXPECT_FALSE(Form->TimerCommandRepeater->isActive());
    // The line opened now holds nothing that was written while it was down.
    ConnectSerial();
    EXPECT_EQ(NothingMore(), "");
}

// The label for the trace, the source, and the text the overlay state has to start with.
struct TBrokenSource {
    const char* Case;
    std::string Source;
    std::string Line;
};

TEST_F(VideoWindow, ASourceThatCannotPlaySaysWhyAndTheStationGoesOn)
{
    // A free loopback port with nothing listening, so the connection is refused.
    const std::string refused = "rtsp://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/view";
    // A bad URL fails outright with no retry text. The refused port and the missing device are
    // retried.
    const TBrokenSource cases[] = {
        {"wrong URL", "rtsp:///view", "Bad video URL: rtsp:///view."},
        {"refused port", refused, "Cannot connect to " + refused + ": refused or unreachable. Video lost, retrying in"},
        {"missing device", "/dev/video97", "No such device: /dev/video97. Video lost, retrying in"},
    };
    Video->Open();
    ConnectSerial();
    for (const TBrokenSource& broken : cases) {
        SCOPED_TRACE(broken.Case);
        TVideoSettings sources;
        sources.Devices[1].Source = QString::fromStdString(broken.Source);
        Video->SetSources(sources);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Video->View->Overlay().State.startsWith(QString::fromStdString(broken.Line)); }, 20000))
            << Video->View->Overlay().State.toStdString();
        // The state stays on a single line even with the source and the retry text in it.
        EXPECT_FALSE(Video->View->Overlay().State.contains(QLatin1Char('\n')));
        // The station works as before.
        QTest::mouseClick(Form->PresetButtons[0], Qt::LeftButton);
        // The first preset button still sends a go-to-preset for preset 1.
        EXPECT_EQ(Received(7), Frame(0x00, 0x07, 0x00, 0x01));
    }
}

TEST_F(VideoWindow, SnapshotSavesTheFrameShownInThePicturesFolder)
{
    TTempFolder home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at a temporary folder while Ctrl+S is pressed, so the pictures folder resolves
    // inside it. It is restored straight afterwards, which relies on the save happening during the
    // key press.
    qputenv("HOME", QByteArray::fromStdString(home.Path()));
    OpenPlaying();
    QTest::keyClick(Video, Qt::Key_S, Qt::ControlModifier);
    qputenv("HOME", oldHome);

    const QString status = Video->StatusText();
    ASSERT_TRUE(status.startsWith(QStringLiteral("Snapshot saved: "))) << status.toStdString();
    // 16 is the length of "Snapshot saved: ".
    const QString path = status.mid(16);
    EXPECT_TRUE(path.startsWith(QString::fromStdString(home.Path()))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("tarvik-device1-"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".png")));
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    // The image is saved at the frame's own 320x240, not at the window's size.
    EXPECT_EQ(saved.size(), QSize(320, 240));

    // Without a picture there is nothing to save.
    Form->EditID->setText(QStringLiteral("9"));
    Video->ButtonSnapshot->click();
    EXPECT_EQ(Video->StatusText(), QStringLiteral("No picture to save."));
}

TEST_F(VideoWindow, ClosingTheWindowLeavesNoGStreamerThread)
{
    const int before = ThreadCount();
    OpenPlaying();
    // Playback adds threads. Closing sets the stream to idle at once, but the threads can take a
    // while to end, so their count is polled.
    EXPECT_GT(ThreadCount(), before);
    Video->close();
    EXPECT_EQ(Video->StreamState().Kind, TVideoState::TKind::Idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= before; }, 20000)) << ThreadCount() << " vs " << before;
    // Destroying the open window stops it the same way.
    OpenPlaying();
    // Destroying the form that owns the open window.
    Form.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= before; }, 20000)) << ThreadCount() << " vs " << before;
}

} // namespace
