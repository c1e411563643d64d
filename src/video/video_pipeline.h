#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "video/video_frame.h"
#include "video/video_state.h"

// A low-latency GStreamer pipeline for one source: it decodes on
// GStreamer's threads, keeps only the newest frame, and when the stream
// breaks it says why in one line and tries again after 1, 2, 4, ... 30 s.
// The object is driven from one thread (the GUI's); the notifications come
// from the pipeline's threads and must only hand over (post an event).
class TVideoPipeline {
public:
    struct TNotifications {
        // A new frame waits in the slot; called from a streaming thread,
        // once until TakeFrame has been called.
        std::function<void()> FrameReady;
        // State() changed; called from the pipeline's own thread.
        std::function<void()> StateChanged;
    };

    explicit TVideoPipeline(TNotifications notifications);
    ~TVideoPipeline();
    TVideoPipeline(const TVideoPipeline&) = delete;
    TVideoPipeline& operator=(const TVideoPipeline&) = delete;

    // Plays `source` (see video_source.h), stopping what played before.
    void Start(const std::string& source, int rtspLatencyMs);
    // Returns once every GStreamer thread of the pipeline has ended.
    void Stop();

    // The newest frame (or none when no new one came since the last call);
    // re-arms FrameReady.
    [[nodiscard]] std::shared_ptr<const TVideoFrame> TakeFrame();
    [[nodiscard]] TVideoState State() const;

    // Frames no longer than this apart keep a stream playing; a longer gap
    // counts as a lost stream.
    static constexpr int kStallSeconds = 5;
    // How long a connection may take before its first frame.
    static constexpr int kFirstFrameSeconds = 15;

    // Called from the streaming thread with a decoded sample; public for the
    // appsink's C callback only.
    void TakeSample(void* sample);

private:
    struct TAttempt;
    // The pipeline's own thread: attempts, waits and retries until stopped.
    void Run(std::string source, int rtspLatencyMs);
    // One attempt: true when at least one frame arrived.
    bool PlayOnce(const std::string& source, int rtspLatencyMs, TVideoState& outcome);
    void SetState(TVideoState state);
    // Waits `seconds` unless stopped first; false when stopped.
    bool WaitUnlessStopped(int seconds);

    TNotifications Notify;

    mutable std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false;
    TVideoState StateValue;
    std::shared_ptr<const TVideoFrame> Latest;
    uint64_t FrameCount = 0;
    std::chrono::steady_clock::time_point LastFrameAt{};
    std::atomic<bool> FramePending{false};
    // Only its address is used: where the streaming threads and this
    // object's thread mark their hand-overs (see thread_handover.h). Not an
    // atomic's address, whose own stores would replace the marks.
    char HandOverToken = 0;

    // Declared last: it is joined before anything above goes.
    std::thread Worker;
};
