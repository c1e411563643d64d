#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// What /proc tells about a running process.

// A "kB" line of /proc/<pid>/status such as "VmRSS" or "VmHWM", in KiB.
[[nodiscard]] std::optional<long> StatusKiB(pid_t pid, const std::string& field);

// User plus system CPU time so far, all threads, in seconds.
[[nodiscard]] std::optional<double> CpuSeconds(pid_t pid);
