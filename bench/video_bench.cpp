// Glass to glass: from the simulator rendering a frame (the render time its
// strip carries) to the station's video window painting it, on the
// simulator's real RTSP stream. Anchors on the same stream, read the same
// way: a bare `rtspsrc latency=0` pipeline and a default playbin. Then the
// station's CPU for decoding and showing, and its memory over the run.

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/time_strip.h"
#include "harness/arguments.h"
#include "harness/line_recorder.h"
#include "harness/process_stats.h"
#include "harness/report.h"
#include "harness/window_on_pty.h"
#include "station/station.h"
#include "support/spawned_process.h"
#include "video/tformvideo.h"
#include "video/video_view.h"

namespace {

constexpr int kStartWaitMs = 20000;

// The render time in a BGRx picture.
std::optional<uint64_t> StripTime(const uint8_t* pixels, int width, int height, int stride)
{
    return DecodeTimeStrip([&](double x, double y) {
        const int px = std::min(width - 1, static_cast<int>(x * width));
        const int py = std::min(height - 1, static_cast<int>(y * height));
        const uint8_t* pixel = pixels + static_cast<size_t>(py) * stride + px * 4;
        return (0.114 * pixel[0] + 0.587 * pixel[1] + 0.299 * pixel[2]) / 255.0;
    });
}

// The age of every frame an appsink hands out for `seconds`, in ms.
std::vector<double> AgesAtSink(GstElement* pipeline, GstElement* sink, long seconds)
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<double> ages;
    const auto end = TBenchClock::now() + std::chrono::seconds(seconds);
    while (TBenchClock::now() < end) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND);
        if (sample == nullptr)
            continue;
        const uint64_t now = TimeStripNowMs();
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            const auto time = StripTime(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                        GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                                        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
            if (time)
                ages.push_back(static_cast<double>(now - *time));
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return ages;
}

std::vector<double> BarePipeline(const std::string& url, long seconds)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(("rtspsrc location=" + url +
                                             " latency=0 ! rtph264depay ! avdec_h264 ! videoconvert"
                                             " ! video/x-raw,format=BGRx ! appsink name=sink sync=false")
                                                .c_str(),
                                            &error);
    if (error != nullptr)
        throw std::runtime_error(error->message);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    std::vector<double> ages = AgesAtSink(pipeline, sink, seconds);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return ages;
}

// playbin as a player sets it up: its own jitter buffer and a sink that
// waits for each frame's time.
std::vector<double> DefaultPlaybin(const std::string& url, long seconds)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description("videoconvert ! video/x-raw,format=BGRx ! appsink name=sink", TRUE,
                                                     &error);
    if (playbin == nullptr || error != nullptr)
        throw std::runtime_error(error != nullptr ? error->message : "no playbin");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
    g_object_set(playbin, "uri", url.c_str(), "video-sink", bin, nullptr);
    std::vector<double> ages = AgesAtSink(playbin, sink, seconds);
    gst_object_unref(sink);
    gst_object_unref(playbin);
    return ages;
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The age of each frame as the window begins to paint it.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(TFormVideo& window) : Window(window) { Window.View->installEventFilter(this); }
    std::vector<double> Ages;
    bool Recording = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !Recording || !Window.View->Frame())
            return false;
        const TVideoFrame& frame = *Window.View->Frame();
        if (frame.Number == LastNumber)
            return false;
        LastNumber = frame.Number;
        if (const auto time = StripTime(frame.Pixels.data(), frame.Width, frame.Height, frame.Stride))
            Ages.push_back(static_cast<double>(TimeStripNowMs() - *time));
        return false;
    }

private:
    TFormVideo& Window;
    uint64_t LastNumber = 0;
};

