#include "daemon/systemd_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

TSystemdNotifier::TSystemdNotifier(QObject* parent) : QObject(parent)
{
    uint64_t intervalUs = 0;
    // 0 keeps $WATCHDOG_USEC, so a service restarted by systemd finds it again.
    if (sd_watchdog_enabled(0, &intervalUs) <= 0 || intervalUs == 0)
        return;
    // Twice per interval, as systemd advises, so one late ping does not kill the service.
    const auto halfMs = static_cast<int>(std::clamp<uint64_t>(intervalUs / 2000, 1, 3'600'000));
    Watchdog.setInterval(halfMs);
    connect(&Watchdog, &QTimer::timeout, this, [] { Notify("WATCHDOG=1"); });
    Watchdog.start();
}

void TSystemdNotifier::Notify(const char* state)
{
    // Without a notify socket this is a no-op; a failure has no one to tell.
    (void)sd_notify(0, state);
}

void TSystemdNotifier::Ready()
{
    Notify("READY=1");
}

void TSystemdNotifier::Reloading()
{
    Notify("RELOADING=1");
}

void TSystemdNotifier::Stopping()
{
    Notify("STOPPING=1");
}

void TSystemdNotifier::Status(const QString& text)
{
    (void)sd_notify(0, ("STATUS=" + text.toStdString()).c_str());
}
