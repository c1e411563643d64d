#pragma once

#include "sim_camera.h"

#include <cstdint>
#include <memory>
#include <string>

// Serves the simulator's camera at rtsp://127.0.0.1:PORT/view: the scene
// rendered for the head's pose at each frame, H.264 at zero-latency
// settings, one stream shared by every client.
//
// Two threads of its own: the RTSP server's GLib main loop, and the render
// thread, which paints a frame on time while a client plays and asks
// `pose` where the head is just then. Neither touches the simulator: the
// pose source is the one way in, and it locks what it reads.
class TVideoServer final : public TSimCamera {
public:
    // `pose` is called from the render thread, once a frame.
    TVideoServer(const TVideoSettings& settings, TPoseSource pose);
    // Stops first.
    ~TVideoServer() override;
    TVideoServer(const TVideoServer&) = delete;
    TVideoServer& operator=(const TVideoServer&) = delete;

    // Listens on 127.0.0.1 and the settings' port (0: a free one) and starts
    // both threads. False with a one-line reason: GStreamer or one of its
    // elements missing, the port taken.
    [[nodiscard]] bool Start(std::string& error) override;
    // Closes every client, ends both threads and leaves no GStreamer thread
    // running. Safe to call twice.
    void Stop() override;

    [[nodiscard]] uint16_t Port() const;
    // rtsp://127.0.0.1:PORT/view
    [[nodiscard]] std::string Url() const override;

    static constexpr const char* kMountPath = "/view";

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
