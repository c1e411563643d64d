/*
 * Checks TPositionRound, which collects one pan, one tilt and one zoom reply for the device and
 * protocol a round was started with. It also checks the helpers that turn positions into operator
 * text and operator input into positions. Start opens a round, and Take is fed frame descriptions
 * and says whether it used each one. A round ends with End or once all three replies are in.
 * MissingRepliesLine names the replies that did not come. Degrees are whole hundredths, and zoom
 * runs over 0 to 65535.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/position_round.h"
#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"

namespace {

// Builds an extended frame whose 16-bit value is split into high and low data bytes, so 12345
// becomes 30 then 39. It then describes exactly the frame's length for the protocol.
TFrameDescription Reply(uint8_t code, uint16_t value, uint8_t deviceId, bool pelcoD = true)
{
    TFrame frame{};
    BuildExtendedFrame(frame, pelcoD, code, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF),
                       deviceId);
    return DescribeFrame(std::span<const uint8_t>(frame.data(), FrameLength(pelcoD)));
}

TEST(PositionRound, TakesTheThreeRepliesOfItsDeviceInItsProtocol)
{
    TPositionRound round;
    EXPECT_FALSE(round.Pending());
    EXPECT_FALSE(round.Take(Reply(extPanPositionReply, 100, 1))) << "no round started";

    round.Start(1, TProtocol::PelcoD);
    EXPECT_TRUE(round.Pending());
    EXPECT_FALSE(round.Take(Reply(extPanPositionReply, 100, 2))) << "another device";
    EXPECT_FALSE(round.Take(Reply(extPanPositionReply, 100, 1, false))) << "the other protocol";
    // Take accepts only the three reply codes. A query or a set for the same device and axis is
    // refused.
    EXPECT_FALSE(round.Take(Reply(extQueryPanPosition, 0, 1))) << "a query, not a reply";
    EXPECT_FALSE(round.Take(Reply(extSetPanPosition, 100, 1))) << "a set position";
    TFrameDescription bad = Reply(extPanPositionReply, 100, 1);
    bad.ChecksumOk = false;
    EXPECT_FALSE(round.Take(bad)) << "a bad checksum";

    EXPECT_TRUE(round.Take(Reply(extPanPositionReply, 12345, 1)));
    // A second pan reply is refused, so the first value stands.
    EXPECT_FALSE(round.Take(Reply(extPanPositionReply, 1, 1))) << "answered already";
    EXPECT_TRUE(round.Take(Reply(extZoomPositionReply, 65535, 1)));
    EXPECT_TRUE(round.Pending());
    // The missing replies are named in pan, tilt, zoom order; here only tilt is still wanted.
    EXPECT_EQ(round.MissingRepliesLine(), "No tilt position reply from device 1.");
    EXPECT_TRUE(round.Take(Reply(extTiltPositionReply, 35000, 1)));
    EXPECT_TRUE(round.Complete());
    EXPECT_FALSE(round.Pending());
    EXPECT_EQ(round.Pan, 12345);
    EXPECT_EQ(round.Tilt, 35000);
    EXPECT_EQ(round.Zoom, 65535);
    EXPECT_EQ(round.MissingRepliesLine(), "");
}

TEST(PositionRound, APelcoPReplyNamesTheDeviceAsEditIDDoes)
{
    TPositionRound round;
    round.Start(1, TProtocol::PelcoP);
    // The test passes 1 both to Start and to the reply builder, so the match shows that a Pelco-P
    // round compares on the ID as typed.
    EXPECT_TRUE(round.Take(Reply(extTiltPositionReply, 9000, 1, false)));
    EXPECT_EQ(round.Tilt, 9000);
}

TEST(PositionRound, AnEndedRoundTakesNothingAndANewOneForgetsTheOld)
{
    TPositionRound round;
    round.Start(4, TProtocol::PelcoD);
    ASSERT_TRUE(round.Take(Reply(extPanPositionReply, 1, 4)));
    // End stops taking but keeps what came: pan stays, so only tilt and zoom are named as missing.
    // A new Start clears all three.
    round.End();
    EXPECT_FALSE(round.Pending());
    EXPECT_FALSE(round.Take(Reply(extTiltPositionReply, 1, 4)));
    EXPECT_EQ(round.MissingRepliesLine(), "No tilt and zoom position reply from device 4.");

    round.Start(4, TProtocol::PelcoD);
    EXPECT_FALSE(round.Pan.has_value());
    EXPECT_EQ(round.MissingRepliesLine(), "No position reply from device 4.");
}

TEST(PositionRound, MissingRepliesAreNamedInOneLine)
{
    struct TCase {
        bool Pan, Tilt, Zoom;
        const char* Line;
    };
    const TCase cases[] = {
        {false, false, false, "No position reply from device 9."},
        {true, false, false, "No tilt and zoom position reply from device 9."},
        {false, true, false, "No pan and zoom position reply from device 9."},
        {false, false, true, "No pan and tilt position reply from device 9."},
        {true, true, false, "No zoom position reply from device 9."},
        {false, true, true, "No pan position reply from device 9."},
        {true, true, true, ""},
    };
    for (const TCase& c : cases) {
        TPositionRound round;
        round.Start(9, TProtocol::PelcoD);
        // The && calls Take only for the replies a case wants. Comparing with the flag checks that
        // each such call was accepted.
        EXPECT_EQ(c.Pan && round.Take(Reply(extPanPositionReply, 0, 9)), c.Pan);
        EXPECT_EQ(c.Tilt && round.Take(Reply(extTiltPositionReply, 0, 9)), c.Tilt);
        EXPECT_EQ(c.Zoom && round.Take(Reply(extZoomPositionReply, 0, 9)), c.Zoom);
        EXPECT_EQ(round.MissingRepliesLine(), c.Line);
    }
}

TEST(PositionText, DegreesAndPercentAsTheOperatorReadsThem)
{
    // Hundredths print with two decimals, so 12345 is 123.45. 36000 still prints but is flagged as
    // out of range.
    EXPECT_EQ(DegreesText(0), "0.00\u00B0");
    EXPECT_EQ(DegreesText(12345), "123.45\u00B0");
    EXPECT_EQ(DegreesText(35999), "359.99\u00B0");
    EXPECT_EQ(DegreesText(36000), "360.00\u00B0 (out of range)");
    EXPECT_EQ(ZoomPercentText(0), "0.0 %");
    // Zoom percent is the position over 65535: 32768 is 50.0 % and 65535 is 100.0 %.
    EXPECT_EQ(ZoomPercentText(32768), "50.0 %");
    EXPECT_EQ(ZoomPercentText(65535), "100.0 %");
}

TEST(PositionText, DegreesAreTakenFrom0To359Point99)
{
    struct TCase {
        const char* Text;
        bool Accepted;
        uint16_t Hundredths;
    };
    // Accepted: a point or a comma as decimal mark, up to two places, surrounding spaces and a
    // bare leading point. Refused: a trailing point, any sign, exponents, inner spaces, a third
    // decimal, and 360 or more.
    const TCase cases[] = {
        {"0", true, 0},           {"123.45", true, 12345}, {"123,45", true, 12345}, {"359.99", true, 35999},
        {"360", false, 0},        {"359.991", false, 0},   {" 10.5 ", true, 1050},  {".5", true, 50},
        {"5.", false, 0},         {"-1", false, 0},        {"+1", false, 0},        {"", false, 0},
        {"1e2", false, 0},        {"12 34", false, 0},     {"99999999", false, 0},  {".", false, 0},
    };
    for (const TCase& c : cases) {
        // Preset to 7, so an accepted parse has to write its result. The result is checked only
        // when the text is accepted.
        uint16_t hundredths = 7;
        EXPECT_EQ(ParseDegrees(c.Text, hundredths), c.Accepted) << '"' << c.Text << '"';
        if (c.Accepted) {
            EXPECT_EQ(hundredths, c.Hundredths) << '"' << c.Text << '"';
        }
    }
}

TEST(PositionText, ZoomIsTakenFrom0To100Percent)
{
    struct TCase {
        const char* Text;
        bool Accepted;
        uint16_t Position;
    };
    // Percent maps onto 0 to 65535, rounded to nearest. 50 gives 32767.5, kept as 32768, and 0.01
    // gives 6.55, kept as 7. A sign is refused, even on zero.
    const TCase cases[] = {
        {"0", true, 0},       {"100", true, 65535},     {"50", true, 32768}, {"100.00", true, 65535},
        {"100.01", false, 0}, {"0.01", true, 7},        {"-0", false, 0},    {"abc", false, 0},
    };
    for (const TCase& c : cases) {
        uint16_t position = 7;
        EXPECT_EQ(ParseZoomPercent(c.Text, position), c.Accepted) << '"' << c.Text << '"';
        if (c.Accepted) {
            EXPECT_EQ(position, c.Position) << '"' << c.Text << '"';
        }
    }
}

} // namespace
