// The receive cutter: frames by their start byte, unrecognised chunks by
// what is waiting, the late tail on both transports, and the same pieces
// however the bytes were split between reads.

#include "protocol/receive_cutter.h"

#include <random>

#include <gtest/gtest.h>

#include "protocol/pass_by_pass_reader.h"
#include "support/bytes.h"

namespace {

using TLine = TReceiveCutter::TLine;

// A piece as text: "F FF 01 ..." for a frame, "U 00 11" for a chunk.
std::string Describe(const TReceivedPiece& piece)
{
    return (piece.Kind == TReceivedPiece::TKind::Frame ? "F " : "U ") + Hex(piece.Bytes);
}

void Collect(std::vector<TReceivedPiece>& pieces, std::vector<std::string>& out)
{
    for (const TReceivedPiece& piece : pieces)
        out.push_back(Describe(piece));
    pieces.clear();
}

// Everything after the last part waits no longer: a frame still lacking its
// tail then meets the end of its wait, as often as it takes.
void Finish(TReceiveCutter& cutter, std::vector<std::string>& out)
{
    std::vector<TReceivedPiece> pieces;
    cutter.Cut(true, pieces);
    while (cutter.TailBytesMissing() > 0) {
        cutter.TailWaitExpired(pieces);
        cutter.Cut(true, pieces);
    }
    Collect(pieces, out);
}

// The stream read in parts ending at `ends`, with more to come after each
// part but the last, then the line falling silent.
std::vector<std::string> CutInParts(TLine line, const std::vector<uint8_t>& stream, const std::vector<size_t>& ends)
{
    TReceiveCutter cutter(line);
    std::vector<std::string> out;
    std::vector<TReceivedPiece> pieces;
    size_t begin = 0;
    for (const size_t end : ends) {
        cutter.Feed(std::span(stream).subspan(begin, end - begin));
        cutter.Cut(false, pieces);
        Collect(pieces, out);
        begin = end;
    }
    Finish(cutter, out);
    EXPECT_EQ(cutter.HeldBytes(), 0u);
    return out;
}

std::vector<std::string> CutWhole(TLine line, const std::vector<uint8_t>& stream)
{
    return CutInParts(line, stream, {stream.size()});
}

std::vector<uint8_t> Repeated(size_t count, uint8_t byte)
{
    return std::vector<uint8_t>(count, byte);
}

std::string RepeatedHex(size_t count, const char* byte)
{
    std::string hex;
    for (size_t i = 0; i < count; ++i)
        hex += (i == 0 ? "" : " ") + std::string(byte);
    return hex;
}

struct TCase {
    const char* Name;
    std::vector<uint8_t> Stream;
    std::vector<std::string> Serial;
    std::vector<std::string> TCP; // empty: as on the serial line
};

TEST(ReceiveCutter, WhatIsWaitingIsCutByTheRules)
{
    const TCase cases[] = {
        {"nothing", {}, {}, {}},
        {"two frames of both protocols",
         Bytes("FF 01 00 02 20 00 23 A0 00 00 00 00 00 AF 0F"),
         {"F FF 01 00 02 20 00 23", "F A0 00 00 00 00 00 AF 0F"},
         {}},
        {"a frame with a bad checksum is still a frame",
         Bytes("FF 01 00 02 20 00 24 33"),
         {"F FF 01 00 02 20 00 24", "U 33"},
         {}},
        {"a start byte inside a frame's bytes is part of the frame",
         Bytes("FF FF 01 00 00 00 00 01"),
         {"F FF FF 01 00 00 00 00", "U 01"},
         {}},
        {"the nine bytes: the chunk leaves the last waiting byte",
         Bytes("00 11 FF 01 00 00 00 00 01"),
         {"U 00 11 FF 01 00 00 00 00", "U 01"},
         {}},
        {"one other byte", Bytes("11"), {"U 11"}, {}},
        {"two other bytes go one by one", Bytes("11 22"), {"U 11", "U 22"}, {}},
        {"three other bytes", Bytes("11 22 33"), {"U 11 22", "U 33"}, {}},
        {"a late Pelco-D tail", Bytes("FF 01 00"), {"U FF 01", "U 00"}, {"U FF 01 00"}},
        {"a start byte alone", Bytes("FF"), {"U FF"}, {"U FF"}},
        {"a start byte and one more", Bytes("FF 01"), {"U FF", "U 01"}, {"U FF 01"}},
        {"a Pelco-P frame one byte short",
         Bytes("A0 00 00 00 00 00 AF"),
         {"U A0 00 00 00 00 00", "U AF"},
         {"U A0 00 00 00 00 00 AF"}},
        {"a late frame followed by another start byte",
         Bytes("FF 01 FF"),
         {"U FF 01", "U FF"},
         {"U FF 01 FF"}},
        {"a frame after a short chunk", Bytes("11 22 FF 01 00 00 00 00 01"), {"U 11 22 FF 01 00 00 00 00", "U 01"}, {}},
        {"1500 other bytes: 1024, then all but one, then one",
         Repeated(1500, 0x11),
         {"U " + RepeatedHex(1024, "11"), "U " + RepeatedHex(475, "11"), "U 11"},
         {}},
        {"1025 other bytes: a full chunk and one",
         Repeated(1025, 0x11),
         {"U " + RepeatedHex(1024, "11"), "U 11"},
         {}},
        {"1024 other bytes: all but one, then one",
         Repeated(1024, 0x11),
         {"U " + RepeatedHex(1023, "11"), "U 11"},
         {}},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(CutWhole(TLine::Serial, test.Stream), test.Serial) << test.Name;
        EXPECT_EQ(CutWhole(TLine::TCP, test.Stream), test.TCP.empty() ? test.Serial : test.TCP) << test.Name;
    }
}

TEST(ReceiveCutter, AChunkShorterThanTheLimitWaitsUntilTheLineIsDrained)
{
    TReceiveCutter cutter(TLine::Serial);
    std::vector<TReceivedPiece> pieces;
    // 1023 bytes behind the first: more waiting would make the chunk longer.
    const auto under = Repeated(1024, 0x11);
    cutter.Feed(under);
    cutter.Cut(false, pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(cutter.HeldBytes(), 1024u);
    // One more byte puts 1024 behind the first: the chunk is full whatever follows.
    cutter.Feed(Bytes("11"));
    cutter.Cut(false, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].Bytes.size(), 1024u);
    EXPECT_EQ(cutter.HeldBytes(), 1u);
}

TEST(ReceiveCutter, TheChunkTakesWhatWasWaitingWhenTheLineWasDrained)
{
    // The same bytes read in two parts with the line quiet between them:
    // the first chunk is what waited then, not what came later.
    TReceiveCutter cutter(TLine::Serial);
    std::vector<TReceivedPiece> pieces;
    std::vector<std::string> out;
    cutter.Feed(Bytes("00 11 22"));
    cutter.Cut(true, pieces);
    Collect(pieces, out);
    cutter.Feed(Bytes("33 44 55"));
    cutter.Cut(true, pieces);
    Collect(pieces, out);
    EXPECT_EQ(out, (std::vector<std::string>{"U 00 11", "U 22", "U 33 44", "U 55"}));
}

TEST(ReceiveCutter, TheMissingTailIsCounted)
{
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"11", 0},
        {"FF", 6},
        {"FF 01 00 02 20 00", 1},
        {"A0", 7},
        {"A0 00 00 00 00 00 AF", 1},
        // Complete but not cut yet: nothing is missing.
        {"FF 01 00 02 20 00 23", 0},
        {"11 FF", 0},
    };
    for (const auto& [hex, missing] : cases) {
        TReceiveCutter cutter(TLine::Serial);
        cutter.Feed(Bytes(hex));
        EXPECT_EQ(cutter.TailBytesMissing(), missing) << hex;
    }
}

