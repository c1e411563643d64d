#pragma once

// The reading the receive cutter replaces, one pass at a time: one byte, then
// the rest of a frame when it is all there, else a chunk of as many bytes as
// wait after the first (at most 1024), or on TCP the start byte with what came
// of its tail. All of the stream waits, and nothing more comes. The cutter's
// tests and its fuzz target hold it up against this.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "protocol/receive_cutter.h"

struct TReadPass {
    bool Frame = false;
    std::vector<uint8_t> Bytes;

    bool operator==(const TReadPass&) const = default;
};

inline std::vector<TReadPass> ReadPassByPass(TReceiveCutter::TLine line, std::span<const uint8_t> stream)
{
    std::deque<uint8_t> waiting(stream.begin(), stream.end());
    std::vector<TReadPass> passes;
    auto take = [&](std::vector<uint8_t>& into, size_t count) {
        for (size_t i = 0; i < count && !waiting.empty(); ++i) {
            into.push_back(waiting.front());
            waiting.pop_front();
        }
    };
    while (!waiting.empty()) {
        TReadPass pass;
        take(pass.Bytes, 1);
        const uint8_t first = pass.Bytes[0];
        const size_t length = first == 0xFF ? 7 : first == 0xA0 ? 8 : 0;
        if (length != 0 && waiting.size() >= length - 1) {
            take(pass.Bytes, length - 1);
            pass.Frame = true;
            passes.push_back(pass);
            continue;
        }
        if (length != 0 && line == TReceiveCutter::TLine::TCP)
            take(pass.Bytes, length - 1);
        const size_t m = waiting.size();
        if (pass.Bytes.size() < m)
            take(pass.Bytes, std::min(m - pass.Bytes.size(), TReceiveCutter::kMaxChunkBytes - pass.Bytes.size()));
        passes.push_back(pass);
    }
    return passes;
}
