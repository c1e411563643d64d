/*
 * Checks TLineBuffer, which collects bytes and cuts them into CRLF-ended lines under a length
 * limit. Feed replays a stream in pieces, drains every whole line after each Append and records
 * how the remainder reads. One table of streams is then checked against every way of splitting
 * them: the buffer must give the same lines and the same final state whatever the split.
 */
#include "web/line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TCut = TLineBuffer::TCut;

// What a buffer gives for `stream` fed in the pieces that `cuts` mark: every
// whole line, then how the rest reads (NeedMore or TooLong).
struct Outcome {
    std::vector<std::string> Lines;
    TCut Last = TCut::NeedMore;

    // The defaulted equality compares both the lines and Last, so a stray extra line and a wrong
    // final state both fail.
    bool operator==(const Outcome&) const = default;
};

Outcome Feed(const std::string& stream, const std::vector<size_t>& cuts, size_t maxLineLength)
{
    TLineBuffer buffer(maxLineLength);
    Outcome outcome;
    size_t from = 0;
    // The stream's size is added as the last end so the remainder after the final cut is fed too.
    // With no cuts, the whole stream goes in one Append.
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t end : ends) {
        buffer.Append(std::string_view(stream).substr(from, end - from));
        from = end;
        std::string line;
        TCut cut;
        // Cut is called until it stops returning Line, so every complete line is drained before
        // more bytes arrive.
        while ((cut = buffer.Cut(line)) == TCut::Line)
            outcome.Lines.push_back(line);
        outcome.Last = cut;
        // Feeding stops at TooLong. The expected outcome for a too-long line keeps only the lines
        // cut before it.
        if (cut == TCut::TooLong)
            break;
    }
    return outcome;
}

// gtest finds this by argument type and uses it to print an Outcome when a comparison fails.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "{";
    for (const std::string& line : outcome.Lines)
        *out << testing::PrintToString(line) << ", ";
    *out << (outcome.Last == TCut::TooLong ? "TooLong" : outcome.Last == TCut::NeedMore ? "NeedMore" : "Line") << "}";
}

struct StreamCase {
    const char* Name;
    std::string Stream;
    size_t MaxLineLength;
    Outcome Expected;
};

const std::vector<StreamCase>& StreamCases()
{
    // The limit counts the line without its CRLF: with a limit of 4, abcd passes and abcde is too
    // long. A CR at the end waits, because the LF that would end the line may come in the next
    // piece. A lone LF ends nothing and stays inside the line.
    static const std::vector<StreamCase> cases = {
        {"OneLine", "GET / HTTP/1.1\r\n", 64, {{"GET / HTTP/1.1"}, TCut::NeedMore}},
        {"Request", "GET /?cmd=1 HTTP/1.1\r\nHost: x\r\n\r\n", 64, {{"GET /?cmd=1 HTTP/1.1", "Host: x", ""}}},
        {"BlankLines", "\r\n\r\n", 64, {{"", ""}}},
        {"UnfinishedLineStays", "a\r\nbc", 64, {{"a"}, TCut::NeedMore}},
        {"LoneLineFeedEndsNothing", "a\nb\n\r\n", 64, {{"a\nb\n"}}},
        {"CarriageReturnInsideIsKept", "a\rb\r\r\n", 64, {{"a\rb\r"}}},
        {"CarriageReturnAtTheEndWaits", "ab\r", 64, {{}, TCut::NeedMore}},
        {"LineOfTheLimit", "abcd\r\nx", 4, {{"abcd"}, TCut::NeedMore}},
        {"LineOneOverTheLimit", "abcde\r\n", 4, {{}, TCut::TooLong}},
        {"UnfinishedLineOfTheLimitWaits", "abcd", 4, {{}, TCut::NeedMore}},
        {"CarriageReturnJustPastTheLimitWaits", "abcd\r", 4, {{}, TCut::NeedMore}},
        {"UnfinishedLineOverTheLimitIsTooLong", "abcde", 4, {{}, TCut::TooLong}},
        {"LinesBeforeALongOneAreKept", "ab\r\ncd\r\nabcdefgh", 4, {{"ab", "cd"}, TCut::TooLong}},
        {"EveryLineMeetsTheLimit", "abcd\r\nabcd\r\nabcd\r\n\r\n", 4, {{"abcd", "abcd", "abcd", ""}}},
    };
    return cases;
}

TEST(LineBufferTest, CutsTheSameLinesWhateverTheSplit)
{
    for (const StreamCase& c : StreamCases()) {
        const std::string& stream = c.Stream;
        EXPECT_EQ(Feed(stream, {}, c.MaxLineLength), c.Expected) << c.Name << " whole";
        // Every one-point split is tried, then every two-point split, then one byte at a time.
        // Cuts run from 1 to size-1, so no piece is ever empty.
        for (size_t cut = 1; cut < stream.size(); ++cut)
            EXPECT_EQ(Feed(stream, {cut}, c.MaxLineLength), c.Expected) << c.Name << " split at " << cut;
        for (size_t first = 1; first < stream.size(); ++first)
            for (size_t second = first + 1; second < stream.size(); ++second)
                EXPECT_EQ(Feed(stream, {first, second}, c.MaxLineLength), c.Expected)
                    << c.Name << " split at " << first << " and " << second;
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < stream.size(); ++cut)
            everyByte.push_back(cut);
        EXPECT_EQ(Feed(stream, everyByte, c.MaxLineLength), c.Expected) << c.Name << " byte by byte";
    }
}

TEST(LineBufferTest, TheRequestLimitIsExactToTheByte)
{
    constexpr size_t kLimit = 8192;
    const std::string atLimit(kLimit, 'a');
    // The cuts put the CR and the LF in separate pieces, right after a line of exactly 8192 bytes.
    EXPECT_EQ(Feed(atLimit + "\r\n\r\n", {kLimit, kLimit + 1}, kLimit), (Outcome{{atLimit, ""}}));
    EXPECT_EQ(Feed(atLimit + "a\r\n", {kLimit + 1}, kLimit), (Outcome{{}, TCut::TooLong}));
    // The one-over line is known to be too long before its end arrives.
    EXPECT_EQ(Feed(atLimit + "ab", {}, kLimit), (Outcome{{}, TCut::TooLong}));
}

TEST(LineBufferTest, ManyLinesInOnePieceComeOutInOrder)
{
    std::string stream;
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        // The longest line is 14 bytes of name, number and colon plus 36 v's, 50 bytes in all, so
        // the limit of 64 is never reached.
        expected.push_back("X-Header-" + std::to_string(i) + ": " + std::string(static_cast<size_t>(i % 37), 'v'));
        stream += expected.back() + "\r\n";
    }
    EXPECT_EQ(Feed(stream, {}, 64), (Outcome{expected}));
    // Cuts at a third and at a half fall mid-line, so the bulk case also covers lines that span
    // pieces.
    EXPECT_EQ(Feed(stream, {stream.size() / 3, stream.size() / 2}, 64), (Outcome{expected}));
}

} // namespace
