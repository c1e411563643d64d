/*
 * Tests for the simulated positioner, which turns analysed Pelco-D and Pelco-P frames into head
 * state: pan, tilt, zoom, focus and iris that move over time, plus presets, auxiliaries and
 * recorded patterns. A test builds frames with the helpers below and feeds them with a tick to
 * Apply (command frames) or ApplyExtended (described extended frames). It then moves time on with
 * Advance and reads the result from State. Apply at a tick first brings the running motion up to
 * that tick, so the expected positions are sums of speed times elapsed time.
 */
#include "positioner_state.h"

#include "protocol/extended_command.h"
#include "protocol/frame_builder.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

namespace {

// Builds a one-byte command with `value` as its speed or preset number for address 1, in Pelco-D
// or Pelco-P. It analyses the frame with that protocol's own length, so one case table covers both
// protocols.
TFrameAnalysis Command(uint8_t code, uint8_t value, bool pelcoD = true)
{
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, 1);
    return AnalyzeFrame(pelcoD ? TProtocol::PelcoD : TProtocol::PelcoP,
                        std::span<const uint8_t>(frame.data(), FrameLength(pelcoD)));
}

// Builds a Pelco-D frame with signed pan and tilt speeds at once. The joystick case below expects
// a positive tilt argument here to move the head down.
TFrameAnalysis PanTilt(int pan, int tilt)
{
    TFrame frame{};
    BuildPanTiltFrame(frame, true, 1, pan, tilt);
    return AnalyzeFrame(TProtocol::PelcoD, std::span<const uint8_t>(frame.data(), kPelcoDFrameLength));
}

// Splits the 16-bit value high byte first, e.g. 12345 (0x3039) becomes 0x30 then 0x39. It returns
// a description rather than an analysis, because ApplyExtended takes a description.
TFrameDescription Extended(uint8_t code, uint16_t value, bool pelcoD = true)
{
    TFrame frame{};
    BuildExtendedFrame(frame, pelcoD, code, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 1);
    return DescribeFrame(std::span<const uint8_t>(frame.data(), FrameLength(pelcoD)));
}

