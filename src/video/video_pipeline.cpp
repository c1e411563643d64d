// The pipeline's own thread builds, watches and tears down one GStreamer
// pipeline at a time; GStreamer's streaming threads only fill the newest-
// frame slot. Nothing here touches a caller's state except through the two
// notifications.

#include "video/video_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

#include "video/thread_handover.h"
#include "video/video_errors.h"
#include "video/video_source.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Run, on the worker thread, loops over attempts. Each PlayOnce builds a pipeline from
// VideoPipelineDescription, sets the source's location, hooks NewSample to the appsink and polls
// the bus until an error, an end, a stall or Stop. Run then parks on Failed or waits out a
// back-off and tries again. Streaming threads enter only through NewSample and TakeSample, which
// copy each frame into Latest. Lock guards Stopping, StateValue, Latest, FrameCount and
// LastFrameAt, and Wake lets Stop cut any wait short. kBusPoll bounds each bus wait, so Stopping
// and the frame deadlines are checked at least every 100 ms.
constexpr auto kBusPoll = 100ms;

void InitGStreamerOnce()
{
    static std::once_flag once;
    // std::call_once runs gst_init exactly once, even when pipelines start from different threads.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// RAII for the GStreamer references one attempt holds.
struct TGstUnref {
    // There is one overload per GStreamer type: elements and buses are objects, while messages are
    // mini-objects with their own unref.
    void operator()(GstElement* element) const
    {
        if (element != nullptr)
            gst_object_unref(element);
    }
    void operator()(GstBus* bus) const
    {
        if (bus != nullptr)
            gst_object_unref(bus);
    }
    void operator()(GstMessage* message) const
    {
        if (message != nullptr)
            gst_message_unref(message);
    }
};
using TElement = std::unique_ptr<GstElement, TGstUnref>;
using TBus = std::unique_ptr<GstBus, TGstUnref>;
using TMessage = std::unique_ptr<GstMessage, TGstUnref>;

// The pipeline set to NULL before its last reference goes, so that every
// streaming thread has ended when it is gone. `Token` is where the streaming
// threads mark what they handed back (see thread_handover.h).
struct TRunningPipeline {
    TElement Pipeline;
    void* Token = nullptr;
    ~TRunningPipeline()
    {
        if (!Pipeline)
            return;
        // Going to NULL stops the pipeline's streaming threads, so no NewSample can reach the
        // pipeline object after this.
        gst_element_set_state(Pipeline.get(), GST_STATE_NULL);
        MarkTakenOver(Token);
    }
};

GstFlowReturn NewSample(GstAppSink* sink, gpointer self)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // With no sample to pull, the callback reports end of stream to the appsink.
    if (sample == nullptr)
        return GST_FLOW_EOS;
    static_cast<TVideoPipeline*>(self)->TakeSample(sample);
    // TakeSample copies the pixels, so the sample reference can go at once.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

TVideoError ErrorOf(GstMessage* message, TVideoSourceKind kind, const std::string& source, bool played)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // The flag reaches DescribeVideoError as true only for an error from the element named "src"
    // before any frame arrived.
    const bool fromSource = std::strcmp(GST_MESSAGE_SRC_NAME(message), "src") == 0;
    TVideoError described = DescribeVideoError(kind, source, g_quark_to_string(error->domain), error->code,
                                               error->message != nullptr ? error->message : "",
                                               debug != nullptr ? debug : "", fromSource && !played);
    // Both strings are freed only after DescribeVideoError has read them.
    g_error_free(error);
    g_free(debug);
    return described;
}

// The source element is told where to read; false with the reason when it
// will not take the location.
bool SetLocation(GstElement* src, TVideoSourceKind kind, const std::string& source, std::string& problem)
{
    // Devices and files take a plain property; the network sources go through the URI handler
    // interface.
    if (kind == TVideoSourceKind::Device) {
        g_object_set(src, "device", source.c_str(), nullptr);
        return true;
    }
    if (kind == TVideoSourceKind::File) {
        g_object_set(src, "location", source.c_str(), nullptr);
        return true;
    }
    GError* error = nullptr;
    if (gst_uri_handler_set_uri(GST_URI_HANDLER(src), source.c_str(), &error))
        return true;
    // The GError's own text is dropped; the line names the source instead.
    problem = "Bad video URL: " + source + ".";
    g_clear_error(&error);
    return false;
}

} // namespace

TVideoPipeline::TVideoPipeline(TNotifications notifications) : Notify(std::move(notifications)) {}

TVideoPipeline::~TVideoPipeline()
{
    // Stopping here ends the worker and every streaming thread before any member is destroyed.
    Stop();
}

