/*
 * Checks how raw bus bytes become monitor rows: FrameRow describes one whole Pelco-D or Pelco-P
 * frame, ChunkRow turns bytes that form no frame into a stray-bytes row, and AppendWriteRows cuts
 * one written buffer into frame rows and stray rows in order. Every row of a write carries that
 * write's time. Cells flattens a row into the six column texts the table shows, so each
 * expectation reads like a table line. A failed write keeps its rows but marks each command as not
 * written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/bus_row.h"
#include "support/bytes.h"

namespace {

// One row in the columns' texts, for readable expectations.
std::string Cells(const TBusRow& row)
{
    // Joins the six column texts with " | ". Empty columns, as for stray bytes, leave two spaces
    // between bars.
    return DirectionText(row.Direction) + " | " + ProtocolText(row) + " | " + DeviceIDText(row) + " | " +
           CommandText(row) + " | " + ChecksumText(row) + " | " + BytesText(row);
}

// Runs AppendWriteRows on the hex text at time 1000 and returns each row as cells. It also checks
// that every row carries that time, however the write was split.
std::vector<std::string> WriteCells(const std::string& hex, bool written = true)
{
    std::vector<TBusRow> rows;
    const std::vector<uint8_t> bytes = Bytes(hex);
    AppendWriteRows(1000, bytes, written, rows);
    std::vector<std::string> cells;
    for (const TBusRow& row : rows) {
        EXPECT_EQ(row.TimeMs, 1000);
        cells.push_back(Cells(row));
    }
    return cells;
}

TEST(BusRow, AFrameIsDescribedWithItsDeviceIDAndChecksumState)
{
    struct TCase {
        const char* Bytes;
        const char* Cells;
    };
    // In the bad Pelco-D case, the expected checksum is the byte sum after the start byte:
    // 01+00+02+20+00 = 23. The Pelco-P check is an exclusive-or of the first seven bytes: with 00
    // in place of AF, A0^07^05 gives A2. The reply's 123.45 deg is 12345 hundredths, 30 39 in hex.
    const TCase cases[] = {
        {"FF 01 00 07 00 05 0D", "<< | Pelco-D | 1 | go to preset 5 | ok | FF 01 00 07 00 05 0D"},
        // Pelco-P carries the ID less one.
        {"A0 00 00 07 00 05 AF 0D", "<< | Pelco-P | 1 | go to preset 5 | ok | A0 00 00 07 00 05 AF 0D"},
        {"FF 01 00 02 20 00 24",
         "<< | Pelco-D | 1 | right 32 | bad checksum (24, expected 23) | FF 01 00 02 20 00 24"},
        {"A0 00 00 07 00 05 00 0D",
         "<< | Pelco-P | 1 | go to preset 5 | no Pelco-P footer (byte 6 is 00, not AF), bad checksum (0D, expected A2) | "
         "A0 00 00 07 00 05 00 0D"},
        {"FF 03 00 59 30 39 C5", "<< | Pelco-D | 3 | pan position reply 123.45 deg | ok | FF 03 00 59 30 39 C5"},
    };
    for (const TCase& c : cases) {
        const std::vector<uint8_t> bytes = Bytes(c.Bytes);
        TFrameDescription description;
        const TBusRow row = FrameRow(5, TBusDirection::Received, bytes, description);
        EXPECT_EQ(Cells(row), c.Cells) << c.Bytes;
        EXPECT_TRUE(row.IsFrame);
        // The row's validity and kind must agree with the description FrameRow fills in, so the
        // row and the description never give different verdicts.
        EXPECT_EQ(row.Valid(), description.Valid()) << c.Bytes;
        EXPECT_EQ(row.Kind, description.Kind) << c.Bytes;
    }
}

TEST(BusRow, BytesThatMakeNoFrameAreARowOfTheirOwn)
{
    const std::vector<uint8_t> bytes = Bytes("00 11 FF");
    const TBusRow row = ChunkRow(7, TBusDirection::Received, bytes);
    EXPECT_EQ(Cells(row), "<< |  |  | stray bytes (3) |  | 00 11 FF");
    EXPECT_FALSE(row.IsFrame);
    EXPECT_FALSE(row.Valid());
}

TEST(BusRow, AWriteIsCutIntoItsFramesAndTheBytesBetween)
{
    struct TCase {
        const char* Bytes;
        std::vector<std::string> Cells;
    };
    // In the last case, the first FF takes the next six bytes. Its sum FF+01+00+07+00 is 107, kept
    // as 07, while 05 sits in the checksum place. The trailing 0D is left over as a stray byte.
    const TCase cases[] = {
        {"", {}},
        {"FF 01 00 07 00 05 0D", {">> | Pelco-D | 1 | go to preset 5 | ok | FF 01 00 07 00 05 0D"}},
        {"01 02 03", {">> |  |  | stray bytes (3) |  | 01 02 03"}},
        // A start byte without its whole frame behind it is no frame.
        {"FF 01 00 07", {">> |  |  | stray bytes (4) |  | FF 01 00 07"}},
        {"12 FF 01 00 07 00 05 0D 34 56",
         {">> |  |  | stray bytes (1) |  | 12", ">> | Pelco-D | 1 | go to preset 5 | ok | FF 01 00 07 00 05 0D",
          ">> |  |  | stray bytes (2) |  | 34 56"}},
        {"FF 01 00 00 00 00 01 A0 00 00 07 00 05 AF 0D",
         {">> | Pelco-D | 1 | stop | ok | FF 01 00 00 00 00 01",
          ">> | Pelco-P | 1 | go to preset 5 | ok | A0 00 00 07 00 05 AF 0D"}},
        // The first start byte with a frame's length behind it takes it, as
        // the receive path would.
        {"FF FF 01 00 07 00 05 0D",
         {">> | Pelco-D | 255 | focus near | bad checksum (05, expected 07) | FF FF 01 00 07 00 05",
          ">> |  |  | stray bytes (1) |  | 0D"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WriteCells(c.Bytes), c.Cells) << c.Bytes;
}

TEST(BusRow, AFailedWriteMarksEveryRowItMade)
{
    EXPECT_EQ(WriteCells("FF 01 00 07 00 05 0D 01", false),
              (std::vector<std::string>{
                  ">> | Pelco-D | 1 | go to preset 5 (not written) | ok | FF 01 00 07 00 05 0D",
                  ">> |  |  | stray bytes (1) (not written) |  | 01",
              }));
}

TEST(BusRow, AChunkOfTheReadBufferShowsAllItsBytes)
{
    // 1024 bytes give 1024 two-digit hex pairs and 1023 separating spaces, 3071 characters, so no
    // byte of the chunk is cut from its text.
    const std::vector<uint8_t> bytes(1024, 0x55);
    const TBusRow row = ChunkRow(0, TBusDirection::Received, bytes);
    EXPECT_EQ(row.Command, "stray bytes (1024)");
    EXPECT_EQ(BytesText(row).size(), 1024u * 3 - 1);
}

} // namespace
