#include "video/video_source.h"

#include <algorithm>
#include <cctype>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// A host is what stands between "//" and the next "/", ":" or the end.
bool HasHost(std::string_view source, size_t schemeLength)
{
    const std::string_view rest = source.substr(schemeLength);
    const size_t end = rest.find_first_of("/:?#");
    const std::string_view host = rest.substr(0, end);
    return !host.empty() && host.find_first_of(" \t") == std::string_view::npos;
}

// Everything after the appsink is the same for every kind: the newest frame
// only, never waiting for a clock.
constexpr std::string_view kToSink =
    " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink max-buffers=1 drop=true sync=false"
    " enable-last-sample=false";

} // namespace

TVideoSourceKind VideoSourceKind(std::string_view source)
{
    if (source.empty())
        return TVideoSourceKind::None;
    if (StartsWithNoCase(source, "rtsp://"))
        return HasHost(source, 7) ? TVideoSourceKind::Rtsp : TVideoSourceKind::BadUrl;
    if (StartsWithNoCase(source, "http://"))
        return HasHost(source, 7) ? TVideoSourceKind::HttpMjpeg : TVideoSourceKind::BadUrl;
    if (source.find("://") != std::string_view::npos)
        return TVideoSourceKind::BadUrl;
    if (StartsWithNoCase(source, "/dev/video"))
        return TVideoSourceKind::Device;
    return TVideoSourceKind::File;
}

std::string VideoPipelineDescription(TVideoSourceKind kind, int rtspLatencyMs)
{
    std::string head;
    switch (kind) {
    case TVideoSourceKind::Rtsp:
        // Video only: an audio track would otherwise compete for the decoder.
        head = "rtspsrc name=src latency=" + std::to_string(std::max(0, rtspLatencyMs)) +
               " ! application/x-rtp,media=video ! decodebin";
        break;
    case TVideoSourceKind::HttpMjpeg:
        head = "souphttpsrc name=src is-live=true do-timestamp=true ! multipartdemux ! jpegdec";
        break;
    case TVideoSourceKind::Device:
        head = "v4l2src name=src ! decodebin";
        break;
    case TVideoSourceKind::File:
        head = "filesrc name=src ! decodebin";
        break;
    case TVideoSourceKind::None:
    case TVideoSourceKind::BadUrl:
        return {};
    }
    std::string description = head + std::string(kToSink);
    // A recording plays at its own pace; only live sources skip the clock.
    if (kind == TVideoSourceKind::File)
        description.replace(description.find("sync=false"), 10, "sync=true");
    return description;
}
