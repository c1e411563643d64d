#include "video_server.h"

#include "common/time_strip.h"
#include "i420_frame.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct TContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct TLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
struct TSourceDestroy {
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
struct TErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

template <typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;
using TErrorPtr = std::unique_ptr<GError, TErrorFree>;

constexpr const char* kListenAddress = "127.0.0.1";
// What the launch line needs beyond the core elements, with the package
// that holds each, for the message when one is missing.
constexpr std::pair<const char*, const char*> kNeededElements[] = {
    {"appsrc", "gstreamer1.0-plugins-base"},
    {"x264enc", "gstreamer1.0-plugins-ugly"},
    {"rtph264pay", "gstreamer1.0-plugins-good"},
};

// Zero latency throughout: no B-frames or look-ahead in the encoder, a key
// frame and the stream's parameters every second so a late client starts
// within one, and at most two frames queued before the encoder, the older
// dropped, so a slow encoder never builds up a delay. The synthetic scene is
// flat and needs only about a tenth of a bit a pixel.
std::string LaunchLine(const TVideoSettings& settings)
{
    const long pixelsPerSecond = static_cast<long>(settings.Width) * settings.Height * settings.Rate;
    const long kilobits = std::clamp(pixelsPerSecond / 10'000, 500L, 20'000L);
    return "( appsrc name=src is-live=true do-timestamp=true format=time max-buffers=2 leaky-type=downstream"
           " ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=" +
           std::to_string(settings.Rate) + " bitrate=" + std::to_string(kilobits) +
           " ! rtph264pay name=pay0 pt=96 config-interval=1 )";
}

std::string MessageOf(const GError* error)
{
    return error && error->message ? error->message : "unknown error";
}

} // namespace

struct TVideoServer::TImpl {
    TImpl(const TVideoSettings& settings, TPoseSource pose)
        : Settings(settings), Pose(std::move(pose)), Renderer(settings.Lens)
    {
    }

    bool Start(std::string& error);
    void Stop();

    void RunLoop();
    void RenderLoop();
    void PushFrame(GstElement* source, TI420Frame& frame) const;
    void ReleaseMedia();

    // Called from the RTSP server's threads; take Lock.
    static void OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self);
    static void OnUnprepared(GstRTSPMedia* media, gpointer self);
    // Runs in the loop's thread, where the clients and the listening socket live.
    static gboolean OnShutdown(gpointer self);

    const TVideoSettings Settings;
    const TPoseSource Pose;
    const TSceneRenderer Renderer;
    uint16_t BoundPort = 0;
    bool Running = false;

    // GLib and GStreamer objects; released after both threads have ended.
    std::unique_ptr<GMainContext, TContextUnref> Context;
    std::unique_ptr<GMainLoop, TLoopUnref> Loop;
    TGObjectPtr<GstRTSPServer> Server;
    TGObjectPtr<GstRTSPMediaFactory> Factory;
    std::unique_ptr<GSource, TSourceDestroy> Listener;

    std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false;         // under Lock
    GstRTSPMedia* Media = nullptr; // the shared media, one reference; under Lock
    GstElement* Source = nullptr;  // its appsrc, one reference; under Lock

    std::thread LoopThread;
    std::thread RenderThread;
};

