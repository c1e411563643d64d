/*
 * Checks how the sniffer prints each piece cut from the stream. It covers time stamps with
 * milliseconds and a UTC offset, aligned text lines, JSON objects with the whole frame
 * description, and the summary of counts. It also checks that TSniffOutput writes whole lines to a
 * FILE and counts only what reached it. Pieces are built from hex text, and Describe supplies the
 * description each formatter takes beside its piece.
 */
#include "sniff_output.h"

#include "support/bytes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

QJsonObject ParseObject(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
    // On a parse error the message and the line are shown. The object returned is then empty, so
    // the field checks after it fail too.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
    return document.object();
}

TSniffPiece Piece(TSniffPiece::TKind kind, const std::string& hex) { return {kind, Bytes(hex)}; }

TFrameDescription Describe(const TSniffPiece& piece)
{
    // Stray bytes get an empty description, so DescribeFrame is only ever asked about frame bytes.
    return piece.Kind == TSniffPiece::TKind::Stray ? TFrameDescription() : DescribeFrame(piece.Bytes);
}

// The last field is the UTC offset in minutes: 120 prints as "+02:00", and -330 as "-05:30" in the
// test below.
const TStamp kStamp{2024, 5, 1, 12, 34, 56, 7, 120};

TEST(SniffOutputTest, TimeStampsCarryMilliseconds)
{
    EXPECT_EQ(StampText(kStamp), "12:34:56.007");
    EXPECT_EQ(StampIso(kStamp), "2024-05-01T12:34:56.007+02:00");
    EXPECT_EQ(StampIso(TStamp{1999, 12, 31, 23, 59, 59, 999, -330}), "1999-12-31T23:59:59.999-05:30");

    // TZ is set to UTC only around LocalStamp and then put back as found, or removed if it was
    // unset. The conversion gets a known zone, and later tests keep the machine's own.
    const char* oldZone = std::getenv("TZ");
    const std::string saved = oldZone ? oldZone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const TStamp stamp = LocalStamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(1714566896789)));
    if (oldZone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // StampIso only formats the stored stamp, so checking it after TZ is restored still shows the
    // UTC conversion: offset +00:00 and .789 milliseconds.
    EXPECT_EQ(StampIso(stamp), "2024-05-01T12:34:56.789+00:00");
}

