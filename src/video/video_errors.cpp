/*
 * Turns a GStreamer bus error into one line for the operator and a flag saying whether trying
 * again may help. DescribeVideoError tests its cases in a fixed order, first GStreamer's error
 * domain and code, then words found case-blind in the message and debug text together, and the
 * first match wins. A missing plugin or decoder is the only case marked not retryable; anything
 * unmatched falls back to GStreamer's own message made into a sentence.
 */
#include "video/video_errors.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>

namespace {

bool Mentions(const std::string& text, std::string_view word)
{
    // The text is lowered on a copy, so `word` must be given in lower case to match.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// GStreamer's messages mostly end with a full stop; ours always do.
std::string Sentence(std::string text)
{
    // Trailing whitespace is dropped before the full stop is added: "Stream stopped \n" becomes
    // "Stream stopped.".
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (text.empty())
        return "The video source failed.";
    if (text.back() != '.')
        text += '.';
    return text;
}

TVideoError NotFound(TVideoSourceKind kind, const std::string& source)
{
    switch (kind) {
    case TVideoSourceKind::Device: return {"No such device: " + source + ".", true};
    case TVideoSourceKind::File: return {"No such file: " + source + ".", true};
    // Every other kind of source is a server, so it is worded as video missing at that address.
    default: return {"The server has no video at " + source + ".", true};
    }
}

} // namespace

TVideoError DescribeVideoError(TVideoSourceKind kind, const std::string& source, const std::string& domain,
                               int code, const std::string& message, const std::string& debug,
                               bool sourceBeforeFrames)
{
    const std::string both = message + " " + debug;
    // Domains arrive by name, so each is compared with the name of GStreamer's own quark.
    const bool core = domain == g_quark_to_string(GST_CORE_ERROR);
    const bool stream = domain == g_quark_to_string(GST_STREAM_ERROR);
    const bool resource = domain == g_quark_to_string(GST_RESOURCE_ERROR);

    if ((core && code == GST_CORE_ERROR_MISSING_PLUGIN) ||
        (stream && (code == GST_STREAM_ERROR_CODEC_NOT_FOUND || code == GST_STREAM_ERROR_WRONG_TYPE ||
                    code == GST_STREAM_ERROR_TYPE_NOT_FOUND)))
        return {"No decoder for the video of " + source + ".", false};
    // "refused" is tested before the wider connect wording, so a plain refusal keeps its own line.
    if (Mentions(both, "refused"))
        return {"Connection refused: " + source + ".", true};
    // rtspsrc words a refused and an unreachable server the same way.
    if (Mentions(both, "failed to connect") || Mentions(both, "could not connect"))
        return {"Cannot connect to " + source + ": refused or unreachable.", true};
    if (Mentions(both, "resolve") || Mentions(both, "unknown host") || Mentions(both, "name or service"))
        return {"Host not found: " + source + ".", true};
    // souphttpsrc keeps why it could not connect to its log and stops with
    // a bare flow error.
    if (stream && code == GST_STREAM_ERROR_FAILED && sourceBeforeFrames && kind == TVideoSourceKind::HttpMjpeg)
        return {"Cannot connect to " + source + ": refused or unreachable.", true};
    if (resource && code == GST_RESOURCE_ERROR_NOT_FOUND)
        return NotFound(kind, source);
    // A device that is not there, or a file: open fails with ENOENT.
    if (resource && (kind == TVideoSourceKind::Device || kind == TVideoSourceKind::File) &&
        Mentions(both, "no such file"))
        return NotFound(kind, source);
    if (resource && code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
        return {"The source refused access: " + source + ".", true};
    // Timeouts are checked after the connect and host wordings, since a connect failure message
    // may also mention a timeout.
    if (Mentions(both, "timeout") || Mentions(both, "timed out"))
        return {"No answer from " + source + ".", true};
    return {Sentence(message), true};
}