TEST(PositionerStateTest, PanAndTiltMoveOneDegreePerSecondPerSpeedStep)
{
    struct TCase {
        const char* Name;
        TFrameAnalysis Frame;
        uint32_t DurationMs;
        double Pan;
        double Tilt;
    };
    // Each case starts at pan 0 and tilt 0 and moves speed degrees per second. Left 10 for 2 s is
    // -20, wrapped to 340, and right 63 for 6 s is 378, wrapped to 18. Down 63 for 2 s would be
    // -126 but stops at -90, and speeds above 63, such as 0x40 and 0xFF, move at 63.
    const TCase cases[] = {
        {"right 32 for 1 s", Command(cmdRight, 32), 1000, 32.0, 0.0},
        {"left 10 for 2 s wraps below 0", Command(cmdLeft, 10), 2000, 340.0, 0.0},
        {"right 63 for 6 s wraps past 360", Command(cmdRight, 63), 6000, 18.0, 0.0},
        {"up 45 for 1 s", Command(cmdUp, 45), 1000, 0.0, 45.0},
        {"down 20 for 0.5 s", Command(cmdDown, 20), 500, 0.0, -10.0},
        {"down 63 for 2 s stops at -90", Command(cmdDown, 63), 2000, 0.0, -90.0},
        {"up 63 for 2 s stops at +90", Command(cmdUp, 63), 2000, 0.0, 90.0},
        {"turbo 0x40 counts as 63", Command(cmdRight, 0x40), 1000, 63.0, 0.0},
        {"0xFF counts as 63", Command(cmdRight, 0xFF), 1000, 63.0, 0.0},
        {"speed 0 does not move", Command(cmdRight, 0), 1000, 0.0, 0.0},
        {"right and up 20 for 0.5 s", Command(cmdRightUp, 20), 500, 10.0, 10.0},
        {"left and down 8 for 1 s", Command(cmdLeftDown, 8), 1000, 352.0, -8.0},
        {"joystick pan -20 tilt +10", PanTilt(-20, 10), 1000, 340.0, -10.0},
        {"Pelco-P right 32", Command(cmdRight, 32, false), 1000, 32.0, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The positioner's clock starts at tick 1000, the tick the frame is applied at, so the
        // case duration is the whole time moved.
        TPositioner positioner(1000);
        // A movement command is no preset operation, so Apply reports None.
        EXPECT_EQ(positioner.Apply(c.Frame, 1000), TPresetOutcome::None);
        positioner.Advance(1000 + c.DurationMs);
        const TPositionerState state = positioner.State();
        EXPECT_NEAR(state.Pan, c.Pan, 1e-6);
        EXPECT_NEAR(state.Tilt, c.Tilt, 1e-6);
        // Pan ends in [0, 360) whichever way it wrapped.
        EXPECT_GE(state.Pan, 0.0);
        EXPECT_LT(state.Pan, 360.0);
    }
}

TEST(PositionerStateTest, LensMovesWhileItsCommandLastsWithinItsTravel)
{
    struct TCase {
        const char* Name;
        TFrameAnalysis Frame;
        uint32_t DurationMs;
        double Zoom;
        double Focus;
        double Iris;
    };
    // Code 11 carries the focus-far bit and code 12 the focus-near bit.
    const TCase cases[] = {
        {"zoom in 2 s", Command(cmdZoomTele, 0), 2000, 40.0, 50.0, 50.0},
        {"zoom in 10 s stops at 100", Command(cmdZoomTele, 0), 10000, 100.0, 50.0, 50.0},
        {"zoom out from 0 stays at 0", Command(cmdZoomWide, 0), 1000, 0.0, 50.0, 50.0},
        {"focus far bit 1 s", Command(cmdFocusFarBit, 0), 1000, 0.0, 70.0, 50.0},
        {"focus near bit 1 s", Command(cmdFocusNearBit, 0), 1000, 0.0, 30.0, 50.0},
        {"Pelco-P focus near bit", Command(cmdFocusNearBit, 0, false), 1000, 0.0, 30.0, 50.0},
        {"iris open 1 s", Command(cmdIrisOpen, 0), 1000, 0.0, 50.0, 70.0},
        {"iris close 5 s stops at 0", Command(cmdIrisClose, 0), 5000, 0.0, 50.0, 0.0},
    };
    // The lens starts at zoom 0, focus 50 and iris 50, and each control moves 20 per second within
    // 0 to 100. Zoom in for 2 s gives 40, while 10 s would give 200 but stops at 100, and iris
    // close for 5 s stops at 0.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPositioner positioner(0);
        positioner.Apply(c.Frame, 0);
        positioner.Advance(c.DurationMs);
        const TPositionerState state = positioner.State();
        EXPECT_NEAR(state.Zoom, c.Zoom, 1e-6);
        EXPECT_NEAR(state.Focus, c.Focus, 1e-6);
        EXPECT_NEAR(state.Iris, c.Iris, 1e-6);
    }
}

TEST(PositionerStateTest, StopStopsEverything)
{
    TPositioner positioner(0);
    const auto frame = Bytes("FF 01 03 2A 10 08 46"); // focus near, iris open, right 16, up 8, zoom in
    const TFrameAnalysis moving = AnalyzeFrame(TProtocol::PelcoD, frame);
    ASSERT_TRUE(moving.Valid);
    // The combined frame runs all five motions at once for 1000 ms: pan 16, tilt 8, zoom 0 + 20,
    // focus 50 - 20 = 30 and iris 50 + 20 = 70, the values asserted below.
    positioner.Apply(moving, 0);
    EXPECT_TRUE(positioner.State().Moving());

    // The stop at 1000 first brings the motion up to that tick and then halts every axis and lens
    // control, so advancing to 5000 changes nothing.
    positioner.Apply(Command(cmdStop, 0), 1000);
    const TPositionerState stopped = positioner.State();
    EXPECT_FALSE(stopped.Moving());
    positioner.Advance(5000);
    const TPositionerState later = positioner.State();
    EXPECT_DOUBLE_EQ(later.Pan, stopped.Pan);
    EXPECT_DOUBLE_EQ(later.Tilt, stopped.Tilt);
    EXPECT_DOUBLE_EQ(later.Zoom, stopped.Zoom);
    EXPECT_DOUBLE_EQ(later.Focus, stopped.Focus);
    EXPECT_DOUBLE_EQ(later.Iris, stopped.Iris);
    EXPECT_NEAR(stopped.Pan, 16.0, 1e-6);
    EXPECT_NEAR(stopped.Tilt, 8.0, 1e-6);
    EXPECT_NEAR(stopped.Zoom, 20.0, 1e-6);
    EXPECT_NEAR(stopped.Focus, 30.0, 1e-6);
    EXPECT_NEAR(stopped.Iris, 70.0, 1e-6);
}

