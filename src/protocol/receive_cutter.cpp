#include "protocol/receive_cutter.h"

#include <algorithm>

#include "protocol/frame_builder.h"

namespace {

// The chunk a first byte starts with `waiting` bytes behind it: a reader
// holding that one byte reads "waiting less one" more, so the chunk is
// `waiting` long and the last waiting byte stays behind; at most the
// reader's 1024-byte buffer, at least the first byte.
size_t ChunkLength(size_t waiting)
{
    return waiting >= 2 ? std::min(waiting, TReceiveCutter::kMaxChunkBytes) : 1;
}

} // namespace

void TReceiveCutter::Feed(std::span<const uint8_t> bytes)
{
    // Handed-out bytes go first, so the held bytes never grow past what
    // is still to cut.
    Held.erase(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(Start));
    Start = 0;
    Held.insert(Held.end(), bytes.begin(), bytes.end());
}

void TReceiveCutter::Cut(bool lineDrained, std::vector<TReceivedPiece>& pieces)
{
    while (HeldBytes() > 0) {
        const size_t frameLength = FrameLengthOf(Held[Start]);
        if (frameLength != 0) {
            if (HeldBytes() < frameLength)
                return;
            TakePiece(TReceivedPiece::TKind::Frame, frameLength, pieces);
            continue;
        }
        const size_t behind = HeldBytes() - 1;
        if (behind < kMaxChunkBytes && !lineDrained)
            return;
        TakePiece(TReceivedPiece::TKind::Unrecognised, ChunkLength(behind), pieces);
    }
}

void TReceiveCutter::TailWaitExpired(std::vector<TReceivedPiece>& pieces)
{
    if (TailBytesMissing() == 0)
        return;
    // A serial reader has read the start byte alone when its wait ends; a
    // TCP reader has also received whatever part of the tail came.
    const size_t length = Line == TLine::Serial ? ChunkLength(HeldBytes() - 1) : HeldBytes();
    TakePiece(TReceivedPiece::TKind::Unrecognised, length, pieces);
}

size_t TReceiveCutter::TailBytesMissing() const
{
    if (HeldBytes() == 0)
        return 0;
    const size_t frameLength = FrameLengthOf(Held[Start]);
    return frameLength > HeldBytes() ? frameLength - HeldBytes() : 0;
}

void TReceiveCutter::Clear()
{
    Held.clear();
    Start = 0;
}

void TReceiveCutter::TakePiece(TReceivedPiece::TKind kind, size_t length, std::vector<TReceivedPiece>& pieces)
{
    pieces.push_back({kind, std::span<const uint8_t>(Held).subspan(Start, length)});
    Start += length;
}