TEST(SniffOutputTest, TextLinesLineUpTheirDescriptions)
{
    struct TCase {
        TSniffPiece Piece;
        std::string Line;
    };
    // Descriptions start in one column. A 7-byte frame is 20 characters plus 5 spaces, an 8-byte
    // frame 23 plus 2, and "12 34" 5 plus 20, so each is 25 wide. In the bad-checksum frame,
    // 01+00+02+20+00 is 23 against the 24 sent, and its 0x20 is still shown as "right 32", marked
    // unchecked.
    const TCase cases[] = {
        {Piece(TSniffPiece::TKind::Frame, "FF 01 00 07 00 05 0D"),
         "12:34:56.007  FF 01 00 07 00 05 0D     Pelco-D id 1: go to preset 5"},
        {Piece(TSniffPiece::TKind::Frame, "A0 00 00 4B 30 39 AF 4D"),
         "12:34:56.007  A0 00 00 4B 30 39 AF 4D  Pelco-P id 1: set pan position 123.45 deg"},
        {Piece(TSniffPiece::TKind::BadFrame, "FF 01 00 02 20 00 24"),
         "12:34:56.007  FF 01 00 02 20 00 24     Pelco-D id 1: bad checksum (24, expected 23); unchecked: right 32"},
        {Piece(TSniffPiece::TKind::Stray, "12 34"), "12:34:56.007  12 34                    stray bytes (2)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatPieceText(c.Piece, Describe(c.Piece), kStamp), c.Line);
}

TEST(SniffOutputTest, JsonLinesCarryTheWholeDescription)
{
    const TSniffPiece frame = Piece(TSniffPiece::TKind::Frame, "A0 00 00 4B 30 39 AF 4D");
    QJsonObject object = ParseObject(FormatPieceJson(frame, Describe(frame), kStamp));
    EXPECT_EQ(object["type"].toString(), "frame");
    EXPECT_EQ(object["time"].toString(), "2024-05-01T12:34:56.007+02:00");
    EXPECT_EQ(object["bytes"].toString(), "A0 00 00 4B 30 39 AF 4D");
    EXPECT_TRUE(object["valid"].toBool());
    EXPECT_EQ(object["protocol"].toString(), "Pelco-P");
    EXPECT_EQ(object["id"].toInt(), 1);
    EXPECT_EQ(object["address"].toInt(), 0);
    EXPECT_EQ(object["command"].toString(), "set_pan_position");
    EXPECT_EQ(object["name"].toString(), "set pan position");
    // The raw parameter is 0x3039, which is 12345. The unit 0.01 deg turns it into the 123.45 deg
    // of the text field.
    EXPECT_EQ(object["parameters"].toObject()["pan_position"].toInt(), 12345);
    EXPECT_EQ(object["units"].toObject()["pan_position"].toString(), "0.01 deg");
    EXPECT_EQ(object["text"].toString(), "set pan position 123.45 deg");
    EXPECT_FALSE(object.contains("fault"));

    // The checksum holds but byte 6 is 00 instead of AF, so only footer_ok is false. Address 2
    // gives id 3, as address 0 gave id 1 above.
    const TSniffPiece bad = Piece(TSniffPiece::TKind::BadFrame, "A0 02 00 07 00 05 00 A0");
    object = ParseObject(FormatPieceJson(bad, Describe(bad), kStamp));
    EXPECT_EQ(object["type"].toString(), "frame");
    EXPECT_FALSE(object["valid"].toBool());
    EXPECT_TRUE(object["checksum_ok"].toBool());
    EXPECT_FALSE(object["footer_ok"].toBool());
    EXPECT_EQ(object["id"].toInt(), 3);
    EXPECT_EQ(object["fault"].toString(), "no Pelco-P footer (byte 6 is 00, not AF)");
    EXPECT_EQ(object["parameters"].toObject()["preset"].toInt(), 5);
    // Units are left out for this frame even though its parameters are present.
    EXPECT_FALSE(object.contains("units"));

    const TSniffPiece stray = Piece(TSniffPiece::TKind::Stray, "00 0A 22");
    object = ParseObject(FormatPieceJson(stray, Describe(stray), kStamp));
    EXPECT_EQ(object["type"].toString(), "stray");
    EXPECT_EQ(object["count"].toInt(), 3);
    EXPECT_EQ(object["bytes"].toString(), "00 0A 22");
}

TEST(SniffOutputTest, TheSummaryCountsFramesFaultsAndStrayBytes)
{
    TSniffStats stats;
    // Only valid frames count as frames: 2 Pelco-D and 1 Pelco-P. Both bad frames have a bad
    // checksum, and only the zeroed Pelco-P one also lacks its footer. Stray bytes add up by byte,
    // 3 + 1 = 4.
    const TSniffPiece pieces[] = {
        Piece(TSniffPiece::TKind::Frame, "FF 01 00 07 00 05 0D"),
        Piece(TSniffPiece::TKind::Frame, "A0 00 00 07 00 05 AF 0D"),
        Piece(TSniffPiece::TKind::Frame, "FF 01 00 00 00 00 01"),
        Piece(TSniffPiece::TKind::BadFrame, "FF 01 00 02 20 00 24"),
        Piece(TSniffPiece::TKind::BadFrame, "A0 FF 00 00 00 00 00 00"), // both faults
        Piece(TSniffPiece::TKind::Stray, "12 34 56"),
        Piece(TSniffPiece::TKind::Stray, "78"),
    };
    for (const TSniffPiece& piece : pieces)
        stats.Count(piece, Describe(piece));
    EXPECT_EQ(FormatSummary(stats),
              "frames 3 (Pelco-D 2, Pelco-P 1), bad checksums 2, missing footers 1, stray bytes 4");
    // Empty statistics still print every count, as zeros.
    EXPECT_EQ(FormatSummary(TSniffStats()),
              "frames 0 (Pelco-D 0, Pelco-P 0), bad checksums 0, missing footers 0, stray bytes 0");
}

TEST(SniffOutputTest, WritesWholeLinesAndReportsAFailedWrite)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // With false the output is the text form, as the read-back below shows.
    TSniffOutput output(file, false);
    EXPECT_TRUE(output.Write(Piece(TSniffPiece::TKind::Frame, "FF 01 00 07 00 05 0D"), kStamp));
    EXPECT_TRUE(output.Write(Piece(TSniffPiece::TKind::Stray, "12"), kStamp));
    EXPECT_EQ(output.Stats().Frames, 1u);
    EXPECT_EQ(output.Stats().StrayBytes, 1u);
    std::rewind(file);
    char text[256] = {};
    // The buffer is zeroed and at most 255 bytes are read, so the two expected lines fit with room
    // to spare.
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, length), "12:34:56.007  FF 01 00 07 00 05 0D     Pelco-D id 1: go to preset 5\n"
                                         "12:34:56.007  12                       stray bytes (1)\n");

    // Writes to /dev/full fail with ENOSPC. The test expects that failure to surface inside Write,
    // not later when the stream is closed.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    TSniffOutput failing(full, true);
    EXPECT_FALSE(failing.Write(Piece(TSniffPiece::TKind::Frame, "FF 01 00 07 00 05 0D"), kStamp));
    EXPECT_EQ(errno, ENOSPC);
    // A failed write leaves the statistics untouched.
    EXPECT_EQ(failing.Stats().Frames, 0u) << "a line not written is not counted";
    std::fclose(full);
}

} // namespace
