#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Cuts the bytes read from the line into what the data reader shows: whole
// Pelco frames, found by their start byte (0xFF opens a 7-byte Pelco-D
// frame, 0xA0 an 8-byte Pelco-P frame), and chunks of other bytes.
//
// The rules are those of a reader that takes one byte at a time:
// - A start byte whose whole frame has come is a frame.
// - A start byte whose frame lacks bytes waits for them (the caller waits at
//   most 100 ms and then calls TailWaitExpired).
// - Any other first byte starts a chunk. The chunk is as long as the number
//   of bytes waiting behind that byte, at most 1024 and at least the byte
//   itself, so when several bytes wait, the last of them is left for the
//   next piece: of 00 11 FF 01 00 00 00 00 01 all waiting, the chunk is the
//   first eight bytes and 01 is a piece of its own.
//
// The bytes held stand for the bytes waiting on the line. A caller that
// reads everything waiting in one call says so with `lineDrained`; until it
// does, a chunk shorter than 1024 bytes is not cut, since more waiting bytes
// would make it longer. Fed the same bytes, the cutter gives the same pieces
// however the bytes were split between Feed calls.
//
// Use: Feed what was read, Cut, handle the pieces; when TailBytesMissing()
// is not 0 after a Cut with the line drained, wait for that many more bytes
// and Feed them, or call TailWaitExpired and Cut again.
//
// Plain bytes in, pieces out: no clock, no I/O; the pieces point into the
// bytes held, so nothing is copied per piece.

struct TReceivedPiece {
    enum class TKind : uint8_t { Frame, Unrecognised };

    TKind Kind = TKind::Unrecognised;
    // A frame's 7 or 8 bytes (the first tells the protocol), or the chunk.
    // Points into the cutter: valid until its next Feed or Clear.
    std::span<const uint8_t> Bytes;
};

class TReceiveCutter {
public:
    // The two transports differ only in what a frame whose tail came late
    // leaves behind (see TailWaitExpired).
    enum class TLine : uint8_t { Serial, TCP };

    static constexpr size_t kMaxChunkBytes = 1024;

    explicit TReceiveCutter(TLine line) : Line(line) {}

    // Appends bytes read from the line, oldest first.
    void Feed(std::span<const uint8_t> bytes);

    // Appends to `pieces`, in order, every piece the bytes held decide.
    // `lineDrained`: nothing is waiting on the line beyond the bytes held,
    // so a chunk takes what is held.
    void Cut(bool lineDrained, std::vector<TReceivedPiece>& pieces);

    // No more bytes came within the wait for the tail of the frame whose
    // start byte leads the bytes held: that start byte is not a frame, and
    // one chunk goes to `pieces`. On a serial line the start byte alone
    // counts as read, so the chunk follows the chunk rule with the bytes
    // held behind it (feed everything waiting first); on TCP the start byte
    // and the part of its tail that came are one chunk. Does nothing unless
    // TailBytesMissing() is more than 0.
    void TailWaitExpired(std::vector<TReceivedPiece>& pieces);

    // How many bytes the frame whose start byte leads the bytes held still
    // lacks; 0 when no frame is waiting for its tail.
    [[nodiscard]] size_t TailBytesMissing() const;

    // Bytes fed and not yet handed out in a piece.
    [[nodiscard]] size_t HeldBytes() const { return Held.size() - Start; }

    // Forgets the bytes held, for a new connection.
    void Clear();

private:
    void TakePiece(TReceivedPiece::TKind kind, size_t length, std::vector<TReceivedPiece>& pieces);

    TLine Line;
    std::vector<uint8_t> Held;
    // Where the bytes not yet handed out begin in Held.
    size_t Start = 0;
};
