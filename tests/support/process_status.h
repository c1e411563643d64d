#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

// What /proc tells about a running process, for tests that check what a
// load cost it and whether it gave that back.
struct TProcessStatus {
    char State = '?'; // 'R' running, 'S' asleep, 'D' waiting for the disk, ...
    int Threads = 0;
    int64_t ResidentKiB = 0;     // VmRSS
    int64_t PeakResidentKiB = 0; // VmHWM
};

// nullopt when the process is gone or /proc cannot be read.
[[nodiscard]] std::optional<TProcessStatus> ReadProcessStatus(pid_t pid);

// The CPU time the process has used so far, user and system together.
[[nodiscard]] std::optional<int64_t> ProcessCpuMilliseconds(pid_t pid);
