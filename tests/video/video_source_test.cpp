// What a source names, the back-off and the state's one line, as tables.

#include <gtest/gtest.h>

#include "video/video_source.h"
#include "video/video_state.h"

namespace {

TEST(VideoSourceKind, ByTheWayTheSourceIsWritten)
{
    // An RTSP scheme counts in either case. An rtsp URL without a host is BadUrl, whether the rest
    // is empty, a path or only a port. http gives MJPEG, while https and udp are refused. A /dev
    // path is a device, and any other non-URL path, absolute or relative, is a file.
    const std::pair<const char*, TVideoSourceKind> cases[] = {
        {"", TVideoSourceKind::None},
        {"rtsp://127.0.0.1:8554/view", TVideoSourceKind::Rtsp},
        {"RTSP://camera/stream1", TVideoSourceKind::Rtsp},
        {"rtsp://", TVideoSourceKind::BadUrl},
        {"rtsp:///view", TVideoSourceKind::BadUrl},
        {"rtsp://:554/view", TVideoSourceKind::BadUrl},
        {"http://127.0.0.1/mjpg/video.mjpg", TVideoSourceKind::HttpMjpeg},
        {"https://camera/video", TVideoSourceKind::BadUrl},
        {"udp://127.0.0.1:5000", TVideoSourceKind::BadUrl},
        {"/dev/video0", TVideoSourceKind::Device},
        {"/home/op/demo.mp4", TVideoSourceKind::File},
        {"demo.mkv", TVideoSourceKind::File},
    };
    for (const auto& [source, kind] : cases)
        EXPECT_EQ(VideoSourceKind(source), kind) << source;
}

TEST(VideoPipelineDescription, NamesTheSourceAndKeepsTheNewestFrameOnly)
{
    // The second argument is the latency in ms, written into rtspsrc. The sink keeps at most one
    // buffer and drops older ones, so the window always shows the newest frame rather than a
    // backlog.
    const std::string rtsp = VideoPipelineDescription(TVideoSourceKind::Rtsp, 0);
    EXPECT_NE(rtsp.find("rtspsrc name=src latency=0 "), std::string::npos);
    EXPECT_NE(rtsp.find("appsink name=sink max-buffers=1 drop=true sync=false"), std::string::npos);
    EXPECT_NE(VideoPipelineDescription(TVideoSourceKind::Rtsp, 200).find("latency=200 "), std::string::npos);
    EXPECT_NE(VideoPipelineDescription(TVideoSourceKind::HttpMjpeg, 0).find("multipartdemux ! jpegdec"),
              std::string::npos);
    EXPECT_NE(VideoPipelineDescription(TVideoSourceKind::Device, 0).find("v4l2src name=src"), std::string::npos);
    // A recording plays at its own pace.
    EXPECT_NE(VideoPipelineDescription(TVideoSourceKind::File, 0).find("sync=true"), std::string::npos);
    // Kinds with nothing to play yield an empty description.
    EXPECT_EQ(VideoPipelineDescription(TVideoSourceKind::None, 0), "");
    EXPECT_EQ(VideoPipelineDescription(TVideoSourceKind::BadUrl, 0), "");
}

TEST(RetryDelaySeconds, DoublesUpToThirty)
{
    // The index is the failure count. Counts 0 and 1 both give 1 s, and each further failure
    // doubles the delay until it is capped at 30 s from six failures, where 32 would follow. The
    // count of 1000 checks that the cap still holds far past the table.
    const int expected[] = {1, 1, 2, 4, 8, 16, 30, 30, 30};
    for (int failures = 0; failures < 9; ++failures)
        EXPECT_EQ(RetryDelaySeconds(failures), expected[failures]) << failures;
    EXPECT_EQ(RetryDelaySeconds(1000), 30);
}

TEST(VideoStateText, OneLinePerState)
{
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Connecting, {}, {}, 0}, now), "Connecting...");
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Playing, {}, {}, 0}, now), "Playing.");
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Failed, "Bad video URL: x.", {}, 0}, now), "Bad video URL: x.");
    // A message, when there is one, comes first and is joined to the retry countdown by a space.
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Retrying, "Connection refused: y.", now + 4s, 4}, now),
              "Connection refused: y. Video lost, retrying in 4 s.");
    // A retry 1.5 s ahead shows as 2 s, so part seconds are not dropped.
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Retrying, {}, now + 1500ms, 2}, now), "Video lost, retrying in 2 s.");
    // The countdown never shows 0 while the retry is still ahead or due.
    EXPECT_EQ(VideoStateText({TVideoState::TKind::Retrying, {}, now - 1s, 1}, now), "Video lost, retrying in 1 s.");
}

} // namespace