bool TVideoServer::TImpl::Start(std::string& error)
{
    if (Running) {
        error = "the video is served already";
        return false;
    }
    GError* initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        const TErrorPtr owned(initError);
        error = "cannot start GStreamer for the video: " + MessageOf(initError);
        return false;
    }
    for (const auto& [element, package] : kNeededElements) {
        GstElementFactory* found = gst_element_factory_find(element);
        if (!found) {
            error = std::string("cannot serve video: the GStreamer element ") + element + " is missing (package " +
                    package + ")";
            return false;
        }
        gst_object_unref(found);
    }

    Context.reset(g_main_context_new());
    Loop.reset(g_main_loop_new(Context.get(), FALSE));
    Server.reset(gst_rtsp_server_new());
    gst_rtsp_server_set_address(Server.get(), kListenAddress);
    gst_rtsp_server_set_service(Server.get(), std::to_string(Settings.Port).c_str());
    // No thread of its own per client: they are served in the loop's thread.
    const TGObjectPtr<GstRTSPThreadPool> threads(gst_rtsp_server_get_thread_pool(Server.get()));
    gst_rtsp_thread_pool_set_max_threads(threads.get(), 0);

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, LaunchLine(Settings).c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), this);
    Factory.reset(GST_RTSP_MEDIA_FACTORY(g_object_ref(factory)));
    const TGObjectPtr<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(Server.get()));
    gst_rtsp_mount_points_add_factory(mounts.get(), kMountPath, factory);

    GError* bindError = nullptr;
    GSource* listener = gst_rtsp_server_create_source(Server.get(), nullptr, &bindError);
    if (!listener) {
        const TErrorPtr owned(bindError);
        error = std::string("cannot serve video on ") + kListenAddress + ":" + std::to_string(Settings.Port) + ": " +
                MessageOf(bindError);
        g_signal_handlers_disconnect_by_data(Factory.get(), this);
        return false;
    }
    Listener.reset(listener);
    g_source_attach(listener, Context.get());
    BoundPort = static_cast<uint16_t>(gst_rtsp_server_get_bound_port(Server.get()));

    Running = true;
    LoopThread = std::thread([this] { RunLoop(); });
    RenderThread = std::thread([this] { RenderLoop(); });
    return true;
}

