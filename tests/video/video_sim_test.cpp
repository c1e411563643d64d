// The video window against the real tarvik-sim: its RTSP view played by the
// station, the render time read from the pixels shown, a landmark clicked
// where the lens model puts it, and a stream that comes back by itself.

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "common/lens_model.h"
#include "common/time_strip.h"
#include "protocol/position_units.h"
#include "scene_landmarks.h"
#include "support/loopback_port.h"
#include "support/spawned_process.h"
#include "video_window_fixture.h"

namespace {

// Every wait in these tests gives up after 20 s, whether it is for a start-up line, a shown frame
// or a dome position.
constexpr int kWaitMs = 20000;

// The text is captured by value, so the predicate handed to WaitForLine stays valid after the
// caller's string is gone.
std::function<bool(const std::string&)> Contains(const std::string& text)
{
    return [text](const std::string& line) { return line.find(text) != std::string::npos; };
}

// The render time the strip of `frame` carries.
std::optional<uint64_t> StripTime(const TVideoFrame& frame)
{
    // DecodeTimeStrip asks for the brightness at fractional points (x, y) in 0..1. Each point is
    // truncated to a pixel and clamped to the last column and row, so x = 1.0 on a 640-wide frame
    // reads column 639, not 640.
    return DecodeTimeStrip([&](double x, double y) {
        const int px = std::min(frame.Width - 1, static_cast<int>(x * frame.Width));
        const int py = std::min(frame.Height - 1, static_cast<int>(y * frame.Height));
        // Rows lie Stride bytes apart, which can be more than Width * 4, so the row offset uses
        // Stride. The returned brightness weights blue, green and red by 0.114, 0.587 and 0.299,
        // divided by 255 to give 0..1.
        const uint8_t* pixel = frame.Pixels.data() + static_cast<size_t>(py) * frame.Stride + px * 4;
        // B, G, R, x in memory.
        return (0.114 * pixel[0] + 0.587 * pixel[1] + 0.299 * pixel[2]) / 255.0;
    });
}

// Runs the tarvik-sim binary at TARVIK_SIM_PATH beside the station window. Its helpers read the
// simulator's start-up lines for the RTSP URL and the station port, connect the station over TCP,
// and point device 1's video at the simulator in place of the fixture's recording.
class VideoFromTheSimulator : public TVideoWindowTest {
protected:
    // An ASSERT inside this void helper only returns from the helper, so the test goes on after a
    // failed start; the later checks for an empty URL or a zero port are where it stops.
    void StartSim(TSpawnedProcess& sim, const std::vector<std::string>& args)
    {
        TSpawnedProcess::TOptions options;
        // The simulator's path comes first, as argv[0], followed by the test's own arguments in
        // their order.
        options.Args = {TARVIK_SIM_PATH};
        options.Args.insert(options.Args.end(), args.begin(), args.end());
        std::string error;
        ASSERT_TRUE(sim.Start(options, error)) << error;
    }
    // Where the simulator serves its view, from its start-up lines.
    static std::string VideoUrl(TSpawnedProcess& sim)
    {
        // Waits for the first output line that holds a loopback RTSP address, and attaches the
        // simulator's stderr to the failure if none appears.
        const std::optional<std::string> line = sim.WaitForLine(Contains("rtsp://127.0.0.1:"), kWaitMs);
        EXPECT_TRUE(line) << sim.Stderr(100);
        // An empty string tells the caller that no URL was seen.
        if (!line)
            return {};
        const size_t at = line->find("rtsp://");
        return line->substr(at, line->find_first_of(" \"", at) - at);
    }
    // Reads the TCP port that the simulator bound after being told to listen on port 0.
    static uint16_t StationPort(TSpawnedProcess& sim)
    {
        const std::string marker = "Listening on 127.0.0.1:";
        const std::optional<std::string> line = sim.WaitForLine(Contains(marker), kWaitMs);
        EXPECT_TRUE(line) << sim.Stderr(100);
        const size_t at = line ? line->find(marker) : std::string::npos;
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoul(line->substr(at + marker.size())));
    }
    // Fills the TCP tab of the port settings and ticks Connect. The assertion needs the connection
    // to exist as soon as the check box is set, and prints the station's log if it does not.
    void ConnectTCP(uint16_t port)
    {
        Form->PageControlPortSettings->SetActivePage(Form->TabSheetPortSettingsTCP);
        Form->EditRemoteHost->setText(QStringLiteral("127.0.0.1"));
        Form->EditRemotePort->setText(QString::number(port));
        Form->CheckBoxConnect->setChecked(true);
        ASSERT_TRUE(Form->Station.IsConnected()) << Form->Memo->Lines().join(QLatin1Char('\n')).toStdString();
    }
    // Replaces device 1's source with the given URL and then opens the window, waiting through
    // OpenPlaying for the first frame.
    void Watch(const std::string& url)
    {
        TVideoSettings sources;
        sources.Devices[1].Source = QString::fromStdString(url);
        Video->SetSources(sources);
        OpenPlaying();
    }
    // The first frame shown that was rendered at or after `timeMs`.
    [[nodiscard]] bool ShownRenderedAfter(uint64_t timeMs)
    {
        // Polls whichever frame is currently shown, rather than counting frames, and succeeds once
        // its strip decodes to at least timeMs. A missing frame or an unreadable strip counts as
        // not yet. Because the strip carries the render time, this shows that a picture made no
        // earlier than timeMs has reached the screen.
        return QTest::qWaitFor(
            [&] {
                const auto& frame = Video->View->Frame();
                const std::optional<uint64_t> time = frame ? StripTime(*frame) : std::nullopt;
                return time && *time >= timeMs;
            },
            kWaitMs);
    }
    // Asks the dome until it says it points at (pan, tilt) within `tolerance`.
    [[nodiscard]] bool HeadReaches(double pan, double tilt, double tolerance)
    {
        // Pan is compared through std::remainder, which gives the signed difference within
        // -180..180, so pan 359.98 against a target of 0.01 differs by -0.03 and passes at 0.05.
        // Tilt is compared directly.
        return QTest::qWaitFor(
            [&] {
                // KnownPosition holds the last replies the station has received. While either axis
                // is unknown or off target, a new query is sent and the loop waits 300 ms so the
                // answers can arrive before the next check.
                const TDomePosition known = Form->Station.KnownPosition(1);
                if (known.Pan && known.Tilt && std::abs(std::remainder(PanDegreesFromLine(*known.Pan) - pan, 360.0)) <= tolerance &&
                    std::abs(TiltDegreesFromLine(*known.Tilt) - tilt) <= tolerance)
                    return true;
                (void)Form->Station.QueryPosition(1);
                QTest::qWait(300);
                return false;
            },
            kWaitMs);
    }
};

