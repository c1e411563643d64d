// The pipeline against real GStreamer: recordings made here, a refused
// loopback port, a missing device, and what is left when it stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/loopback_port.h"
#include "support/raw_listener.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "video/video_pipeline.h"
#include "thread_count.h"
#include "video_files.h"

namespace {

using namespace std::chrono_literals;

// Counts the notifications as they come from the pipeline's threads.
struct TCounter {
    // Atomics, because the callbacks run on the pipeline's threads while the test reads the
    // counts.
    std::atomic<int> Frames{0};
    std::atomic<int> States{0};
    // The callbacks capture this, so the counter must outlive the pipeline; each test declares it
    // first so it is destroyed last.
    TVideoPipeline::TNotifications Notifications()
    {
        return {[this] { ++Frames; }, [this] { ++States; }};
    }
};

// Polls the pipeline's state until it reaches the kind or the limit passes.
bool WaitForState(const TVideoPipeline& pipeline, TVideoState::TKind kind, std::chrono::milliseconds limit = 20s)
{
    return WaitUntil([&] { return pipeline.State().Kind == kind; }, limit);
}

struct TRecording {
    const char* Name;
    const char* Encoder;
};

class TVideoPipelinePlays : public ::testing::TestWithParam<TRecording> {};

TEST_P(TVideoPipelinePlays, FramesOfTheRecordingArriveNewestOnly)
{
    TTempFolder folder;
    const std::string path = folder.Path(GetParam().Name);
    // An empty result means the recording pipeline reached its end without error.
    ASSERT_EQ(WriteTestVideo(path, GetParam().Encoder, 320, 240), "");

    TCounter counter;
    TVideoPipeline pipeline(counter.Notifications());
    pipeline.Start(path, 0);
    ASSERT_TRUE(WaitForState(pipeline, TVideoState::TKind::Playing));
    ASSERT_TRUE(WaitUntil([&] { return counter.Frames > 0; }, 20s));
    // Without a TakeFrame the notification is not repeated, however many
    // frames came since.
    ASSERT_TRUE(WaitUntil([&] { return pipeline.State().Kind == TVideoState::TKind::Playing; }));
    // A single frame notification stands until TakeFrame, however many frames have been decoded
    // since.
    EXPECT_EQ(counter.Frames, 1);

    const std::shared_ptr<const TVideoFrame> frame = pipeline.TakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width, 320);
    EXPECT_EQ(frame->Height, 240);
    EXPECT_GE(frame->Stride, 320 * 4);
    // Rows take at least four bytes per pixel, and the buffer is exactly one stride per row.
    EXPECT_EQ(frame->Pixels.size(), static_cast<size_t>(frame->Stride) * 240);
    // Taking re-arms the notification, and later frames are newer.
    ASSERT_TRUE(WaitUntil([&] { return counter.Frames >= 2; }, 20s));
    const std::shared_ptr<const TVideoFrame> next = pipeline.TakeFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->Number, frame->Number);
}

INSTANTIATE_TEST_SUITE_P(Recordings, TVideoPipelinePlays,
                         ::testing::Values(TRecording{"h264.mp4", "x264enc ! mp4mux"},
                                           TRecording{"h264.mkv", "x264enc ! matroskamux"},
                                           TRecording{"mjpeg.avi", "jpegenc ! avimux"}),
                         [](const auto& param) {
                             std::string name = param.param.Name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(TVideoPipeline, PlaysMjpegServedOverHttpUntilTheCameraFallsSilent)
{
    TTempFolder folder;
    const std::string parts = folder.Path("parts.mjpeg");
    // Thirty JPEG frames separated by a multipart boundary are written to a file, which becomes
    // the body served after the header.
    ASSERT_EQ(RunToEnd("videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc"
                       " ! multipartmux boundary=frame ! filesink location=\"" + parts + "\""),
              "");
    // A camera's MJPEG page: one response, the parts one after another, and
    // the connection held open as a camera holds it.
    TRawListener listener;
    ASSERT_TRUE(listener.IsListening());
    std::atomic<bool> done{false};
    std::string request;
    // The fake camera accepts, reads the request for 200 ms, sends the header and all the parts,
    // then holds the connection open until told it is done, so the pipeline meets silence rather
    // than a close.
    std::thread camera([&] {
        const std::unique_ptr<TRawConnection> connection = listener.Accept(20000);
        if (!connection)
            return;
        request = connection->ReadFor(200);
        connection->Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n" +
                         ReadFileText(parts));
        while (!done)
            std::this_thread::sleep_for(10ms);
    });

    TCounter counter;
    TVideoPipeline pipeline(counter.Notifications());
    pipeline.Start("http://127.0.0.1:" + std::to_string(listener.Port()) + "/video.mjpg", 0);
    // All waits and results are gathered before Stop, done and join, and asserted only afterwards;
    // an early ASSERT return would destroy the still-joinable camera thread.
    const bool played = WaitUntil([&] { return counter.Frames > 0; }, 20s);
    const std::shared_ptr<const TVideoFrame> frame = pipeline.TakeFrame();
    // A camera that stops sending but keeps the connection open is lost too.
    const bool lost = WaitUntil([&] { return pipeline.State().Kind == TVideoState::TKind::Retrying; }, 20s);
    const TVideoState state = pipeline.State();
    pipeline.Stop();
    done = true;
    camera.join();
    ASSERT_TRUE(played) << VideoStateText(pipeline.State(), std::chrono::steady_clock::now());
    EXPECT_EQ(request.substr(0, 20), "GET /video.mjpg HTTP");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width, 160);
    EXPECT_EQ(frame->Height, 120);
    ASSERT_TRUE(lost);
    // Silence on an open connection must produce this exact reason.
    EXPECT_EQ(state.Reason, "No video for 5 s.");
}

