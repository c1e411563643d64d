/*
 * Checks TStreamCutter, which splits a byte stream into Pelco-D and Pelco-P frames, bad frames and
 * runs of stray bytes. The main test feeds each sample stream whole, split in two at every byte,
 * and one byte at a time, and requires the same pieces every way. Whatever the cutter holds
 * between Feed calls must therefore end up decided exactly as one big chunk would be. The other
 * tests fix what comes out at once, what waits for more bytes or Flush, and how long noise is
 * split.
 */
#include "stream_cutter.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

namespace {

using K = TSniffPiece::TKind;

// "F:FF 01 ..." for a frame, "B:..." for a bad frame, "S:..." for stray bytes.
std::string Show(const std::vector<TSniffPiece>& pieces)
{
    std::string text;
    for (const TSniffPiece& piece : pieces) {
        if (!text.empty())
            text += " | ";
        // Kind letters: F for a frame, B for a bad frame, S for stray bytes.
        text += piece.Kind == K::Frame ? "F:" : (piece.Kind == K::BadFrame ? "B:" : "S:");
        text += Hex(piece.Bytes);
    }
    return text;
}

// Feeds `bytes` in chunks that end at each of `cuts`, then flushes.
std::string Cut(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
{
    // Cuts must rise. For a 7-byte stream and cuts {3}, Feed gets bytes 0 to 2, then 3 to 6, and
    // the last Feed may be empty. After Flush nothing may be held.
    TStreamCutter cutter;
    std::vector<TSniffPiece> pieces;
    size_t from = 0;
    for (const size_t to : cuts) {
        cutter.Feed(std::span(bytes).subspan(from, to - from), pieces);
        from = to;
    }
    cutter.Feed(std::span(bytes).subspan(from), pieces);
    cutter.Flush(pieces);
    EXPECT_EQ(cutter.HeldBytes(), 0u);
    return Show(pieces);
}

struct TCase {
    std::string Name;
    std::string Stream;
    std::string Pieces;
};

// A Pelco-D frame is 7 bytes from FF, a Pelco-P frame 8 bytes from A0 with AF at byte 6. A start
// byte inside a frame that checks out is only data. In "FF 01 FF 01 00 07 00", 01+FF+01+00+07
// wraps to 08, not 00, so the candidate is bad and the valid inner frame wins, leaving FF 01
// stray. When the inner candidate is bad as well, as with FF 01 00 00 00 00 02, the outer bad
// frame stands. An unfinished tail becomes stray on Flush.
const TCase kCases[] = {
    {"a Pelco-D frame", "FF 01 00 07 00 05 0D", "F:FF 01 00 07 00 05 0D"},
    {"a Pelco-P frame", "A0 00 00 07 00 05 AF 0D", "F:A0 00 00 07 00 05 AF 0D"},
    {"noise around a frame", "12 34 FF 01 00 07 00 05 0D 56", "S:12 34 | F:FF 01 00 07 00 05 0D | S:56"},
    {"start bytes inside a valid frame", "FF 01 00 04 FF 00 04 A0 00 00 04 A0 00 AF AB",
     "F:FF 01 00 04 FF 00 04 | F:A0 00 00 04 A0 00 AF AB"},
    {"a bad checksum, then a frame", "FF 01 00 02 20 00 24 FF 01 00 00 00 00 01",
     "B:FF 01 00 02 20 00 24 | F:FF 01 00 00 00 00 01"},
    {"a missing footer", "A0 00 00 07 00 05 00 0D", "B:A0 00 00 07 00 05 00 0D"},
    {"a frame starting inside a bad candidate", "FF 01 FF 01 00 07 00 05 0D", "S:FF 01 | F:FF 01 00 07 00 05 0D"},
    {"a Pelco-P frame inside a broken Pelco-D one", "FF 03 A0 00 00 07 00 05 AF 0D",
     "S:FF 03 | F:A0 00 00 07 00 05 AF 0D"},
    // The inner Pelco-P start can never be finished: the outer candidate is a bad frame.
    {"a bad candidate whose inner start is cut off", "FF 01 00 A0 00 00 00", "B:FF 01 00 A0 00 00 00"},
    {"a bad candidate with a bad one inside", "FF 01 FF 01 00 00 00 00 02 33",
     "B:FF 01 FF 01 00 00 00 | S:00 02 33"},
    {"a frame cut off at the end", "FF 01 00 07 00 05 0D FF 01 00 07", "F:FF 01 00 07 00 05 0D | S:FF 01 00 07"},
    {"nothing", "", ""},
};

// Whole, split in two at every byte, and byte by byte: the same pieces.
TEST(StreamCutterTest, PiecesDoNotDependOnHowTheStreamWasChunked)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        const auto bytes = Bytes(c.Stream);
        EXPECT_EQ(Cut(bytes, {}), c.Pieces);
        // Splits fall after each byte from the first to the last but one. The empty stream gets
        // none.
        for (size_t at = 1; at < bytes.size(); ++at)
            EXPECT_EQ(Cut(bytes, {at}), c.Pieces) << "split at " << at;
        std::vector<size_t> everyByte;
        for (size_t at = 1; at < bytes.size(); ++at)
            everyByte.push_back(at);
        EXPECT_EQ(Cut(bytes, everyByte), c.Pieces) << "byte by byte";
    }
}

