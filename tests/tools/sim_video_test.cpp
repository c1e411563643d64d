/*
 * Runs the simulator's video end to end and checks what a client sees. Spawned simulators announce
 * their RTSP address and station port on start-up lines, which the helpers parse. TRtspReader
 * decodes the stream through a GStreamer pipeline into packed RGB frames. The time strip in each
 * frame ties it to a moment on the test's clock, so a frame can be matched to a command sent just
 * before. FindColour locates a landmark's blob so its position and size can be compared with the
 * lens model. The last test runs TVideoServer inside this process so that its threads can be
 * counted from /proc.
 */
#include "common/lens_model.h"
#include "common/time_strip.h"
#include "common/unique_fd.h"
#include "protocol/frame_builder.h"
#include "protocol/position_units.h"
#include "scene_landmarks.h"
#include "support/spawned_process.h"
#include "video_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The simulator's camera read as a station reads it: the real tarvik-sim
// serving real RTSP, a real GStreamer client pipeline decoding it.

namespace {

// Upper bound in milliseconds on every wait for a child's output, each frame pull and the whole
// frame search.
constexpr int kWaitMs = 10000;

// A decoded frame copied without row padding, three bytes per pixel, so pixel (x, y) starts at (y
// * Width + x) * 3; for example x=2, y=1 in a 640-wide image starts at byte 1926.
struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels; // RGB, rows packed

    [[nodiscard]] TRgb At(int x, int y) const
    {
        const size_t at = (static_cast<size_t>(y) * Width + x) * 3;
        return {Pixels[at], Pixels[at + 1], Pixels[at + 2]};
    }
    // DecodeTimeStrip asks for brightness at fractional positions; these are scaled to pixels and
    // clamped so that 1.0 reads the last column or row instead of one past it. Brightness is a
    // luma mix of the three channels scaled to 0..1. The result is empty when the strip cannot be
    // read.
    [[nodiscard]] std::optional<uint64_t> StripTime() const
    {
        return DecodeTimeStrip([this](double x, double y) {
            const TRgb p = At(std::min(Width - 1, static_cast<int>(x * Width)),
                              std::min(Height - 1, static_cast<int>(y * Height)));
            return (0.299 * p.R + 0.587 * p.G + 0.114 * p.B) / 255.0;
        });
    }
};

// rtspsrc, depayloader, decoder and an appsink that keeps the newest frame.
class TRtspReader {
public:
    // The appsink keeps one buffer and drops older ones, so a pull returns a recent frame instead
    // of a backlog, and sync=false hands frames over as soon as they are decoded. gst_parse_launch
    // can report an error and still return a pipeline, so the error and the null pipeline are
    // checked separately. Without a pipeline, Sink stays null and every pull returns nothing.
    explicit TRtspReader(const std::string& url)
    {
        // GStreamer tolerates repeated initialisation, so each reader initialises it itself.
        gst_init(nullptr, nullptr);
        const std::string line = "rtspsrc location=" + url +
                                 " latency=0 protocols=tcp ! rtph264depay ! avdec_h264 ! videoconvert"
                                 " ! video/x-raw,format=RGB ! appsink name=sink max-buffers=1 drop=true sync=false";
        GError* error = nullptr;
        Pipeline = gst_parse_launch(line.c_str(), &error);
        if (error) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        if (!Pipeline)
            return;
        // The sink reference taken here is released in the destructor.
        Sink = gst_bin_get_by_name(GST_BIN(Pipeline), "sink");
        gst_element_set_state(Pipeline, GST_STATE_PLAYING);
    }
    // The pipeline is set to NULL before its reference is dropped, so that streaming stops before
    // the elements are freed.
    ~TRtspReader()
    {
        if (Sink)
            gst_object_unref(Sink);
        if (Pipeline) {
            gst_element_set_state(Pipeline, GST_STATE_NULL);
            gst_object_unref(Pipeline);
        }
    }
    // Copying is deleted because the reader owns references to the pipeline and the sink.
    TRtspReader(const TRtspReader&) = delete;
    TRtspReader& operator=(const TRtspReader&) = delete;