TEST(ReceiveCutter, TheEndOfTheWaitDoesNothingWithoutAFrameWaitingForItsTail)
{
    for (const char* hex : {"", "11 22", "FF 01 00 02 20 00 23"}) {
        TReceiveCutter cutter(TLine::Serial);
        std::vector<TReceivedPiece> pieces;
        cutter.Feed(Bytes(hex));
        const size_t held = cutter.HeldBytes();
        cutter.TailWaitExpired(pieces);
        EXPECT_TRUE(pieces.empty()) << hex;
        EXPECT_EQ(cutter.HeldBytes(), held) << hex;
    }
}

TEST(ReceiveCutter, ATailThatComesInTimeMakesTheFrame)
{
    TReceiveCutter cutter(TLine::Serial);
    std::vector<TReceivedPiece> pieces;
    cutter.Feed(Bytes("FF 01 00"));
    cutter.Cut(true, pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(cutter.TailBytesMissing(), 4u);
    cutter.Feed(Bytes("02 20 00 23"));
    cutter.Cut(true, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(Describe(pieces[0]), "F FF 01 00 02 20 00 23");
    EXPECT_EQ(cutter.HeldBytes(), 0u);
}

TEST(ReceiveCutter, ClearForgetsWhatWasHeld)
{
    TReceiveCutter cutter(TLine::TCP);
    std::vector<TReceivedPiece> pieces;
    cutter.Feed(Bytes("FF 01 00"));
    cutter.Clear();
    EXPECT_EQ(cutter.HeldBytes(), 0u);
    EXPECT_EQ(cutter.TailBytesMissing(), 0u);
    cutter.Feed(Bytes("A0 00 00 00 00 00 AF 0F"));
    cutter.Cut(false, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(Describe(pieces[0]), "F A0 00 00 00 00 00 AF 0F");
}

// Frames of both protocols (faults among them), a run of other bytes past
// the chunk limit, and a start byte whose tail never comes.
std::vector<uint8_t> MixedStream()
{
    std::vector<uint8_t> stream = Bytes("FF 01 00 02 20 00 23 A0 00 00 07 00 05 AF 0D FF 01 00 02 20 00 24 "
                                        "A0 00 00 02 20 00 00 2D FF 02 00 00 00 00 02 A0 01 00 00 00 00 AF 0E");
    const auto run = Repeated(1100, 0x5A);
    stream.insert(stream.end(), run.begin(), run.end());
    const auto tail = Bytes("12 34 FF");
    stream.insert(stream.end(), tail.begin(), tail.end());
    return stream;
}

TEST(ReceiveCutter, TheSameStreamSplitAtEveryByteGivesTheSamePieces)
{
    const std::vector<uint8_t> stream = MixedStream();
    for (const TLine line : {TLine::Serial, TLine::TCP}) {
        const std::vector<std::string> whole = CutWhole(line, stream);
        // Six frames, a full chunk, the rest of the run but the late start
        // byte, and that byte.
        ASSERT_EQ(whole.size(), 9u);
        EXPECT_EQ(whole[6], "U " + RepeatedHex(1024, "5A"));
        EXPECT_EQ(whole[8], "U FF");
        for (size_t split = 0; split <= stream.size(); ++split)
            ASSERT_EQ(CutInParts(line, stream, {split, stream.size()}), whole) << "split at " << split;

        std::vector<size_t> everyByte(stream.size());
        for (size_t i = 0; i < stream.size(); ++i)
            everyByte[i] = i + 1;
        EXPECT_EQ(CutInParts(line, stream, everyByte), whole);
    }
}

TEST(ReceiveCutter, ThousandsOfFramesReadAsTheTtyHandsThemOut)
{
    // 6,000 frames of both protocols, each different, read 4095 bytes at a
    // time as the tty layer gives them, with the line drained after each read.
    std::vector<uint8_t> stream;
    std::vector<std::string> frames;
    for (int i = 0; i < 6000; ++i) {
        const auto hi = static_cast<uint8_t>(i >> 8);
        const auto lo = static_cast<uint8_t>(i & 0xFF);
        std::vector<uint8_t> frame;
        if (i % 3 == 2)
            frame = {0xA0, 0x00, 0x00, 0x02, hi, lo, 0xAF, static_cast<uint8_t>(i)};
        else
            frame = {0xFF, 0x01, 0x00, 0x02, hi, lo, static_cast<uint8_t>(i)};
        frames.push_back("F " + Hex(frame));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }

    TReceiveCutter cutter(TLine::Serial);
    std::vector<TReceivedPiece> pieces;
    std::vector<std::string> out;
    for (size_t begin = 0; begin < stream.size(); begin += 4095) {
        cutter.Feed(std::span(stream).subspan(begin, std::min<size_t>(4095, stream.size() - begin)));
        cutter.Cut(true, pieces);
        Collect(pieces, out);
        // Only a frame cut off by the end of a read is held back.
        EXPECT_LT(cutter.HeldBytes(), 8u);
    }
    EXPECT_EQ(out, frames);
    EXPECT_EQ(cutter.HeldBytes(), 0u);
}

std::vector<std::string> ReadPassByPass(TLine line, const std::vector<uint8_t>& stream)
{
    std::vector<std::string> out;
    for (const TReadPass& pass : ::ReadPassByPass(line, stream))
        out.push_back((pass.Frame ? "F " : "U ") + Hex(pass.Bytes));
    return out;
}

TEST(ReceiveCutter, GivesWhatAReaderOfOneByteAtATimeWouldGive)
{
    std::mt19937 random(20110);
    // Start bytes are common, so frames, late tails and chunks all occur.
    const uint8_t alphabet[] = {0xFF, 0xA0, 0x00, 0x01, 0x02, 0x20, 0xAF, 0x11};
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<size_t> size(0, 2600);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> stream(size(random));
        for (uint8_t& byte : stream)
            byte = alphabet[pick(random)];
        std::uniform_int_distribution<size_t> split(0, stream.size());
        std::vector<size_t> ends{split(random), split(random)};
        std::sort(ends.begin(), ends.end());
        ends.push_back(stream.size());
        for (const TLine line : {TLine::Serial, TLine::TCP})
            ASSERT_EQ(CutInParts(line, stream, ends), ReadPassByPass(line, stream)) << "round " << round;
    }
}

} // namespace