struct TFailure {
    const char* Case;
    std::string Source;
    TVideoState::TKind Kind;
    std::string Line;
};

TEST(TVideoPipeline, EachSourceThatCannotPlaySaysWhyInOneLine)
{
    TTempFolder folder;
    const std::string notVideo = folder.Write("notes.txt", std::string(4096, 'x'));
    // Ports nobody listens on, so both connects are refused.
    const std::string refused = "rtsp://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/view";
    const std::string refusedHttp = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/video.mjpg";
    // Bad URLs and undecodable files are Failed; refused connections, missing devices and missing
    // files are Retrying.
    const TFailure cases[] = {
        {"no host", "rtsp:///view", TVideoState::TKind::Failed, "Bad video URL: rtsp:///view."},
        {"unknown scheme", "ftp://127.0.0.1/x", TVideoState::TKind::Failed, "Bad video URL: ftp://127.0.0.1/x."},
        {"refused", refused, TVideoState::TKind::Retrying, "Cannot connect to " + refused + ": refused or unreachable."},
        {"refused over HTTP", refusedHttp, TVideoState::TKind::Retrying, "Cannot connect to " + refusedHttp + ": refused or unreachable."},
        {"no device", "/dev/video97", TVideoState::TKind::Retrying, "No such device: /dev/video97."},
        {"no file", folder.Path("none.mp4"), TVideoState::TKind::Retrying,
         "No such file: " + folder.Path("none.mp4") + "."},
        {"no decoder", notVideo, TVideoState::TKind::Failed, "No decoder for the video of " + notVideo + "."},
    };
    for (const TFailure& failure : cases) {
        SCOPED_TRACE(failure.Case);
        TCounter counter;
        TVideoPipeline pipeline(counter.Notifications());
        pipeline.Start(failure.Source, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto kind = pipeline.State().Kind;
                return kind == TVideoState::TKind::Failed || kind == TVideoState::TKind::Retrying;
            },
            20s));
        const TVideoState state = pipeline.State();
        EXPECT_EQ(state.Kind, failure.Kind);
        EXPECT_EQ(state.Reason, failure.Line);
        // Each reason must fit on one line.
        EXPECT_EQ(state.Reason.find('\n'), std::string::npos);
        EXPECT_EQ(counter.Frames, 0);
    }
}

TEST(TVideoPipeline, ALostSourceIsTriedAgainWithALongerWaitEachTime)
{
    TCounter counter;
    TVideoPipeline pipeline(counter.Notifications());
    pipeline.Start("rtsp://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/view", 0);
    // The retry delay must be 1 s after the first loss and 2 s after the next, so it grows between
    // attempts.
    ASSERT_TRUE(WaitUntil([&] { return pipeline.State().RetryDelaySeconds == 1; }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return pipeline.State().RetryDelaySeconds == 2; }, 20s));
    const TVideoState state = pipeline.State();
    EXPECT_EQ(state.Kind, TVideoState::TKind::Retrying);
    EXPECT_NE(VideoStateText(state, std::chrono::steady_clock::now()).find("Video lost, retrying in "),
              std::string::npos);
}

TEST(TVideoPipeline, StoppingLeavesNoGStreamerThread)
{
    TTempFolder folder;
    const std::string path = folder.Path("h264.mkv");
    ASSERT_EQ(WriteTestVideo(path, "x264enc ! matroskamux"), "");
    // The baseline is taken before the pipeline starts, so the count above it afterwards is the
    // pipeline's own threads.
    const int before = ThreadCount();
    {
        TCounter counter;
        TVideoPipeline pipeline(counter.Notifications());
        pipeline.Start(path, 0);
        ASSERT_TRUE(WaitUntil([&] { return counter.Frames > 0; }, 20s));
        EXPECT_GT(ThreadCount(), before);
        pipeline.Stop();
        // Stop returns the pipeline to Idle and drops any held frame.
        EXPECT_EQ(pipeline.State().Kind, TVideoState::TKind::Idle);
        EXPECT_EQ(pipeline.TakeFrame(), nullptr);
    }
    // GLib's shared pool may keep an idle worker for a moment after the
    // pipeline handed it back; it goes on its own.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= before; }, 20s)) << ThreadCount() << " vs " << before;
}

} // namespace