TEST(PositionerStateTest, EachMovementFrameReplacesTheWholeMotion)
{
    TPositioner positioner(0);
    positioner.Apply(Command(cmdRight, 10), 0);
    // Right 10 ran 1 s to pan 10. The zoom frame then clears the pan speed, and zoom runs from
    // 1000 to 2000 to reach 20.
    positioner.Apply(Command(cmdZoomTele, 0), 1000); // pan stops, zoom starts
    positioner.Advance(2000);
    const TPositionerState state = positioner.State();
    EXPECT_NEAR(state.Pan, 10.0, 1e-6);
    EXPECT_NEAR(state.Zoom, 20.0, 1e-6);
    EXPECT_EQ(state.PanSpeed, 0);
    EXPECT_EQ(state.ZoomMotion, 1);
}

TEST(PositionerStateTest, PresetsAreStoredClearedAndRecalled)
{
    TPositioner positioner(0);
    // Right 30 from tick 0 puts pan at 30 by 1000 and at 60 by 2000, so preset 5 holds 30 and
    // preset 9 holds 60.
    positioner.Apply(Command(cmdRight, 30), 0);
    EXPECT_EQ(positioner.Apply(Command(cmdPresetSet, 5), 1000), TPresetOutcome::Stored);
    EXPECT_EQ(positioner.State().Presets, std::vector<uint8_t>{5});
    EXPECT_TRUE(positioner.State().Moving()) << "storing a preset leaves the motion alone";
    EXPECT_EQ(positioner.Apply(Command(cmdPresetSet, 9), 2000), TPresetOutcome::Stored);
    // Presets are keyed by number alone, so storing 9 again, even in Pelco-P, reports Replaced.
    EXPECT_EQ(positioner.Apply(Command(cmdPresetSet, 9, false), 2000), TPresetOutcome::Replaced);

    // Up 20 replaces the pan motion, so from 2000 to 3000 pan stays at 60 and tilt reaches 20.
    positioner.Apply(Command(cmdUp, 20), 2000);
    positioner.Advance(3000);
    EXPECT_NEAR(positioner.State().Tilt, 20.0, 1e-6);

    // Recalling 5 restores pan 30 and tilt 0 and stops the motion.
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, 5), 3000), TPresetOutcome::Recalled);
    TPositionerState state = positioner.State();
    EXPECT_NEAR(state.Pan, 30.0, 1e-6);
    EXPECT_NEAR(state.Tilt, 0.0, 1e-6);
    EXPECT_FALSE(state.Moving()) << "going to a preset ends the manual motion";

    EXPECT_EQ(positioner.Apply(Command(cmdPresetClear, 5), 3000), TPresetOutcome::Cleared);
    EXPECT_EQ(positioner.State().Presets, std::vector<uint8_t>{9});
    EXPECT_EQ(positioner.Apply(Command(cmdPresetClear, 5), 3000), TPresetOutcome::NotStored);

    // Left 10 starts from pan 30 at 3000. The failed recall at 4000 still brings the motion up to
    // that tick, so pan is 30 - 10 = 20 and the left motion keeps going.
    positioner.Apply(Command(cmdLeft, 10), 3000);
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, 5), 4000), TPresetOutcome::NotStored);
    state = positioner.State();
    EXPECT_NEAR(state.Pan, 20.0, 1e-6) << "an unknown preset moves nothing";
    EXPECT_EQ(state.PanSpeed, -10) << "and leaves the motion alone";

    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, 9), 4000), TPresetOutcome::Recalled);
    // Preset 9 was stored at pan 60.
    EXPECT_NEAR(positioner.State().Pan, 60.0, 1e-6);
}

TEST(PositionerStateTest, FramesWithoutACommandChangeNothing)
{
    const std::string frames[] = {
        "FF 01 08 00 00 00 09", // only an ignored bit
        "FF 01 01 03 00 05 0A", // an extended word that is no preset command
        "FF 01 00 02 20 00 24", // bad checksum
    };
    for (const std::string& hex : frames) {
        SCOPED_TRACE(hex);
        TPositioner positioner(0);
        // Right 10 is set going before each odd frame, and pan 20 after 2 s shows the frame
        // neither stopped nor changed the motion.
        positioner.Apply(Command(cmdRight, 10), 0);
        const auto bytes = Bytes(hex);
        positioner.Apply(AnalyzeFrame(TProtocol::PelcoD, bytes), 1000);
        positioner.Advance(2000);
        EXPECT_NEAR(positioner.State().Pan, 20.0, 1e-6);
    }
}

