// The receive cutter on any byte stream, read in any parts: it gives what a
// reader of one byte at a time would, every piece is a whole frame or a chunk
// of 1 to 1024 bytes, and the pieces are the stream, nothing lost or doubled.
//
// Input: byte 0 chooses the line (bit 0: serial or TCP), whether the line
// falls silent after each part (bit 1) and how many parts (bits 2 to 4);
// that many bytes follow, each the length of a part less one; the rest is
// the stream, its last part taking what is left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "protocol/pass_by_pass_reader.h"
#include "protocol/receive_cutter.h"

namespace {

using TLine = TReceiveCutter::TLine;

void Take(std::vector<TReceivedPiece>& pieces, std::vector<TReadPass>& out)
{
    for (const TReceivedPiece& piece : pieces) {
        const bool frame = piece.Kind == TReceivedPiece::TKind::Frame;
        if (frame)
            FUZZ_CHECK((piece.Bytes.size() == 7 && piece.Bytes[0] == 0xFF) ||
                           (piece.Bytes.size() == 8 && piece.Bytes[0] == 0xA0),
                       "a frame is 7 bytes from 0xFF or 8 from 0xA0");
        else
            FUZZ_CHECK(!piece.Bytes.empty() && piece.Bytes.size() <= TReceiveCutter::kMaxChunkBytes,
                       "a chunk holds 1 to 1024 bytes");
        out.push_back(TReadPass{frame, std::vector<uint8_t>(piece.Bytes.begin(), piece.Bytes.end())});
    }
    pieces.clear();
}

// Nothing more comes: a frame lacking its tail meets the end of its wait.
void FallSilent(TReceiveCutter& cutter, std::vector<TReadPass>& out)
{
    std::vector<TReceivedPiece> pieces;
    cutter.Cut(true, pieces);
    while (cutter.TailBytesMissing() > 0) {
        cutter.TailWaitExpired(pieces);
        cutter.Cut(true, pieces);
    }
    Take(pieces, out);
    FUZZ_CHECK(cutter.HeldBytes() == 0, "a silent line leaves nothing held");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TLine line = (data[0] & 1) != 0 ? TLine::TCP : TLine::Serial;
    const bool silentBetweenParts = (data[0] & 2) != 0;
    const size_t partCount = 1 + ((data[0] >> 2) & 7);
    const size_t headerSize = std::min(size, 1 + partCount - 1);
    const std::span<const uint8_t> stream(data + headerSize, size - headerSize);

    std::vector<std::span<const uint8_t>> parts;
    size_t begin = 0;
    for (size_t i = 1; i < headerSize; ++i) {
        const size_t length = std::min<size_t>(data[i] + 1u, stream.size() - begin);
        parts.push_back(stream.subspan(begin, length));
        begin += length;
    }
    parts.push_back(stream.subspan(begin));

    TReceiveCutter cutter(line);
    std::vector<TReceivedPiece> pieces;
    std::vector<TReadPass> cut;
    std::vector<TReadPass> expected;
    for (const std::span<const uint8_t> part : parts) {
        cutter.Feed(part);
        if (silentBetweenParts) {
            FallSilent(cutter, cut);
            const std::vector<TReadPass> passes = ReadPassByPass(line, part);
            expected.insert(expected.end(), passes.begin(), passes.end());
        } else {
            cutter.Cut(false, pieces);
            Take(pieces, cut);
        }
    }
    FallSilent(cutter, cut);
    if (!silentBetweenParts)
        expected = ReadPassByPass(line, stream);
    FUZZ_CHECK(cut == expected, "the pieces a reader of one byte at a time would give");

    std::vector<uint8_t> joined;
    for (const TReadPass& piece : cut)
        joined.insert(joined.end(), piece.Bytes.begin(), piece.Bytes.end());
    FUZZ_CHECK(std::equal(joined.begin(), joined.end(), stream.begin(), stream.end()),
               "the pieces are the stream, in order");
    return 0;
}
