/*
 * Reads what a process's /proc entry reports. ReadProcessStatus takes state, thread count and
 * resident memory from the status file. ProcessCpuMilliseconds turns the tick counts in the stat
 * file into milliseconds. Both reopen the file on every call, so each answer is a fresh snapshot,
 * and both give nullopt when the file cannot be read or lacks what they need.
 */
#include "support/process_status.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ProcFile(pid_t pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

} // namespace

std::optional<TProcessStatus> ReadProcessStatus(pid_t pid)
{
    std::ifstream status(ProcFile(pid, "status"));
    if (!status)
        return std::nullopt;
    TProcessStatus result;
    bool sawThreads = false;
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("State:") && line.size() > 7) {
            // For "State:\tS (sleeping)" the first non-blank after the six-character prefix is
            // 'S'.
            result.State = line[line.find_first_not_of(" \t", 6)];
            continue;
        }
        // Any other line is read as a word and a number: "VmRSS:   5120 kB" gives 5120 and drops
        // the unit, and lines whose second word is not a number are skipped.
        std::istringstream fields(line);
        std::string name;
        int64_t value = 0;
        if (!(fields >> name >> value))
            continue;
        if (name == "Threads:") {
            result.Threads = static_cast<int>(value);
            sawThreads = true;
        } else if (name == "VmRSS:") {
            result.ResidentKiB = value;
        } else if (name == "VmHWM:") {
            result.PeakResidentKiB = value;
        }
    }
    // A status without a Threads line counts as unread; a missing VmRSS or VmHWM line leaves that
    // field at 0.
    return sawThreads ? std::optional(result) : std::nullopt;
}

std::optional<int64_t> ProcessCpuMilliseconds(pid_t pid)
{
    std::ifstream stat(ProcFile(pid, "stat"));
    std::string text;
    if (!std::getline(stat, text))
        return std::nullopt;
    // The name in brackets may itself hold blanks and brackets; the fields
    // after the last ")" are plain numbers: state, then utime and stime as
    // the 12th and 13th of them.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    int64_t userTicks = 0;
    int64_t systemTicks = 0;
    // The loop stops after the 13th field; if the text runs out first the stream fails and the
    // answer is nullopt.
    for (int index = 1; index <= 13 && fields >> field; ++index) {
        if (index == 12)
            userTicks = std::stoll(field);
        else if (index == 13)
            systemTicks = std::stoll(field);
    }
    if (!fields)
        return std::nullopt;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // For example, utime 150 plus stime 50 at 100 ticks a second gives 200 * 1000 / 100 = 2000 ms;
    // 100 is used when sysconf gives no positive rate.
    return (userTicks + systemTicks) * 1000 / (ticksPerSecond > 0 ? ticksPerSecond : 100);
}
