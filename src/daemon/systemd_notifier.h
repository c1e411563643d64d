#pragma once

#include <QObject>
#include <QTimer>

// Tells systemd (through $NOTIFY_SOCKET, when it is set) that the daemon is
// ready, stopping or reloading, and keeps its watchdog fed. The pings come
// from a timer of the engine's thread, so a hung engine stops them.
class TSystemdNotifier : public QObject {
    Q_OBJECT
public:
    explicit TSystemdNotifier(QObject* parent = nullptr);

    void Ready();
    void Reloading();
    void Stopping();
    // One line for `systemctl status`.
    void Status(const QString& text);

    [[nodiscard]] bool WatchdogEnabled() const { return Watchdog.isActive(); }

private:
    static void Notify(const char* state);

    QTimer Watchdog;
};
