#pragma once

#include "scene_renderer.h"
#include "video_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The simulator's camera as the runner sees it, so that the runner stays
// free of GStreamer: the executable hands it a way to make one.
class TSimCamera {
public:
    virtual ~TSimCamera() = default;

    // False with a one-line reason when it cannot serve.
    [[nodiscard]] virtual bool Start(std::string& error) = 0;
    // Ends every thread it started.
    virtual void Stop() = 0;
    // Where it serves, for people and scripts.
    [[nodiscard]] virtual std::string Url() const = 0;
};

// Where the head points now. The camera calls it from its own thread, once a
// frame.
using TPoseSource = std::function<TCameraPose()>;
using TCameraMaker = std::function<std::unique_ptr<TSimCamera>(const TVideoSettings&, TPoseSource)>;
