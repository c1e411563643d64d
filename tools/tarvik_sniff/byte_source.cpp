/*
 * Turns a serial port, a file or standard input into bytes for the runner. TPortSource is opened
 * first, then given a rate with SetRate, and DiscardInput drops what was queued before.
 * TStreamSource either owns a descriptor from Open or reads descriptor 0 after UseStandardInput.
 * Each Read appends to the caller's buffer, never clears it, and tells data, an idle wake-up, an
 * end and a failure apart.
 */
#include "byte_source.h"

#include "transport/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kReadChunk = 4096;

std::string LastErrorText() { return GetSystemErrorText(GetLastSystemError(), "system error %i"); }

} // namespace

bool TPortSource::Open(const std::string& name, std::string& error)
{
    if (!Port.SetPortName(name)) {
        error = "'" + name + "' is not a serial port name: give COM<n> (COM1 is /dev/ttyS0) or a device path";
        return false;
    }
    // Cleared first so LastErrorText reports what Open left, not an older code.
    SetLastSystemError(0);
    if (!Port.Open()) {
        error = "cannot open " + Port.DevicePath() + ": " + LastErrorText();
        return false;
    }
    if (!Port.GetState()) {
        error = "cannot read the line settings of " + Port.DevicePath() + ": " + LastErrorText();
        return false;
    }
    return true;
}

bool TPortSource::SetRate(uint32_t baud, std::string& error)
{
    // The settings for `baud` only reach the driver through SetState; the closing GetState
    // re-reads them, so Rate() shows what the driver took.
    WriteLineSettings(Port, baud);
    if (!Port.SetState() || !Port.SetupBuffers() || !Port.SetTimeouts() || !Port.GetState()) {
        error = "cannot set " + std::to_string(baud) + " baud on " + Port.DevicePath() + ": " + LastErrorText();
        return false;
    }
    return true;
}

// TCIFLUSH drops received bytes not yet read; the result is not checked.
void TPortSource::DiscardInput() { ::tcflush(Port.Handle, TCIFLUSH); }

TByteSource::TRead TPortSource::Read(std::vector<uint8_t>& data, std::string& error)
{
    uint8_t buffer[kReadChunk];
    // A count of 0 does not tell an empty queue from a dead line, hence the raw read below.
    const size_t count = Port.Read(buffer, sizeof buffer);
    if (count > 0) {
        data.insert(data.end(), buffer, buffer + count);
        return TRead::Data;
    }
    // Ready with nothing queued: a hang-up, or a device that vanished. The
    // descriptor does not block, so this only asks.
    const ssize_t got = ::read(Port.Handle, buffer, 1);
    if (got > 0) {
        data.push_back(buffer[0]);
        return TRead::Data;
    }
    // An empty read with EAGAIN or EINTR is only a wake-up; a read of 0 bytes falls through to
    // Gone without errno text.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return TRead::Nothing;
    error = Port.DevicePath() + " went away" + (got < 0 ? ": " + std::string(std::strerror(errno)) : std::string());
    return TRead::Gone;
}

bool TStreamSource::Open(const std::string& path, std::string& error)
{
    // O_NOCTTY keeps a terminal path from becoming the controlling terminal; O_CLOEXEC keeps the
    // descriptor out of child processes.
    Owned.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!Owned.IsValid()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // A folder opens read-only without error, so it is caught here; a failed fstat is let through
    // for read to report.
    if (::fstat(Owned.Get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return false;
    }
    // Set only on success, so Fd stays -1 after a failed Open.
    Descriptor = Owned.Get();
    return true;
}

TByteSource::TRead TStreamSource::Read(std::vector<uint8_t>& data, std::string& error)
{
    uint8_t buffer[kReadChunk];
    const ssize_t got = ::read(Descriptor, buffer, sizeof buffer);
    if (got > 0) {
        data.insert(data.end(), buffer, buffer + got);
        return TRead::Data;
    }
    // Zero bytes is end of file, or the writer closing a pipe on standard input.
    if (got == 0)
        return TRead::End;
    if (errno == EAGAIN || errno == EINTR)
        return TRead::Nothing;
    error = std::string("cannot read the input: ") + std::strerror(errno);
    return TRead::Gone;
}