void TVideoServer::TImpl::RunLoop()
{
    g_main_context_push_thread_default(Context.get());
    g_main_loop_run(Loop.get());
    // What the shutdown left to do: closing connections, freeing clients.
    while (g_main_context_iteration(Context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(Context.get());
}

void TVideoServer::TImpl::RenderLoop()
{
    TI420Frame frame(Settings.Width, Settings.Height);
    const auto period = std::chrono::nanoseconds(1'000'000'000 / Settings.Rate);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(Lock);
    while (true) {
        // Idle until a client asks for the view; then one frame a period
        // once its media plays. A live media plays before its first client
        // does: it needs frames to be ready.
        Wake.wait(lock, [this] { return Stopping || Source; });
        if (Wake.wait_until(lock, next, [this] { return Stopping; }))
            return;
        const auto now = std::chrono::steady_clock::now();
        // A frame late on a loaded machine is not made up with a burst.
        next = std::max(next + period, now);
        if (!Source)
            continue;
        GstElement* source = GST_ELEMENT(gst_object_ref(Source));
        lock.unlock();
        PushFrame(source, frame);
        gst_object_unref(source);
        lock.lock();
    }
}

void TVideoServer::TImpl::PushFrame(GstElement* source, TI420Frame& frame) const
{
    // appsrc stamps a frame with the pipeline's running time, which it only
    // has once playing: a frame without one can stall the encoder.
    GstState state = GST_STATE_NULL;
    if (gst_element_get_state(source, &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE || state != GST_STATE_PLAYING)
        return;
    // The time first: a frame stamped after a move shows the head moved.
    const uint64_t timeMs = TimeStripNowMs();
    Renderer.Render(Pose(), timeMs, frame);
    const std::vector<uint8_t>& bytes = frame.Bytes();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
    gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
    // Takes the buffer; a media being torn down refuses it, which is fine.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

void TVideoServer::TImpl::OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self)
{
    auto* impl = static_cast<TImpl*>(self);
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "src");
    gst_object_unref(bin);
    if (!source)
        return;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                        impl->Settings.Width, "height", G_TYPE_INT, impl->Settings.Height,
                                        "framerate", GST_TYPE_FRACTION, impl->Settings.Rate, 1, "colorimetry",
                                        G_TYPE_STRING, "bt601", nullptr);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);
    g_signal_connect(media, "unprepared", G_CALLBACK(OnUnprepared), impl);

    GstRTSPMedia* oldMedia = nullptr;
    GstElement* oldSource = nullptr;
    {
        const std::lock_guard lock(impl->Lock);
        oldMedia = std::exchange(impl->Media, GST_RTSP_MEDIA(g_object_ref(media)));
        oldSource = std::exchange(impl->Source, source);
    }
    impl->Wake.notify_all();
    if (oldMedia) {
        g_signal_handlers_disconnect_by_data(oldMedia, impl);
        g_object_unref(oldMedia);
    }
    if (oldSource)
        gst_object_unref(oldSource);
}

void TVideoServer::TImpl::OnUnprepared(GstRTSPMedia* media, gpointer self)
{
    auto* impl = static_cast<TImpl*>(self);
    GstElement* source = nullptr;
    {
        const std::lock_guard lock(impl->Lock);
        if (media != impl->Media)
            return;
        impl->Media = nullptr;
        source = std::exchange(impl->Source, nullptr);
    }
    g_signal_handlers_disconnect_by_data(media, impl);
    // The reference taken in OnMediaConfigure; the emission holds its own.
    g_object_unref(media);
    if (source)
        gst_object_unref(source);
}

gboolean TVideoServer::TImpl::OnShutdown(gpointer self)
{
    auto* impl = static_cast<TImpl*>(self);
    impl->Listener.reset();
    const auto removeAll = [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; };
    g_list_free(gst_rtsp_server_client_filter(impl->Server.get(), removeAll, nullptr));
    // A session outlives its connection until it times out; end them now so
    // the media goes with them.
    const TGObjectPtr<GstRTSPSessionPool> sessions(gst_rtsp_server_get_session_pool(impl->Server.get()));
    const auto removeSession = [](GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; };
    g_list_free(gst_rtsp_session_pool_filter(sessions.get(), removeSession, nullptr));
    g_main_loop_quit(impl->Loop.get());
    return G_SOURCE_REMOVE;
}

void TVideoServer::TImpl::ReleaseMedia()
{
    GstRTSPMedia* media = nullptr;
    GstElement* source = nullptr;
    {
        const std::lock_guard lock(Lock);
        media = std::exchange(Media, nullptr);
        source = std::exchange(Source, nullptr);
    }
    if (source)
        gst_object_unref(source);
    if (media) {
        g_signal_handlers_disconnect_by_data(media, this);
        gst_rtsp_media_unprepare(media);
        g_object_unref(media);
    }
}

void TVideoServer::TImpl::Stop()
{
    if (!Running)
        return;
    Running = false;
    {
        const std::lock_guard lock(Lock);
        Stopping = true;
    }
    Wake.notify_all();
    RenderThread.join();

    GSource* shutdown = g_idle_source_new();
    g_source_set_callback(shutdown, OnShutdown, this, nullptr);
    g_source_attach(shutdown, Context.get());
    g_source_unref(shutdown);
    LoopThread.join();

    ReleaseMedia();
    g_signal_handlers_disconnect_by_data(Factory.get(), this);
    Listener.reset();
    Factory.reset();
    Server.reset();
    Loop.reset();
    Context.reset();
    // The media's own thread ends with the media; the server's pool and
    // GLib's idle threads are ended too, so that nothing of the server
    // lingers. (GStreamer's task pool is left alone: a process may run
    // other pipelines.)
    gst_rtsp_thread_pool_cleanup();
    g_thread_pool_stop_unused_threads();
}

TVideoServer::TVideoServer(const TVideoSettings& settings, TPoseSource pose)
    : Impl(std::make_unique<TImpl>(settings, std::move(pose)))
{
}

TVideoServer::~TVideoServer()
{
    Stop();
}

bool TVideoServer::Start(std::string& error)
{
    return Impl->Start(error);
}

void TVideoServer::Stop()
{
    Impl->Stop();
}

uint16_t TVideoServer::Port() const
{
    return Impl->BoundPort;
}

std::string TVideoServer::Url() const
{
    return std::string("rtsp://") + kListenAddress + ":" + std::to_string(Impl->BoundPort) + kMountPath;
}
