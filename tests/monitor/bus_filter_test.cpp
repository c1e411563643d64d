/*
 * Tests which bus rows a TBusFilter shows and how ParseIDFilter reads a device ID. Frame makes a
 * row at time 0 from hex bytes with an empty description, ChunkRow makes a row of stray bytes, and
 * a failed write is a sent frame with WriteFailed set.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "monitor/bus_filter.h"
#include "support/bytes.h"

namespace {

TBusRow Frame(const char* hex, TBusDirection direction = TBusDirection::Received)
{
    const std::vector<uint8_t> bytes = Bytes(hex);
    TFrameDescription description;
    return FrameRow(0, direction, bytes, description);
}

// Device ID, direction and command text must all match, the text whatever its case. The Pelco-P
// frame counts as device 1 like the Pelco-D one, "stray" finds only the chunk row and "not
// written" only the failed write; ShowsAll holds only for the default filter.
TEST(BusFilter, ShowsTheRowsOfItsDeviceDirectionAndCommand)
{
    const TBusRow preset1 = Frame("FF 01 00 07 00 05 0D");
    const TBusRow preset1Sent = Frame("FF 01 00 07 00 05 0D", TBusDirection::Sent);
    const TBusRow right2 = Frame("FF 02 00 02 20 00 24");
    const TBusRow pelcoP1 = Frame("A0 00 00 07 00 05 AF 0D");
    const std::vector<uint8_t> strayBytes = Bytes("00 11");
    const TBusRow stray = ChunkRow(0, TBusDirection::Received, strayBytes);
    TBusRow failed = Frame("FF 02 00 00 00 00 02", TBusDirection::Sent);
    failed.WriteFailed = true;

    struct TCase {
        const char* Name;
        TBusFilter Filter;
        std::vector<bool> Shown; // preset1, preset1Sent, right2, pelcoP1, stray, failed
    };
    const TCase cases[] = {
        {"everything", {}, {true, true, true, true, true, true}},
        {"device 1, either protocol", {1, TDirectionFilter::Both, ""}, {true, true, false, true, false, false}},
        {"device 0", {0, TDirectionFilter::Both, ""}, {false, false, false, false, false, false}},
        {"sent", {std::nullopt, TDirectionFilter::Sent, ""}, {false, true, false, false, false, true}},
        {"received", {std::nullopt, TDirectionFilter::Received, ""}, {true, false, true, true, true, false}},
        {"a command, whatever its case", {std::nullopt, TDirectionFilter::Both, "Go To"},
         {true, true, false, true, false, false}},
        {"stray bytes", {std::nullopt, TDirectionFilter::Both, "stray"}, {false, false, false, false, true, false}},
        {"failed writes", {std::nullopt, TDirectionFilter::Both, "not written"},
         {false, false, false, false, false, true}},
        {"all three", {2, TDirectionFilter::Received, "right"}, {false, false, true, false, false, false}},
    };
    const std::vector<const TBusRow*> rows = {&preset1, &preset1Sent, &right2, &pelcoP1, &stray, &failed};
    for (const TCase& c : cases) {
        std::vector<bool> shown;
        for (const TBusRow* row : rows)
            shown.push_back(c.Filter.Matches(*row));
        EXPECT_EQ(shown, c.Shown) << c.Name;
        EXPECT_EQ(c.Filter.ShowsAll(), std::string(c.Name) == "everything") << c.Name;
    }
}

TEST(BusFilter, TheIDFilterTakesADeviceIDOrNothing)
{
    struct TCase {
        const char* Text;
        bool Accepted;
        std::optional<uint8_t> ID;
    };
    // Blank text means no ID filter, spaces around a number are trimmed, $ and 0x read hex, and
    // values past 255, negatives, letters and fractions are refused.
    const TCase cases[] = {
        {"", true, std::nullopt},  {"   ", true, std::nullopt}, {"0", true, 0},      {"1", true, 1},
        {"255", true, 255},        {"256", false, {}},          {"-1", false, {}},   {" 7 ", true, 7},
        {"$10", true, 16},         {"0x0A", true, 10},          {"abc", false, {}},  {"1.5", false, {}},
    };
    for (const TCase& c : cases) {
        // Starting at 99 shows that an accepted text overwrote the result.
        std::optional<uint8_t> id = 99;
        EXPECT_EQ(ParseIDFilter(c.Text, id), c.Accepted) << '"' << c.Text << '"';
        if (c.Accepted) {
            EXPECT_EQ(id, c.ID) << '"' << c.Text << '"';
        }
    }
}

} // namespace