TEST_F(VideoFromTheSimulator, FramesArriveAndTheTimeStripAdvances)
{
    TSpawnedProcess sim;
    // --video 0 leaves the choice of video port to the simulator, and VideoUrl reads the port back
    // from its output. --pty means no station connection is needed for this test.
    StartSim(sim, {"--pty", "--video", "0", "--video-size", "640x360"});
    const std::string url = VideoUrl(sim);
    ASSERT_FALSE(url.empty());
    // The time is taken before watching starts, so the check on the first frame shows it was
    // rendered after this moment and is not an old picture.
    const uint64_t before = TimeStripNowMs();
    Watch(url);
    // Watch has already waited for a frame, so Frame() is not null here. The size comes from
    // --video-size, not from the fixture's 320x240 recording.
    EXPECT_EQ(Video->View->Frame()->Width, 640);
    EXPECT_EQ(Video->View->Frame()->Height, 360);
    const std::optional<uint64_t> first = StripTime(*Video->View->Frame());
    ASSERT_TRUE(first) << "the strip reads from the pixels the window shows";
    EXPECT_GE(*first, before);
    // A strip time at least 1 ms past the first one shows the picture keeps changing rather than
    // staying on one frame.
    ASSERT_TRUE(ShownRenderedAfter(*first + 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Video->View->Overlay().State == QStringLiteral("Playing."); }, kWaitMs));
}

