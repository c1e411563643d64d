#pragma once

#include <QObject>

class QEvent;
class QGuiApplication;

// What the desktop session asks of the station.
enum class TSessionRequest {
    CommitData, // commit your data: a checkpoint or the first step of a log-off
    SaveState,  // save your state for a restored session: the same
    Quit,       // the application's Quit event: the end itself
};

// Whether a request ends the station. On X11 the session manager asks every
// client to commit its data and save its state alike for a checkpoint ("save
// session") and before a log-off or a shut-down, and Qt does not say which of
// the two it is (it keeps the protocol's shutdown flag to itself; its
// documentation says not to exit in either request). Only a real end is
// followed by the manager's "die", which Qt delivers to the application as
// its Quit event.
[[nodiscard]] bool EndsTheStation(TSessionRequest request);

// Watches the application for the end of the session. The Quit event is
// taken before the application acts on it: Qt would close the windows one
// by one, and the main window asks its close question while the HTTP server
// runs, with nobody left to answer it.
class TSessionEnd : public QObject {
    Q_OBJECT
public:
    explicit TSessionEnd(QGuiApplication& application);

signals:
    // Close without questions and tear down as usual.
    void Ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the request ends the station; Ended has then been emitted.
    bool Handle(TSessionRequest request);

    QGuiApplication& Application;
};