    // The next decoded frame; nothing when none comes within the wait or the
    // stream has ended.
    std::optional<TRgbImage> NextFrame(int timeoutMs = kWaitMs)
    {
        if (!Sink)
            return std::nullopt;
        // Waits at most timeoutMs; a null sample means a timeout or the end of the stream, and
        // both give nothing.
        GstSample* sample =
            gst_app_sink_try_pull_sample(GST_APP_SINK(Sink), static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
        if (!sample)
            return std::nullopt;
        TRgbImage image;
        // Width and height come from the negotiated caps of this sample, so the size the server
        // actually sends is what gets checked.
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        gst_structure_get_int(caps, "width", &image.Width);
        gst_structure_get_int(caps, "height", &image.Height);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const size_t row = static_cast<size_t>(image.Width) * 3;
            // Each row is padded to a multiple of four bytes: a width of 641 gives a 1923-byte row
            // and a 1924-byte stride, while 640 gives 1920 for both.
            const size_t stride = (row + 3) & ~size_t{3};
            // Only the first row bytes of each padded line are kept, which gives the packed layout
            // that At expects.
            for (int y = 0; y < image.Height; ++y)
                image.Pixels.insert(image.Pixels.end(), map.data + y * stride, map.data + y * stride + row);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return image;
    }

    // The first frame rendered at or after `timeMs` on the strip's clock.
    std::optional<TRgbImage> FrameRenderedAfter(uint64_t timeMs)
    {
        // Frames whose strip does not decode, or that show an earlier time, are skipped. A pull
        // that fails ends the search at once, and the deadline also bounds a stream that keeps
        // delivering old frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<TRgbImage> frame = NextFrame();
            if (!frame)
                return std::nullopt;
            if (const auto time = frame->StripTime(); time && *time >= timeMs)
                return frame;
        }
        return std::nullopt;
    }

private:
    GstElement* Pipeline = nullptr;
    GstElement* Sink = nullptr;
};

// True when no channel of a differs from b by more than tolerance.
bool Near(TRgb a, TRgb b, int tolerance)
{
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

struct TBlob {
    double X = 0.0;
    double Y = 0.0;
    int Pixels = 0;
};

// The pixels near `colour` within `reach` of (x, y).
TBlob FindColour(const TRgbImage& image, TRgb colour, double x, double y, double reach)
{
    TBlob blob;
    double sumX = 0.0;
    double sumY = 0.0;
    for (int py = std::max(0, static_cast<int>(y - reach)); py < std::min(image.Height, static_cast<int>(y + reach));
         ++py)
        for (int px = std::max(0, static_cast<int>(x - reach)); px < std::min(image.Width, static_cast<int>(x + reach));
             ++px)
            if (Near(image.At(px, py), colour, 45)) {
                // Pixel centres are used, so a lone match at column 10 gives X = 10.5, which
                // matches the continuous coordinates the test computes from the lens model.
                sumX += px + 0.5;
                sumY += py + 0.5;
                blob.Pixels++;
            }
    if (blob.Pixels > 0) {
        blob.X = sumX / blob.Pixels;
        blob.Y = sumY / blob.Pixels;
    }
    return blob;
}

// Builds a predicate for WaitForLine that holds its own copy of the text.
std::function<bool(const std::string&)> Contains(const std::string& text)
{
    return [text](const std::string& line) { return line.find(text) != std::string::npos; };
}

// The text after `marker` up to the next space or quote.
std::string Following(const std::string& line, const std::string& marker)
{
    const size_t at = line.find(marker);
    if (at == std::string::npos)
        return {};
    const size_t end = line.find_first_of(" \"", at + marker.size());
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The simulator binary's path is placed before the caller's arguments. A failed start is recorded
// as a non-fatal expectation carrying the error, and it is returned so that the caller can assert
// on it.
[[nodiscard]] bool StartSim(TSpawnedProcess& sim, const std::vector<std::string>& args)
{
    TSpawnedProcess::TOptions options;
    options.Args = {TARVIK_SIM_PATH};
    options.Args.insert(options.Args.end(), args.begin(), args.end());
    std::string error;
    const bool started = sim.Start(options, error);
    EXPECT_TRUE(started) << error;
    return started;
}

// Where the simulator serves its view, from its start-up lines.
std::string VideoUrl(TSpawnedProcess& sim)
{
    const std::optional<std::string> line = sim.WaitForLine(Contains("rtsp://127.0.0.1:"), kWaitMs);
    EXPECT_TRUE(line) << sim.Stderr(100);
    return line ? Following(*line, "rtsp://") : std::string();
}

// std::stoul reads the digits after the marker and stops at the first non-digit. When no line
// arrives, the result is 0, which the caller asserts against.
uint16_t StationPort(TSpawnedProcess& sim)
{
    const std::string marker = "Listening on 127.0.0.1:";
    const std::optional<std::string> line = sim.WaitForLine(Contains(marker), kWaitMs);
    EXPECT_TRUE(line) << sim.Stderr(100);
    const size_t at = line ? line->find(marker) : std::string::npos;
    return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoul(line->substr(at + marker.size())));
}

// A failed connect is only an expectation, so the descriptor is returned in either case and the
// caller's next send shows the failure.
TUniqueFd ConnectLoopback(uint16_t port)
{
    TUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    EXPECT_TRUE(connected) << std::strerror(errno);
    return fd;
}

// Set pan, tilt and zoom position frames for device 1, as a station sends them.
std::vector<uint8_t> SetPositionFrames(double pan, double tilt, double zoom)
{
    std::vector<uint8_t> bytes;
    const auto add = [&](uint8_t command, uint16_t value) {
        TFrame frame{};
        BuildExtendedFrame(frame, true, command, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF),
                           1);
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + kPelcoDFrameLength);
    };
    add(0x4B, PanLineValue(pan));
    add(0x4D, TiltLineValue(tilt));
    add(0x4F, ZoomLineValue(zoom));
    return bytes;
}

