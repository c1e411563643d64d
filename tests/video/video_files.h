#pragma once

// Recordings the video tests play, written by real GStreamer pipelines.

#include <gst/gst.h>

#include <string>

// Runs `description` (gst-launch syntax, ending in a filesink) to its end;
// "" on success, else GStreamer's reason.
inline std::string RunToEnd(const std::string& description)
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
        std::string reason = error->message;
        g_clear_error(&error);
        if (pipeline != nullptr)
            gst_object_unref(pipeline);
        return reason;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    std::string reason;
    if (message == nullptr)
        reason = "no end within a minute";
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, nullptr);
        reason = error->message;
        g_clear_error(&error);
    }
    if (message != nullptr)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return reason;
}

// A short test picture of `width` x `height` encoded by `encoderAndMuxer`
// (e.g. "x264enc ! mp4mux") into `path`.
inline std::string WriteTestVideo(const std::string& path, const std::string& encoderAndMuxer, int width = 320,
                                  int height = 240, int frames = 60)
{
    return RunToEnd("videotestsrc num-buffers=" + std::to_string(frames) + " ! video/x-raw,width=" +
                    std::to_string(width) + ",height=" + std::to_string(height) +
                    ",framerate=30/1 ! videoconvert ! " + encoderAndMuxer + " ! filesink location=\"" + path + "\"");
}
