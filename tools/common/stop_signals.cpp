/*
 * Installs SIGINT and SIGTERM handlers that set a global flag and write one byte to a pipe whose
 * read end the caller polls. The handler reaches the pipe only through a global descriptor, which
 * the constructor sets and the destructor clears.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

volatile std::sig_atomic_t gStopRequested = 0;
int gWakeWriteFd = -1;

void OnStopSignal(int)
{
    // write may change errno, and the interrupted code must see its own value.
    const int savedErrno = errno;
    gStopRequested = 1;
    if (gWakeWriteFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(gWakeWriteFd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals()
{
    int fds[2];
    // Non-blocking, so the handler never stalls on a full pipe, which is already readable anyway.
    // If pipe2 fails, nothing is installed and IsInstalled stays false.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    WakeRead.Reset(fds[0]);
    WakeWrite.Reset(fds[1]);
    // Clears a request left by an earlier instance.
    gStopRequested = 0;
    gWakeWriteFd = WakeWrite.Get();

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait should return and let the loop look.
    action.sa_flags = 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    Installed = sigaction(SIGINT, &action, &OldInt) == 0 && sigaction(SIGTERM, &action, &OldTerm) == 0 &&
                sigaction(SIGPIPE, &ignore, &OldPipe) == 0;
}

TStopSignals::~TStopSignals()
{
    if (Installed) {
        sigaction(SIGINT, &OldInt, nullptr);
        sigaction(SIGTERM, &OldTerm, nullptr);
        sigaction(SIGPIPE, &OldPipe, nullptr);
    }
    gWakeWriteFd = -1;
}

bool TStopSignals::StopRequested() const { return gStopRequested != 0; }