// Each entry under /proc/self/task is one thread of this process, and its comm file holds the
// thread's name. The names are sorted so that std::includes can compare two lists.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "'" + name + "' ";
    return text;
}

// The threads once the count has held still for a while: pipelines set to
// NULL leave their threads to end on their own, a moment later.
std::vector<std::string> SettledThreads()
{
    // Polls every 20 ms and stops once the count has not changed for 500 ms, or after 10 s in all.
    // Only a change in the count restarts the quiet period; a rename at the same count does not.
    std::vector<std::string> names = ThreadNames();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto stillSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - stillSince < std::chrono::milliseconds(500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> now = ThreadNames();
        if (now.size() != names.size())
            stillSince = std::chrono::steady_clock::now();
        names = std::move(now);
    }
    return names;
}

// The JSON video event gives the URL. A first strip time lying between the moment before
// connecting and the moment after decoding shows that the simulator and the test share one clock.
TEST(SimVideo, FramesArriveAtTheConfiguredSizeAndTheirTimeStripAdvances)
{
    TSpawnedProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--pty", "--json", "--video", "--video-size", "640x360", "--video-rate", "25"}));
    const std::optional<std::string> event = sim.WaitForLine(Contains("\"type\":\"video\""), kWaitMs);
    ASSERT_TRUE(event) << sim.Stderr(100);
    const std::string url = Following(*event, "rtsp://127.0.0.1:");
    ASSERT_TRUE(url.ends_with("/view")) << *event;

    // Taken before the reader connects, so any frame the reader gets must show this time or a
    // later one.
    const uint64_t before = TimeStripNowMs();
    TRtspReader reader(url);
    const std::optional<TRgbImage> first = reader.NextFrame();
    ASSERT_TRUE(first) << sim.Stderr();
    EXPECT_EQ(first->Width, 640);
    EXPECT_EQ(first->Height, 360);
    const std::optional<uint64_t> firstTime = first->StripTime();
    ASSERT_TRUE(firstTime) << "the strip decodes after H.264";
    EXPECT_GE(*firstTime, before) << "rendered after the test asked, on the same clock";
    EXPECT_LE(*firstTime, TimeStripNowMs());

    // Later frames carry later times.
    std::optional<TRgbImage> later = reader.FrameRenderedAfter(*firstTime + 1);
    // Asking for a time one past the first frame's forces a frame that is strictly newer.
    ASSERT_TRUE(later);
    EXPECT_GT(later->StripTime().value_or(0), *firstTime);

    // SIGTERM must still produce the JSON summary and a zero exit.
    sim.Signal(SIGTERM);
    EXPECT_TRUE(sim.WaitForLine(Contains("\"type\":\"summary\""), kWaitMs));
    EXPECT_EQ(sim.Wait(kWaitMs), 0);
}

