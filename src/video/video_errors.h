#pragma once

#include <string>

#include "video/video_source.h"

// A bus error as the operator reads it: one line saying what is wrong with
// `source` (bad URL, refused, no decoder, no such device, ...).
struct TVideoError {
    std::string Line;
    // Whether trying again may help: a refused port may open, a missing
    // decoder stays missing.
    bool Retryable = true;
};

// `domain`, `code`, `message` and `debug` as GStreamer's GError and debug
// string give them (the domain by name: "gst-resource-error-quark", ...);
// `sourceBeforeFrames` when the source element posted it before any frame
// came.
[[nodiscard]] TVideoError DescribeVideoError(TVideoSourceKind kind, const std::string& source,
                                             const std::string& domain, int code, const std::string& message,
                                             const std::string& debug, bool sourceBeforeFrames);
