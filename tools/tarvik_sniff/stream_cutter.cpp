/*
 * Cuts a byte stream into frames, bad frames and runs of stray bytes. Pending holds the undecided
 * bytes, from a start byte on. Cut walks Pending, appends decided pieces and erases what it
 * decided. Stray bytes build up across calls and are handed out when a frame or bad frame follows,
 * when the run reaches kMaxStrayRun, or on Flush.
 */
#include "stream_cutter.h"

#include "protocol/frame_builder.h"
#include "protocol/frame_decoder.h"

#include <algorithm>

namespace {

bool IsStartByte(uint8_t byte) { return byte == kPelcoDStartByte || byte == kPelcoPStartByte; }

size_t LengthFrom(uint8_t startByte) { return FrameLength(startByte == kPelcoDStartByte); }

} // namespace

void TStreamCutter::Feed(std::span<const uint8_t> bytes, std::vector<TSniffPiece>& pieces)
{
    Pending.insert(Pending.end(), bytes.begin(), bytes.end());
    Cut(pieces, false);
}

void TStreamCutter::Flush(std::vector<TSniffPiece>& pieces)
{
    Cut(pieces, true);
    EmitStray(pieces);
}

// The caller must make sure a whole frame of the length for Pending[pos] lies inside Pending.
bool TStreamCutter::IsValidAt(size_t pos) const
{
    const bool pelcoD = Pending[pos] == kPelcoDStartByte;
    const std::span<const uint8_t> frame(Pending.data() + pos, FrameLength(pelcoD));
    return AnalyzeFrame(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP, frame).Valid;
}

// Only start bytes after the candidate's own first byte and inside its length are tried. The first
// valid one is returned in `found`.
TStreamCutter::TInner TStreamCutter::FindInnerFrame(size_t start, size_t length, bool final, size_t& found) const
{
    for (size_t pos = start + 1; pos < start + length; ++pos) {
        if (!IsStartByte(Pending[pos]))
            continue;
        if (Pending.size() - pos < LengthFrom(Pending[pos])) {
            // A later start byte has even fewer bytes after it.
            return final ? TInner::None : TInner::NeedMore;
        }
        if (IsValidAt(pos)) {
            found = pos;
            return TInner::Found;
        }
    }
    return TInner::None;
}

// With `final` set, an incomplete tail becomes stray bytes and NeedMore is never returned, so
// Pending always ends up empty. The `data` pointer stays valid because Pending is not changed
// until the erase at the end.
void TStreamCutter::Cut(std::vector<TSniffPiece>& pieces, bool final)
{
    const uint8_t* const data = Pending.data();
    const size_t size = Pending.size();
    size_t pos = 0;
    while (pos < size) {
        const uint8_t* start = std::find_if(data + pos, data + size, IsStartByte);
        AddStray(data + pos, start, pieces);
        pos = static_cast<size_t>(start - data);
        if (pos == size)
            break;

        const size_t length = LengthFrom(data[pos]);
        // For example, FF 01 00 at the end of Pending is 3 of 7 bytes, so it waits for more input
        // unless this is a flush.
        if (size - pos < length) {
            if (!final)
                break; // wait for the rest
            AddStray(data + pos, data + size, pieces);
            pos = size;
            break;
        }
        if (IsValidAt(pos)) {
            Emit(TSniffPiece::TKind::Frame, pos, length, pieces);
            pos += length;
            continue;
        }
        size_t inner = 0;
        const TInner found = FindInnerFrame(pos, length, final, inner);
        if (found == TInner::NeedMore)
            break;
        // The bytes from the candidate up to the inner frame become stray, and the next pass emits
        // the inner frame itself.
        if (found == TInner::Found) {
            AddStray(data + pos, data + inner, pieces);
            pos = inner;
            continue;
        }
        // A bad frame takes its whole length, including any start bytes inside it that began no
        // valid frame.
        Emit(TSniffPiece::TKind::BadFrame, pos, length, pieces);
        pos += length;
    }
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(pos));
}

// For example, 150 stray bytes with none held go out as two 64-byte pieces, and 22 bytes stay
// held.
void TStreamCutter::AddStray(const uint8_t* begin, const uint8_t* end, std::vector<TSniffPiece>& pieces)
{
    while (begin != end) {
        const size_t room = kMaxStrayRun - Stray.size();
        const size_t take = std::min(room, static_cast<size_t>(end - begin));
        Stray.insert(Stray.end(), begin, begin + take);
        begin += take;
        if (Stray.size() == kMaxStrayRun)
            EmitStray(pieces);
    }
}

void TStreamCutter::EmitStray(std::vector<TSniffPiece>& pieces)
{
    if (Stray.empty())
        return;
    // Stray is cleared after the move, so it is left empty for the next run.
    pieces.push_back({TSniffPiece::TKind::Stray, std::move(Stray)});
    Stray.clear();
}

// Stray bytes before the frame are handed out first, so the pieces keep the order of the stream.
void TStreamCutter::Emit(TSniffPiece::TKind kind, size_t pos, size_t length, std::vector<TSniffPiece>& pieces)
{
    EmitStray(pieces);
    pieces.push_back({kind, std::vector<uint8_t>(Pending.begin() + static_cast<std::ptrdiff_t>(pos),
                                                 Pending.begin() + static_cast<std::ptrdiff_t>(pos + length))});
}