TEST(SimVideo, DrivingTheHeadMovesTheLandmarkWhereTheLensModelPutsIt)
{
    TSpawnedProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--tcp", "127.0.0.1:0", "--video", "0", "--lens-fov", "50", "--zoom-ratio", "10"}));
    const uint16_t port = StationPort(sim);
    const std::string url = VideoUrl(sim);
    ASSERT_NE(port, 0);
    ASSERT_FALSE(url.empty());
    const TUniqueFd station = ConnectLoopback(port);
    // Position frames are sent only after the simulator reports the station, so none are lost
    // before it reads the socket.
    ASSERT_TRUE(sim.WaitForLine(Contains("Station connected"), kWaitMs));
    TRtspReader reader(url);
    // One frame proves the stream runs before any pose is sent.
    ASSERT_TRUE(reader.NextFrame()) << sim.Stderr();

    const TLens lens{50.0, 10.0};
    const TLandmark& landmark = kLandmarks[0];
    struct TCase {
        double Pan, Tilt, Zoom;
    };
    // The first pose puts the landmark off centre at the widest zoom; the second is closer and
    // zoomed to 0.3, so the blob should grow.
    const TCase poses[] = {{landmark.Pan - 8.0, landmark.Tilt - 3.0, 0.0},
                           {landmark.Pan + 2.0, landmark.Tilt + 1.0, 0.3}};
    std::vector<int> sizes;
    for (const TCase& pose : poses) {
        SCOPED_TRACE(std::to_string(pose.Pan) + " " + std::to_string(pose.Tilt) + " " + std::to_string(pose.Zoom));
        const std::vector<uint8_t> frames = SetPositionFrames(pose.Pan, pose.Tilt, pose.Zoom);
        ASSERT_EQ(::send(station.Get(), frames.data(), frames.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frames.size()));
        // Zoom is the last of the three frames, so once its line appears all three have been
        // applied. applied is taken afterwards, so FrameRenderedAfter skips any frame drawn before
        // the move.
        ASSERT_TRUE(sim.WaitForLine(Contains("set zoom position"), kWaitMs));
        const uint64_t applied = TimeStripNowMs();

        const std::optional<TRgbImage> frame = reader.FrameRenderedAfter(applied + 1);
        ASSERT_TRUE(frame);
        const auto point =
            PointOfAim({pose.Pan, pose.Tilt}, HorizontalFovAt(lens, pose.Zoom),
                       static_cast<double>(frame->Width) / frame->Height, {landmark.Pan, landmark.Tilt});
        ASSERT_TRUE(point);
        // Maps the model's range of -1 to 1 onto pixels: 0 lands on 320 in a 640-wide frame and -1
        // lands on 0. y uses the same mapping over the height.
        const double x = (point->first + 1.0) / 2.0 * frame->Width;
        const double y = (point->second + 1.0) / 2.0 * frame->Height;
        // Searches 200 pixels around the predicted point, then requires more than 50 matching
        // pixels and a centroid within 3 pixels of the prediction.
        const TBlob blob = FindColour(*frame, landmark.Colour, x, y, 200);
        ASSERT_GT(blob.Pixels, 50);
        EXPECT_NEAR(blob.X, x, 3.0);
        EXPECT_NEAR(blob.Y, y, 3.0);
        sizes.push_back(blob.Pixels);
    }
    // Blob area scales with the square of linear magnification: a magnification of 2 expects a
    // ratio of 4, with a tolerance of 0.6.
    const double magnification = MagnificationAt(lens, 0.3);
    EXPECT_NEAR(static_cast<double>(sizes[1]) / sizes[0], magnification * magnification,
                0.15 * magnification * magnification)
        << "zooming in enlarges the landmark";

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(kWaitMs), 0) << sim.Stderr();
}