TEST(StreamCutterTest, SeveralFramesInOneChunk)
{
    const auto bytes = Bytes("FF 01 00 07 00 05 0D A0 00 00 07 00 05 AF 0D 77 FF 01 00 02 20 00 24 "
                             "FF 02 00 51 00 00 53 A0 01 00 59 30 39 AF 5E");
    TStreamCutter cutter;
    std::vector<TSniffPiece> pieces;
    cutter.Feed(bytes, pieces);
    EXPECT_EQ(Show(pieces), "F:FF 01 00 07 00 05 0D | F:A0 00 00 07 00 05 AF 0D | S:77 | B:FF 01 00 02 20 00 24 | "
                            "F:FF 02 00 51 00 00 53 | F:A0 01 00 59 30 39 AF 5E");
    // The last frame is complete, so nothing waits, and the stray 77 came out once the bad frame
    // after it was settled.
    EXPECT_EQ(cutter.HeldBytes(), 0u) << "all of it decided without a flush";
}

TEST(StreamCutterTest, WhatCannotBeDecidedYetWaitsForMoreOrAFlush)
{
    TStreamCutter cutter;
    std::vector<TSniffPiece> pieces;
    // A bad candidate with a start byte inside: whether that one is a frame
    // shows only with the next bytes.
    cutter.Feed(Bytes("12 FF 01 00 A0 00 00 07"), pieces);
    EXPECT_EQ(Show(pieces), "") << "the stray byte waits to see how its run ends";
    // All 8 bytes are held, even the leading 12. Whether FF 01 00 join its stray run depends on
    // whether the inner A0 candidate becomes a frame.
    EXPECT_EQ(cutter.HeldBytes(), 8u);
    cutter.Feed(Bytes("00 05 AF 0D"), pieces);
    // The outer FF candidate failed and the inner A0 one is a valid Pelco-P frame. FF 01 00
    // therefore joined the stray run that began with 12.
    EXPECT_EQ(Show(pieces), "S:12 FF 01 00 | F:A0 00 00 07 00 05 AF 0D") << "the inner one was a frame";

    pieces.clear();
    cutter.Feed(Bytes("FF 01 00"), pieces);
    EXPECT_TRUE(pieces.empty());
    cutter.Flush(pieces);
    // Three bytes of an unfinished Pelco-D start are held until Flush turns them into stray bytes.
    EXPECT_EQ(Show(pieces), "S:FF 01 00") << "the line fell quiet: a frame that will never be finished";
}

TEST(StreamCutterTest, LongNoiseIsHandedOutInRunsOfTheLimit)
{
    const size_t limit = TStreamCutter::kMaxStrayRun;
    for (const size_t length : {limit - 1, limit, limit + 1, 3 * limit}) {
        SCOPED_TRACE(length);
        TStreamCutter cutter;
        std::vector<TSniffPiece> pieces;
        // 0x55 is neither start byte, so the whole input is one stray run. For limit + 1 bytes,
        // one full piece comes out at once and 1 byte stays held. For 3 × limit, three pieces come
        // out and nothing is held.
        cutter.Feed(std::vector<uint8_t>(length, 0x55), pieces);
        EXPECT_EQ(pieces.size(), length / limit) << "full runs come out at once";
        for (const TSniffPiece& piece : pieces)
            EXPECT_EQ(piece.Bytes.size(), limit);
        EXPECT_EQ(cutter.HeldBytes(), length % limit);
        cutter.Flush(pieces);
        size_t total = 0;
        for (const TSniffPiece& piece : pieces) {
            EXPECT_EQ(piece.Kind, K::Stray);
            EXPECT_LE(piece.Bytes.size(), limit);
            total += piece.Bytes.size();
        }
        EXPECT_EQ(total, length);
    }
}

} // namespace
