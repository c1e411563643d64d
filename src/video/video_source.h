#pragma once

#include <string>
#include <string_view>

// What a video source names, by the way it is written.
enum class TVideoSourceKind {
    None,      // empty: no source set
    Rtsp,      // rtsp://host[:port]/path (H.264, H.265 or MJPEG)
    HttpMjpeg, // http://host[:port]/path serving multipart JPEG
    Device,    // /dev/video0: a V4L2 capture device
    File,      // any other path: a recording
    BadUrl,    // a URL of a kind not played, or without a host
};

[[nodiscard]] TVideoSourceKind VideoSourceKind(std::string_view source);

// The pipeline for a kind, in gst-launch syntax: the source element is
// named "src" (its location is set afterwards, so no quoting is needed) and
// the sink "sink". Empty for None and BadUrl.
[[nodiscard]] std::string VideoPipelineDescription(TVideoSourceKind kind, int rtspLatencyMs);