TEST_F(VideoFromTheSimulator, ClickingALandmarkWhereItShowsBringsTheHeadToIt)
{
    TSpawnedProcess sim;
    // Port 0 lets the simulator choose its station port, which StationPort then reads from its
    // output.
    StartSim(sim, {"--tcp", "127.0.0.1:0", "--video", "0"});
    const uint16_t port = StationPort(sim);
    const std::string url = VideoUrl(sim);
    ASSERT_NE(port, 0);
    ConnectTCP(port);
    Watch(url);

    // The head a little off the landmark, which shows left of the centre and
    // above it, wide.
    const TLandmark& landmark = kLandmarks[0];
    // The offsets keep the landmark inside the wide view but away from the centre, so the click
    // has a real move to make.
    const TAim start{landmark.Pan + 9.0, landmark.Tilt - 4.0};
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Pan, PanLineValue(start.Pan)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Tilt, TiltLineValue(start.Tilt)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Zoom, ZoomLineValue(0.0)));
    // The tight 0.05° tolerance makes sure the geometry worked out below starts from where the
    // head really points.
    ASSERT_TRUE(HeadReaches(start.Pan, start.Tilt, 0.05));
    // Waiting for a frame rendered after this moment makes sure the frame sampled below shows the
    // head at rest at its start aim, not a frame from while it was moving.
    ASSERT_TRUE(ShownRenderedAfter(TimeStripNowMs()));

    const auto& frame = *Video->View->Frame();
    // PointOfAim gives the landmark's picture point in -1..1 coordinates as seen from the start
    // aim, using the lens's field of view at zoom 0 and the frame's aspect ratio.
    const auto point = PointOfAim(start, HorizontalFovAt(TLens{}, 0.0), static_cast<double>(frame.Width) / frame.Height,
                                  {landmark.Pan, landmark.Tilt});
    ASSERT_TRUE(point);
    // The picture shows the landmark's colour there.
    const int px = static_cast<int>((point->first + 1.0) / 2.0 * frame.Width);
    const int py = static_cast<int>((point->second + 1.0) / 2.0 * frame.Height);
    const uint8_t* pixel = frame.Pixels.data() + static_cast<size_t>(py) * frame.Stride + px * 4;
    // The bytes run B, G, R, so index 2 is red. The 45-per-channel margin allows for the picture
    // not showing the exact colour.
    EXPECT_NEAR(pixel[2], landmark.Colour.R, 45);
    EXPECT_NEAR(pixel[1], landmark.Colour.G, 45);
    EXPECT_NEAR(pixel[0], landmark.Colour.B, 45);
    // ViewPoint maps the same picture point into the widget, inside the rectangle where the view
    // draws the picture.
    const QPoint at = ViewPoint(point->first, point->second);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->StatusText().startsWith(QStringLiteral("Device 1 to pan")); }, kWaitMs))
        << Video->StatusText().toStdString();
    // The tolerance here is 0.5° rather than 0.05° because the click lands on a whole pixel, not
    // on the exact point.
    EXPECT_TRUE(HeadReaches(landmark.Pan, landmark.Tilt, 0.5)) << sim.TranscriptText();
}

TEST_F(VideoFromTheSimulator, ARectangleAroundALandmarkCentresItAndZoomsIn)
{
    TSpawnedProcess sim;
    StartSim(sim, {"--tcp", "127.0.0.1:0", "--video", "0"});
    const uint16_t port = StationPort(sim);
    const std::string url = VideoUrl(sim);
    ASSERT_NE(port, 0);
    ConnectTCP(port);
    Watch(url);

    const TLandmark& landmark = kLandmarks[1];
    // This time the landmark shows right of the centre and below it.
    const TAim start{landmark.Pan - 10.0, landmark.Tilt + 5.0};
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Pan, PanLineValue(start.Pan)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Tilt, TiltLineValue(start.Tilt)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Zoom, ZoomLineValue(0.0)));
    ASSERT_TRUE(HeadReaches(start.Pan, start.Tilt, 0.05));
    ASSERT_TRUE(ShownRenderedAfter(TimeStripNowMs()));

    // A rectangle 3° each way of the landmark.
    const auto& frame = *Video->View->Frame();
    const double aspect = static_cast<double>(frame.Width) / frame.Height;
    const double fov = HorizontalFovAt(TLens{}, 0.0);
    // a and b are opposite corners 6° apart each way, worked out through the same wide lens and
    // aspect. Holding Shift through the press, the move and the release makes a rectangle rather
    // than a click or a drag.
    const auto a = PointOfAim(start, fov, aspect, {landmark.Pan - 3.0, landmark.Tilt + 3.0});
    const auto b = PointOfAim(start, fov, aspect, {landmark.Pan + 3.0, landmark.Tilt - 3.0});
    ASSERT_TRUE(a && b);
    Mouse(QEvent::MouseButtonPress, ViewPoint(a->first, a->second), Qt::ShiftModifier);
    Mouse(QEvent::MouseMove, ViewPoint(b->first, b->second), Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, ViewPoint(b->first, b->second), Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->StatusText().contains(QStringLiteral("zoom")); }, kWaitMs))
        << Video->StatusText().toStdString();
    EXPECT_TRUE(HeadReaches(landmark.Pan, landmark.Tilt, 0.5)) << sim.TranscriptText();
    // Zoomed so that the rectangle's taller side (6° of a 16:9 picture)
    // fills the height: the magnification is the picture over the rectangle.
    const double share = std::max(std::abs(a->first - b->first), std::abs(a->second - b->second)) / 2.0;
    const double expectedZoom = std::log(1.0 / share) / std::log(TLens{}.ZoomRatio);
    // The zoom is polled the same way as HeadReaches, re-querying every 300 ms, until it is within
    // 0.02 of the expected fraction.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto zoom = Form->Station.KnownPosition(1).Zoom;
            if (zoom && std::abs(ZoomFractionFromLine(*zoom) - expectedZoom) < 0.02)
                return true;
            (void)Form->Station.QueryPosition(1);
            QTest::qWait(300);
            return false;
        },
        kWaitMs))
        << ZoomFractionFromLine(Form->Station.KnownPosition(1).Zoom.value_or(0)) << " vs " << expectedZoom;
}