TEST(PositionerStateTest, TheTickCountWrapsWithoutAJump)
{
    TPositioner positioner(0xFFFFFE0C); // 500 ms before the wrap
    positioner.Apply(Command(cmdRight, 10), 0xFFFFFE0C);
    positioner.Advance(500); // 1000 ms later
    EXPECT_NEAR(positioner.State().Pan, 10.0, 1e-6);
    positioner.Advance(400); // a stale tick: no motion backwards, no seven weeks forwards
    EXPECT_NEAR(positioner.State().Pan, 10.0, 1e-6);
}

TEST(PositionerStateTest, PositionsOnTheLine)
{
    struct TCase {
        double Pan;
        double Tilt;
        double Zoom;
        uint16_t PanLine;
        uint16_t TiltLine;
        uint16_t ZoomLine;
    };
    // Pan lines are hundredths of a degree: 123.45 gives 12345, and 359.999 rounds to 36000, a
    // whole turn, which gives 0. Tilt lines store down as positive hundredths (-45 gives 4500, -90
    // gives 9000) and up as 36000 minus them (10 gives 35000, 90 gives 27000). Zoom lines scale 0
    // to 100 onto 0 to 65535 and round: 50 gives 32767.5, rounded to 32768, and 0.001 gives 0.66,
    // rounded to 1.
    const TCase cases[] = {
        {0.0, 0.0, 0.0, 0, 0, 0},
        {123.45, 10.0, 50.0, 12345, 35000, 32768},
        {359.99, -45.0, 100.0, 35999, 4500, 65535},
        {359.999, -90.0, 0.001, 0, 9000, 1}, // rounds to a whole turn: 0
        {180.0, 90.0, 25.0, 18000, 27000, 16384},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Pan << " " << c.Tilt << " " << c.Zoom);
        EXPECT_EQ(PanToLine(c.Pan), c.PanLine);
        EXPECT_EQ(TiltToLine(c.Tilt), c.TiltLine);
        EXPECT_EQ(ZoomToLine(c.Zoom), c.ZoomLine);
        EXPECT_NEAR(TiltFromLine(c.TiltLine), c.Tilt, 1e-9);
    }
    // 18000 and 18001 lie beyond straight down and straight up, so TiltFromLine clamps them to -90
    // and +90. 35999 is 36000 - 1, one hundredth up.
    EXPECT_DOUBLE_EQ(TiltFromLine(18000), -90.0) << "straight down and beyond stops at the limit";
    EXPECT_DOUBLE_EQ(TiltFromLine(18001), 90.0);
    EXPECT_NEAR(TiltFromLine(35999), 0.01, 1e-9);
}

TEST(PositionerStateTest, SetPositionsPutTheHeadThereAndEndTheMotion)
{
    TPositioner positioner(0);
    // Right 20 from tick 0 is under way when the set-position frames arrive.
    positioner.Apply(Command(cmdRight, 20), 0);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPanPosition, 12345), 1000), TExtendedOutcome::Done);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetTiltPosition, 35000, false), 1000), TExtendedOutcome::Done);
    // 32768 out of 65535 is about 50.0008 percent, hence the looser zoom tolerance below.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetZoomPosition, 32768), 1000), TExtendedOutcome::Done);
    // No motion is left after the set positions, so advancing to 3000 leaves the head where it was
    // put.
    positioner.Advance(3000);
    TPositionerState state = positioner.State();
    EXPECT_NEAR(state.Pan, 123.45, 1e-9);
    EXPECT_NEAR(state.Tilt, 10.0, 1e-9);
    EXPECT_NEAR(state.Zoom, 50.0, 0.001);
    EXPECT_FALSE(state.Moving());

    // One hundredth of a degree beyond the turn is refused, the last one taken.
    positioner.Apply(Command(cmdUp, 10), 3000);
    // 36000 hundredths is a full turn. Both set-pan and set-tilt refuse it and leave the tilt
    // speed 10 from the up command running.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPanPosition, 36000), 3000), TExtendedOutcome::OutOfRange);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetTiltPosition, 36000), 3000), TExtendedOutcome::OutOfRange);
    state = positioner.State();
    EXPECT_NEAR(state.Pan, 123.45, 1e-9);
    EXPECT_EQ(state.TiltSpeed, 10) << "a refused position leaves the motion alone";
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPanPosition, 35999), 3000), TExtendedOutcome::Done);
    EXPECT_NEAR(positioner.State().Pan, 359.99, 1e-9);

    // A pan query changes nothing and counts as handled, while a remote reset and an incoming pan
    // reply are reported as NotSimulated.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extQueryPanPosition, 0), 3000), TExtendedOutcome::Done);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extRemoteReset, 0), 3000), TExtendedOutcome::NotSimulated);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extPanPositionReply, 100), 3000), TExtendedOutcome::NotSimulated);
    EXPECT_NEAR(positioner.State().Pan, 359.99, 1e-9);
}