TEST(SimVideo, AStoppedSimulatorRestartedOnItsPortIsReadAgain)
{
    // Kept outside the block so that the port can be reused after the first simulator has exited.
    uint16_t videoPort = 0;
    {
        TSpawnedProcess sim;
        ASSERT_TRUE(StartSim(sim, {"--pty", "--video"}));
        const std::string url = VideoUrl(sim);
        // Drops the prefix; std::stoul reads the port digits and stops at the '/' of "/view".
        videoPort = static_cast<uint16_t>(std::stoul(url.substr(std::strlen("rtsp://127.0.0.1:"))));
        TRtspReader reader(url);
        ASSERT_TRUE(reader.NextFrame()) << sim.Stderr();

        // The port is taken while it serves.
        TSpawnedProcess second;
        // A second simulator asking for the busy port must exit with status 1 and say which
        // address it could not serve.
        ASSERT_TRUE(StartSim(second, {"--pty", "--video", std::to_string(videoPort)}));
        const std::string err = second.Stderr(kWaitMs);
        EXPECT_EQ(second.Wait(kWaitMs), 1);
        EXPECT_TRUE(err.starts_with("tarvik-sim: cannot serve video on 127.0.0.1:" + std::to_string(videoPort)))
            << err;

        sim.Signal(SIGTERM);
        EXPECT_TRUE(sim.WaitForLine(Contains("Summary after"), kWaitMs));
        EXPECT_EQ(sim.Wait(kWaitMs), 0);
        // No process remains in the simulator's group once it has exited.
        EXPECT_FALSE(sim.GroupHasProcesses());
        // The client may still hold the last frame that came; then no more.
        int frames = 0;
        // Up to three pulls of 2 s each; getting fewer than three shows that the stream stopped
        // with the server.
        while (frames < 3 && reader.NextFrame(2000))
            ++frames;
        EXPECT_LT(frames, 3) << "the stream ended with the simulator";
    }
    TSpawnedProcess again;
    // The "--video=PORT" form, which must bind the same port that was freed.
    ASSERT_TRUE(StartSim(again, {"--pty", "--video=" + std::to_string(videoPort)}));
    const std::string url = VideoUrl(again);
    EXPECT_EQ(url, "rtsp://127.0.0.1:" + std::to_string(videoPort) + "/view");
    TRtspReader reader(url);
    const std::optional<TRgbImage> frame = reader.NextFrame();
    ASSERT_TRUE(frame) << again.Stderr();
    EXPECT_TRUE(frame->StripTime().has_value());
}

// In this process, so that its threads can be counted.
TEST(SimVideo, StoppingTheServerEndsEveryThreadItStarted)
{
    // The server runs before any reader exists, so GStreamer is initialised here.
    gst_init(nullptr, nullptr);
    // Atomic because the pose callback reads pan and counts poses while the test thread writes
    // pan.
    std::atomic<int> poses = 0;
    std::atomic<double> pan = 0.0;
    const auto cycle = [&] {
        TVideoSettings settings;
        settings.Width = 320;
        settings.Height = 180;
        // Each call reports the current pan, so the moving pan gives the server a changing view
        // between pulls.
        TVideoServer server(settings, [&] {
            poses++;
            return TCameraPose{pan.load(), 0.0, 0.0};
        });
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        ASSERT_NE(server.Port(), 0);
        // Stopped while a client still watches, as at a SIGTERM.
        TRtspReader reader(server.Url());
        for (int i = 0; i < 3; ++i) {
            pan = 10.0 * i;
            const std::optional<TRgbImage> frame = reader.NextFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Width, 320);
        }
        // Stopped while the reader is still connected; the second call must do no harm. The reader
        // is destroyed after this, when the lambda returns.
        server.Stop();
        server.Stop();
    };
    // The first round leaves what GLib keeps for the whole process (its
    // main context's worker, the settings backend, its thread pools'
    // spawner); another round must leave nothing more.
    cycle();
    // Baseline taken after one full cycle, so threads that live for the whole process are already
    // counted.
    const std::vector<std::string> before = SettledThreads();
    const int posesBefore = poses;
    cycle();
    EXPECT_GT(poses, posesBefore) << "each frame asks where the head is";
    const std::vector<std::string> after = SettledThreads();
    // std::includes on sorted lists is a multiset test: it fails if any name appears more often
    // after the second cycle than before it.
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
        << "before: " << Joined(before) << "\nafter: " << Joined(after);
}

} // namespace
