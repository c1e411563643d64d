#pragma once

// What a fuzz target asserts about the code it drives. A broken promise
// aborts, so libFuzzer keeps the input as a crash like any sanitizer report;
// unlike assert() it stays on in optimised builds.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                                   \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            std::abort();                                                                             \
        }                                                                                             \
    } while (false)
