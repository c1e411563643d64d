/*
 * Reads one process's memory and CPU figures from its /proc text files; both functions return
 * nullopt when the file or the field is not there.
 */
#include "harness/process_stats.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

std::optional<long> StatusKiB(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = field + ":";
    while (std::getline(status, line)) {
        // A line reads like "VmRSS:    1234 kB": std::stol skips the blanks and stops at " kB",
        // giving 1234.
        if (line.starts_with(prefix))
            return std::stol(line.substr(prefix.size()));
    }
    return std::nullopt;
}

std::optional<double> CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold blanks and parentheses; the fields after it do not.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    // Skipping ") " leaves the state as the first word, which the loop counts as field 3.
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    // After the name: state is field 3, utime 14 and stime 15.
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stoull(field);
        if (number == 15)
            stime = std::stoull(field);
    }
    // Fewer than 15 fields leave the stream failed; a loop that stopped after field 15 leaves it
    // good.
    if (!fields)
        return std::nullopt;
    // Clock ticks to seconds: 250 ticks at 100 ticks a second give 2.5.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