TEST(PositionerStateTest, ZeroPositionFlipAndZeroPan)
{
    TPositioner positioner(0);
    // Pan 30 is stored as preset 1. The head is then set to pan 50, and that direction is made the
    // new zero, so pan reads 0.
    positioner.ApplyExtended(Extended(extSetPanPosition, 3000), 0);
    positioner.Apply(Command(cmdPresetSet, 1), 0);
    positioner.Apply(Command(cmdPresetSet, 33), 0); // stored, but go to 33 flips all the same
    positioner.ApplyExtended(Extended(extSetPanPosition, 5000), 0);

    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetZeroPosition, 0), 0), TExtendedOutcome::Done);
    EXPECT_NEAR(positioner.State().Pan, 0.0, 1e-9);
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, 1), 0), TPresetOutcome::Recalled);
    // Preset 1 keeps its absolute direction: 30 - 50 = -20, which reads 340 against the new zero.
    EXPECT_NEAR(positioner.State().Pan, 340.0, 1e-9) << "the preset still points where it did";

    // Up 10 for 1 s gives tilt 10 at 1000. The flip then turns pan by 180 (340 to 160), keeps tilt
    // at 10 and ends the motion, and flipping again in Pelco-P returns to 340.
    positioner.Apply(Command(cmdUp, 10), 0);
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, kFlipPreset), 1000), TPresetOutcome::Flipped);
    TPositionerState state = positioner.State();
    EXPECT_NEAR(state.Pan, 160.0, 1e-9);
    EXPECT_NEAR(state.Tilt, 10.0, 1e-9);
    EXPECT_FALSE(state.Moving());
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, kFlipPreset, false), 1000), TPresetOutcome::Flipped);
    EXPECT_NEAR(positioner.State().Pan, 340.0, 1e-9);
    // Going to kZeroPanPreset sets pan to 0 against the current zero.
    EXPECT_EQ(positioner.Apply(Command(cmdPresetGoto, kZeroPanPreset), 1000), TPresetOutcome::ZeroPan);
    EXPECT_NEAR(positioner.State().Pan, 0.0, 1e-9);
}

TEST(PositionerStateTest, AuxiliariesAreSetAndCleared)
{
    TPositioner positioner(0);
    // Set 3, set 1 and set 3 again leave {1, 3}, because the list is sorted and holds each number
    // once. Clearing 8, which was never set, changes nothing.
    positioner.ApplyExtended(Extended(extSetAuxiliary, 3), 0);
    positioner.ApplyExtended(Extended(extSetAuxiliary, 1, false), 0);
    positioner.ApplyExtended(Extended(extSetAuxiliary, 3), 0);
    EXPECT_EQ(positioner.State().Auxiliaries, (std::vector<uint8_t>{1, 3}));
    positioner.ApplyExtended(Extended(extClearAuxiliary, 3), 0);
    positioner.ApplyExtended(Extended(extClearAuxiliary, 8), 0);
    EXPECT_EQ(positioner.State().Auxiliaries, std::vector<uint8_t>{1});
}