void TVideoPipeline::Start(const std::string& source, int rtspLatencyMs)
{
    // Only a window that plays video brings GStreamer up.
    InitGStreamerOnce();
    // Stop joins any previous worker before Stopping is cleared, so the old worker cannot see it
    // false again. It also leaves Worker non-joinable for the assignment below.
    Stop();
    {
        const std::lock_guard guard(Lock);
        Stopping = false;
        Latest.reset();
    }
    // The source string is copied into the thread, so the caller's string may go away.
    Worker = std::thread([this, source, rtspLatencyMs] { Run(source, rtspLatencyMs); });
}

void TVideoPipeline::Stop()
{
    {
        const std::lock_guard guard(Lock);
        // Stopping is set under Lock so the waiters' predicates see it; they are notified after
        // the lock is released.
        Stopping = true;
    }
    Wake.notify_all();
    if (Worker.joinable())
        Worker.join();
    // After the join no other thread writes, so this reset leaves State() at its default until the
    // next Start.
    const std::lock_guard guard(Lock);
    Latest.reset();
    FramePending = false;
    StateValue = {};
}

std::shared_ptr<const TVideoFrame> TVideoPipeline::TakeFrame()
{
    const std::lock_guard guard(Lock);
    // Pending is cleared in the same locked step that takes the frame, so a frame arriving
    // afterwards raises FrameReady again.
    FramePending = false;
    // Moving empties the slot, so a second call with no new frame returns null.
    return std::move(Latest);
}

TVideoState TVideoPipeline::State() const
{
    const std::lock_guard guard(Lock);
    return StateValue;
}

// Called from a streaming thread.
void TVideoPipeline::TakeSample(void* opaque)
{
    // Everything the pipeline's thread did before it started playing is
    // seen here; and all this is done before its tear-down returns.
    MarkTakenOver(&HandOverToken);
    // Its destructor marks the hand-over on every return, including the early ones for bad caps or
    // a failed map.
    struct TDone {
        TVideoPipeline* Self;
        ~TDone() { MarkHandedOver(&Self->HandOverToken); }
    } done{this};
    auto* sample = static_cast<GstSample*>(opaque);
    GstVideoInfo info;
    // A sample whose caps give no video info is dropped without a frame.
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return;
    // A copy: the decoder's buffers go back to it at once, whatever the
    // window holds.
    auto frame = std::make_shared<TVideoFrame>();
    frame->Width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame->Height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    // Only plane 0 is copied, since the sink asks for BGRx, which has a single plane. The size is
    // stride times height; for example a stride of 7680 bytes and a height of 1080 gives 8,294,400
    // bytes.
    frame->Stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    const auto size = static_cast<size_t>(frame->Stride) * static_cast<size_t>(frame->Height);
    frame->Pixels.resize(size);
    std::memcpy(frame->Pixels.data(), GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0), size);
    gst_video_frame_unmap(&mapped);

    bool firstOfAttempt = false;
    {
        const std::lock_guard guard(Lock);
        // FrameCount is never reset, so frame numbers keep rising across attempts and restarts.
        frame->Number = ++FrameCount;
        Latest = std::move(frame);
        // The first frame after Connecting or Retrying switches the state to Playing. The
        // notification is raised below, outside Lock.
        firstOfAttempt = StateValue.Kind != TVideoState::TKind::Playing;
        LastFrameAt = TClock::now();
        if (firstOfAttempt)
            StateValue = {TVideoState::TKind::Playing, {}, {}, 0};
    }
    if (firstOfAttempt && Notify.StateChanged)
        Notify.StateChanged();
    // The exchange lets only the first frame since the last TakeFrame notify; later frames only
    // replace Latest.
    if (!FramePending.exchange(true) && Notify.FrameReady)
        Notify.FrameReady();
}

void TVideoPipeline::SetState(TVideoState state)
{
    {
        const std::lock_guard guard(Lock);
        StateValue = std::move(state);
    }
    // The notification runs outside Lock, so a handler may call State() without deadlock.
    if (Notify.StateChanged)
        Notify.StateChanged();
}

bool TVideoPipeline::WaitUnlessStopped(int seconds)
{
    std::unique_lock guard(Lock);
    // The predicate copes with spurious wake-ups; wait_for returns true once Stopping is set, and
    // the result is negated.
    return !Wake.wait_for(guard, std::chrono::seconds(seconds), [this] { return Stopping; });
}