TEST_F(VideoFromTheSimulator, ADragPansTheHeadAndTheWheelZoomsIt)
{
    TSpawnedProcess sim;
    StartSim(sim, {"--tcp", "127.0.0.1:0", "--video", "0", "--video-size", "640x360"});
    const uint16_t port = StationPort(sim);
    const std::string url = VideoUrl(sim);
    ASSERT_NE(port, 0);
    ConnectTCP(port);
    Watch(url);
    // Starts level and wide at pan 100, so the later checks of more than 101° and more than 1° can
    // only pass if the head moved.
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Pan, PanLineValue(100.0)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Tilt, TiltLineValue(0.0)));
    ASSERT_TRUE(Form->Station.SendSetPosition(1, TPositionAxis::Zoom, ZoomLineValue(0.0)));
    ASSERT_TRUE(HeadReaches(100.0, 0.0, 0.05));

    // Dragged right and up and held there: the head turns right and up
    // until the release stops it.
    Mouse(QEvent::MouseButtonPress, ViewPoint(0.0, 0.0));
    // The move goes right of the press point and above it. Holding it for 600 ms lets the
    // continuous move run before the release.
    Mouse(QEvent::MouseMove, ViewPoint(0.3, -0.3));
    QTest::qWait(600);
    Mouse(QEvent::MouseButtonRelease, ViewPoint(0.3, -0.3));
    // Once MovingDevice is empty the station has stopped driving the head, so the position read
    // afterwards is where the head came to rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Station.MovingDevice().has_value(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TDomePosition known = Form->Station.KnownPosition(1);
            if (known.Pan && known.Tilt && PanDegreesFromLine(*known.Pan) > 101.0 &&
                TiltDegreesFromLine(*known.Tilt) > 1.0)
                return true;
            (void)Form->Station.QueryPosition(1);
            QTest::qWait(300);
            return false;
        },
        kWaitMs))
        << sim.TranscriptText();
    // Stopped: it points the same way a while later.
    const TDomePosition stopped = Form->Station.KnownPosition(1);
    QTest::qWait(500);
    ASSERT_TRUE(HeadReaches(PanDegreesFromLine(*stopped.Pan), TiltDegreesFromLine(*stopped.Tilt), 0.05));

    // A notch away from the operator zooms tele for a moment.
    Wheel(120);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto zoom = Form->Station.KnownPosition(1).Zoom;
            if (zoom && ZoomFractionFromLine(*zoom) > 0.005)
                return true;
            (void)Form->Station.QueryPosition(1);
            QTest::qWait(300);
            return false;
        },
        kWaitMs))
        << sim.TranscriptText();
}

TEST_F(VideoFromTheSimulator, AStreamStoppedAndStartedAgainResumesByItself)
{
    // A fixed free port, unlike the 0 used elsewhere, makes the restarted simulator serve the same
    // URL, so the window can reconnect on its own without Watch being called again.
    const uint16_t videoPort = FreeLoopbackPort();
    const std::vector<std::string> args = {"--pty", "--video", std::to_string(videoPort), "--video-size", "320x180"};
    // Kept in a unique_ptr so the process object can be destroyed after the exit and replaced by a
    // new one.
    auto sim = std::make_unique<TSpawnedProcess>();
    StartSim(*sim, args);
    Watch(VideoUrl(*sim));

    sim->Signal(SIGTERM);
    // The simulator is expected to exit with status 0 within kWaitMs of SIGTERM.
    EXPECT_EQ(sim->Wait(kWaitMs), 0);
    sim.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video->View->Overlay().State.contains(QStringLiteral("Video lost, retrying in")); },
                                kWaitMs))
        << Video->View->Overlay().State.toStdString();

    sim = std::make_unique<TSpawnedProcess>();
    StartSim(*sim, args);
    // The new URL is not passed to the window. Waiting for it only confirms that the simulator is
    // serving again.
    ASSERT_FALSE(VideoUrl(*sim).empty());
    // Taken once the new simulator is up, so a frame rendered after this time can only come from
    // the new process, reached through the window's own retry.
    const uint64_t restarted = TimeStripNowMs();
    EXPECT_TRUE(ShownRenderedAfter(restarted)) << Video->View->Overlay().State.toStdString();
    EXPECT_EQ(Video->View->Overlay().State, QStringLiteral("Playing."));
}

} // namespace