int Video(const TArguments& arguments)
{
    TReport report(arguments.Text("raw"), "video");
    const long seconds = arguments.Number("seconds", 30, 5, 3600);
    // The bare pipeline, whose p99 the station's is held to, runs as long as
    // the station: a p99 of fewer samples sees fewer of the machine's rare
    // stalls. The playbin, seconds behind, only shows the scale.
    const long anchorSeconds = arguments.Number("anchor-seconds", seconds, 5, 3600);
    const long playbinSeconds = arguments.Number("playbin-seconds", 20, 5, 3600);
    const std::string size = arguments.Text("size", "1280x720");
    const long rate = arguments.Number("rate", 30, 1, 60);

    TSpawnedProcess sim;
    TSpawnedProcess::TOptions options;
    options.Args = {TARVIK_SIM_PATH, "--pty", "--video", "0", "--video-size", size, "--video-rate", std::to_string(rate)};
    std::string error;
    if (!sim.Start(options, error))
        throw std::runtime_error(error);
    const auto line = sim.WaitForLine([](const std::string& text) { return text.find("rtsp://127.0.0.1:") != std::string::npos; },
                                      kStartWaitMs);
    if (!line)
        throw std::runtime_error("the simulator served no video: " + sim.Stderr(100));
    const size_t at = line->find("rtsp://");
    const std::string url = line->substr(at, line->find_first_of(" \"", at) - at);
    report.Note("stream " + url + " at " + size + "@" + std::to_string(rate));

    gst_init(nullptr, nullptr);
    const std::vector<double> bare = BarePipeline(url, anchorSeconds);
    const std::vector<double> playbin = DefaultPlaybin(url, playbinSeconds);

    TStation station;
    TFormVideo window(station, nullptr);
    TVideoSettings sources;
    sources.Devices[1].Source = QString::fromStdString(url);
    window.SetSources(sources);
    window.resize(1300, 780);
    window.Open();
    TPaintWatch watch(window);
    if (!QTest::qWaitFor([&] { return window.FramesShown() > 0; }, kStartWaitMs))
        throw std::runtime_error("the window showed no frame");
    // Warmed up: the measures start now. The event loop runs as the
    // program's does (QTest::qWait would sleep between its turns).
    RunEventLoop(2000);
    const pid_t self = getpid();
    const long rssStart = StatusKiB(self, "VmRSS").value_or(0);
    const double cpuStart = CpuSeconds(self).value_or(0);
    const auto start = TBenchClock::now();
    watch.Recording = true;
    RunEventLoop(static_cast<int>(seconds * 1000));
    watch.Recording = false;
    const double wall = MsBetween(start, TBenchClock::now()) / 1000.0;
    const double cpu = CpuSeconds(self).value_or(0) - cpuStart;
    const long rssEnd = StatusKiB(self, "VmRSS").value_or(0);
    window.close();

    const TSummary station99 = Summarize(watch.Ages);
    const TSummary bare99 = Summarize(bare);
    report.AddDistribution("Station: render -> paint begins", "ms", watch.Ages, 1, "p99 < 100 ms",
                           station99.P99 < 100.0, bare99.Median > 0 ? station99.Median / bare99.Median : 0.0);
    report.AddDistribution("Bare rtspsrc latency=0 -> appsink (anchor)", "ms", bare, 1);
    report.AddDistribution("Default playbin -> appsink (anchor)", "ms", playbin, 1);
    report.AddValue("Station p99 / bare p99", Fixed(bare99.P99 > 0 ? station99.P99 / bare99.P99 : 0.0, 2), "<= 1.2",
                    bare99.P99 > 0 && station99.P99 <= 1.2 * bare99.P99);
    const double percent = 100.0 * cpu / wall;
    report.AddValue("Station CPU, decoding and showing (% of one core)", Fixed(percent, 1), "< 40 %", percent < 40.0);
    report.AddValue("Frames painted per second", Fixed(static_cast<double>(watch.Ages.size()) / wall, 1));
    report.AddValue("Station RSS at start / end of the run (MiB)",
                    Fixed(rssStart / 1024.0, 1) + " / " + Fixed(rssEnd / 1024.0, 1), "flat");
    sim.Signal(SIGTERM);
    (void)sim.Wait(kStartWaitMs);
    return report.Write() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunInApplication("video_bench", Video, argc, argv);
}
