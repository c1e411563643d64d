#pragma once

#include "sniff_options.h"

#include <cstdio>

// Reads the chosen source until it ends or SIGINT or SIGTERM arrives, writes
// one line per piece to `out`, and news and the summary to `err`. Returns
// the exit status: 0, 1 when the port went away or `out` failed, 2 when the
// source cannot be opened or set up.
[[nodiscard]] int RunSniffer(const TSniffOptions& options, std::FILE* out, std::FILE* err);
