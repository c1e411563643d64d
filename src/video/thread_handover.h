#pragma once

// GStreamer runs our appsink callback on threads from GLib's pool, and hands
// work to them and takes it back with GLib's own locks, which
// ThreadSanitizer cannot see (GLib is not built with it). These mark the two
// hand-overs it cannot see, so that it checks our code and not theirs;
// outside a ThreadSanitizer build they are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
inline void MarkHandedOver(void* token)
{
    __tsan_release(token);
}
inline void MarkTakenOver(void* token)
{
    __tsan_acquire(token);
}
#else
inline void MarkHandedOver(void*) {}
inline void MarkTakenOver(void*) {}
#endif
