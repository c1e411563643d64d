#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One piece of a bus capture: a valid frame, a frame that failed its checksum
// or footer, or a run of bytes that belong to no frame.
struct TSniffPiece {
    enum class TKind : uint8_t { Frame, BadFrame, Stray };

    TKind Kind = TKind::Stray;
    std::vector<uint8_t> Bytes;
};

// Cuts Pelco-D (0xFF, 7 bytes) and Pelco-P (0xA0, 8 bytes) frames out of a
// byte stream that arrives in any chunks, with noise between them. The
// pieces do not depend on how the stream was chunked.
//
// Resynchronising: a candidate that fails its checksum or footer is a bad
// frame, unless a valid frame starts at a start byte inside it; then the
// bytes before that frame are stray and the search goes on there. Deciding
// that may need the bytes after the candidate, so a bad frame can wait for
// more input or for Flush.
class TStreamCutter {
public:
    // A long run of noise is handed out in lines of this many bytes, so a
    // line at a wrong rate neither waits for ever nor grows without bound.
    static constexpr size_t kMaxStrayRun = 64;

    void Feed(std::span<const uint8_t> bytes, std::vector<TSniffPiece>& pieces);
    // Nothing more belongs to what is held (the input ended or the line fell
    // quiet): decides it with what there is and hands it all out.
    void Flush(std::vector<TSniffPiece>& pieces);
    [[nodiscard]] size_t HeldBytes() const { return Pending.size() + Stray.size(); }

private:
    enum class TInner : uint8_t { None, Found, NeedMore };

    void Cut(std::vector<TSniffPiece>& pieces, bool final);
    [[nodiscard]] TInner FindInnerFrame(size_t start, size_t length, bool final, size_t& found) const;
    [[nodiscard]] bool IsValidAt(size_t pos) const;
    void AddStray(const uint8_t* begin, const uint8_t* end, std::vector<TSniffPiece>& pieces);
    void EmitStray(std::vector<TSniffPiece>& pieces);
    void Emit(TSniffPiece::TKind kind, size_t pos, size_t length, std::vector<TSniffPiece>& pieces);

    std::vector<uint8_t> Pending; // from a start byte on, not yet decided
    std::vector<uint8_t> Stray;   // the run of noise not yet handed out
};