TEST(PositionerStateTest, APatternReplaysItsMovementsInALoopUntilTheStationMovesTheHead)
{
    TPositioner positioner(0);
    // Pattern 2 records right 10 from 0 to 1000 and the stop at 1000. The preset command at 1500
    // is left out, and stopping at 2000 makes the loop 2000 ms long.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPatternStart, 2), 0), TExtendedOutcome::Recording);
    EXPECT_EQ(positioner.State().RecordingPattern, std::optional<uint8_t>(2));
    positioner.Apply(Command(cmdRight, 10), 0);
    positioner.Apply(Command(cmdStop, 0), 1000);
    positioner.Apply(Command(cmdPresetSet, 4), 1500); // not a movement: not recorded
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPatternStop, 2), 2000), TExtendedOutcome::PatternStored);
    TPositionerState state = positioner.State();
    EXPECT_NEAR(state.Pan, 10.0, 1e-9) << "the head moves while it records";
    EXPECT_EQ(state.Patterns, std::vector<uint8_t>{2});
    EXPECT_FALSE(state.RecordingPattern);

    // Each loop from 3000 pans right 10 for its first 1000 ms and stays still for the next 1000,
    // adding 10 degrees. So 3500 gives 15 and 4000 gives 20, held to 5000, then 5500 gives 25 and
    // 6000 to 7000 stays at 30.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extRunPattern, 2), 3000), TExtendedOutcome::Running);
    EXPECT_EQ(positioner.State().RunningPattern, std::optional<uint8_t>(2));
    struct TPoint {
        uint32_t Tick;
        double Pan;
    };
    // Right 10 for 1 s, still for 1 s, and again.
    const TPoint path[] = {{3500, 15.0}, {4000, 20.0}, {4900, 20.0}, {5000, 20.0}, {5500, 25.0}, {7000, 30.0}};
    for (const TPoint& point : path) {
        SCOPED_TRACE(point.Tick);
        positioner.Advance(point.Tick);
        EXPECT_NEAR(positioner.State().Pan, point.Pan, 1e-9);
    }
    // Looked at rarely, the path is the same: ten more loops in one step.
    positioner.Advance(27000);
    // From 7000 to 27000 is 20000 ms, ten 2000 ms loops of 10 degrees each: 30 + 100 = 130.
    EXPECT_NEAR(positioner.State().Pan, 130.0, 1e-9);

    EXPECT_EQ(positioner.ApplyExtended(Extended(extQueryPanPosition, 0), 27500), TExtendedOutcome::Done);
    EXPECT_TRUE(positioner.State().RunningPattern) << "a query does not interrupt it";
    // At 27500 the head is 500 ms into a loop's right movement, so pan is 135 when the stop ends
    // the pattern, and it stays there.
    positioner.Apply(Command(cmdStop, 0), 27500);
    state = positioner.State();
    EXPECT_FALSE(state.RunningPattern);
    EXPECT_NEAR(state.Pan, 135.0, 1e-9);
    positioner.Advance(40000);
    EXPECT_NEAR(positioner.State().Pan, 135.0, 1e-9);
}

TEST(PositionerStateTest, PatternCommandsOutOfOrder)
{
    TPositioner positioner(0);
    // Run needs a stored pattern, and a pattern stop needs an open recording. Running while
    // recording is refused, and pattern 1, stopped with no movement, is Empty.
    EXPECT_EQ(positioner.ApplyExtended(Extended(extRunPattern, 1), 0), TExtendedOutcome::NotStored);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extSetPatternStop, 1), 0), TExtendedOutcome::NotRecording);
    positioner.ApplyExtended(Extended(extSetPatternStart, 1), 0);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extRunPattern, 1), 0), TExtendedOutcome::NotWhileRecording);
    positioner.ApplyExtended(Extended(extSetPatternStop, 1), 100);
    EXPECT_EQ(positioner.ApplyExtended(Extended(extRunPattern, 1), 200), TExtendedOutcome::Empty);

    // Going to a preset or to a position takes the head away from a pattern.
    positioner.ApplyExtended(Extended(extSetPatternStart, 2), 300);
    positioner.Apply(Command(cmdLeft, 5), 300);
    positioner.ApplyExtended(Extended(extSetPatternStop, 2), 400);
    positioner.ApplyExtended(Extended(extRunPattern, 2), 400);
    // Setting a pan position ends the run of pattern 2, and after a restart a flip preset ends it
    // again.
    positioner.ApplyExtended(Extended(extSetPanPosition, 100), 450);
    EXPECT_FALSE(positioner.State().RunningPattern);
    positioner.ApplyExtended(Extended(extRunPattern, 2), 500);
    positioner.Apply(Command(cmdPresetGoto, kFlipPreset), 550);
    EXPECT_FALSE(positioner.State().RunningPattern);
}

} // namespace