void TVideoPipeline::Run(std::string source, int rtspLatencyMs)
{
    int failures = 0;
    for (;;) {
        SetState({TVideoState::TKind::Connecting, {}, {}, 0});
        TVideoState outcome;
        const bool played = PlayOnce(source, rtspLatencyMs, outcome);
        {
            const std::lock_guard guard(Lock);
            // A Stop during the attempt ends the thread without publishing the attempt's outcome.
            if (Stopping)
                return;
        }
        // Failed means trying again would not help, for example a bad URL or a missing element.
        // The thread parks until Stop instead of retrying.
        if (outcome.Kind == TVideoState::TKind::Failed) {
            SetState(outcome);
            std::unique_lock guard(Lock);
            Wake.wait(guard, [this] { return Stopping; });
            return;
        }
        // A stream that played starts the back-off again.
        failures = played ? 1 : failures + 1;
        outcome.Kind = TVideoState::TKind::Retrying;
        // An attempt that played sets the count back to 1, so the delay restarts from its first
        // step. The reason line from PlayOnce is kept in the Retrying state.
        outcome.RetryDelaySeconds = RetryDelaySeconds(failures);
        outcome.RetryAt = TClock::now() + std::chrono::seconds(outcome.RetryDelaySeconds);
        SetState(outcome);
        if (!WaitUnlessStopped(outcome.RetryDelaySeconds))
            return;
    }
}

bool TVideoPipeline::PlayOnce(const std::string& source, int rtspLatencyMs, TVideoState& outcome)
{
    const TVideoSourceKind kind = VideoSourceKind(source);
    // The lambda returns false so that early exits can return it directly. A retryable reason
    // becomes Retrying and any other becomes Failed.
    auto fail = [&](std::string line, bool retryable) {
        outcome = {retryable ? TVideoState::TKind::Retrying : TVideoState::TKind::Failed, std::move(line), {}, 0};
        return false;
    };
    if (kind == TVideoSourceKind::BadUrl || kind == TVideoSourceKind::None)
        return fail("Bad video URL: " + source + ".", false);

    GError* parseError = nullptr;
    // This is declared before src, sink and bus, so those references are released first and the
    // pipeline is set to NULL last, on every return.
    TRunningPipeline running;
    running.Token = &HandOverToken;
    running.Pipeline.reset(gst_parse_launch(VideoPipelineDescription(kind, rtspLatencyMs).c_str(), &parseError));
    // gst_parse_launch may return a pipeline together with an error; any error counts as failure
    // here.
    if (parseError != nullptr) {
        // A missing element: the plugin set that holds it is not installed.
        std::string line = "The video pipeline cannot be built: " + std::string(parseError->message);
        g_clear_error(&parseError);
        running.Pipeline.reset();
        // This adds a full stop unless GStreamer's message already ends with one.
        return fail(line + (line.back() == '.' ? "" : "."), false);
    }
    GstElement* pipeline = running.Pipeline.get();
    // gst_bin_get_by_name returns a new reference, which TElement releases. Every description
    // names both elements.
    const TElement src(gst_bin_get_by_name(GST_BIN(pipeline), "src"));
    const TElement sink(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    std::string problem;
    if (!SetLocation(src.get(), kind, source, problem))
        return fail(problem, false);

    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = NewSample;
    // `this` is the callbacks' user data with no destroy function. That holds because the pipeline
    // reaches NULL before PlayOnce returns.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);

    const TBus bus(gst_element_get_bus(pipeline));
    const TClock::time_point started = TClock::now();
    {
        const std::lock_guard guard(Lock);
        // A zero LastFrameAt means no frame yet in this attempt; `played` below is derived from
        // it.
        LastFrameAt = {};
    }
    // This mark is made before PLAYING, so streaming threads see all the setup above through
    // TakeSample's MarkTakenOver.
    MarkHandedOver(&HandOverToken);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        // Only errors and end of stream are popped, after waiting at most kBusPoll. A null message
        // means the wait timed out.
        const TMessage message(gst_bus_timed_pop_filtered(
            bus.get(), std::chrono::duration_cast<std::chrono::nanoseconds>(kBusPoll).count(),
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
        TClock::time_point lastFrame;
        {
            const std::lock_guard guard(Lock);
            // On Stop the outcome is left alone; Run checks Stopping and returns too.
            if (Stopping)
                return false;
            lastFrame = LastFrameAt;
        }
        const bool played = lastFrame != TClock::time_point{};
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            const TVideoError error = ErrorOf(message.get(), kind, source, played);
            fail(error.Line, error.Retryable);
            // Returning `played` lets Run reset the back-off when this attempt showed frames.
            return played;
        }
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) {
            // A recording starts over; a live stream that ends is lost.
            if (kind == TVideoSourceKind::File &&
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0))
                continue;
            // This is reached for a live source, or for a recording whose seek back to the start
            // failed.
            fail("The video stream ended.", true);
            return played;
        }
        const TClock::time_point now = TClock::now();
        // After frames have arrived, a gap longer than kStallSeconds counts as lost. For example,
        // a last frame 6 s ago exceeds 5 s.
        if (played && now - lastFrame > std::chrono::seconds(kStallSeconds)) {
            fail("No video for " + std::to_string(kStallSeconds) + " s.", true);
            return true;
        }
        // With no frame yet, the attempt gives up kFirstFrameSeconds after PLAYING was requested.
        if (!played && now - started > std::chrono::seconds(kFirstFrameSeconds)) {
            fail("No video from " + source + ".", true);
            return false;
        }
    }
}
