/*
 * Turns the desktop session's commit-data and save-state requests and the application's Quit event
 * into one Ended signal. Handle emits Ended only for the Quit event, so the two requests are
 * connected but change nothing. The event filter takes a Quit only when Handle reports that it
 * ends the station.
 */
#include "gui/session_end.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

bool EndsTheStation(TSessionRequest request)
{
    return request == TSessionRequest::Quit;
}

TSessionEnd::TSessionEnd(QGuiApplication& application) : Application(application)
{
    // Qt asks for direct connections: the manager waits for the answer.
    connect(&application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { Handle(TSessionRequest::CommitData); }, Qt::DirectConnection);
    connect(&application, &QGuiApplication::saveStateRequest, this,
            [this](QSessionManager&) { Handle(TSessionRequest::SaveState); }, Qt::DirectConnection);
    application.installEventFilter(this);
}

bool TSessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    // Events for other objects, and events of any other type, pass on untouched.
    if (watched != &Application || event->type() != QEvent::Quit || !Handle(TSessionRequest::Quit))
        return false;
    event->accept();
    return true;
}

bool TSessionEnd::Handle(TSessionRequest request)
{
    if (!EndsTheStation(request))
        return false;
    emit Ended();
    return true;
}
