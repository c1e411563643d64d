/*
 * Unit tests for TSimulator, driven through Receive with byte streams made from hex text or from
 * BuildCommandFrame. Each test reads back three outputs: the events (frame events, plus reply
 * events for queries), the bytes written back (echoes and replies) and the running counts from
 * Counts. EndOfStream is called after the last Receive when trailing, unfinished bytes must be
 * counted as garbage. A separate table checks CommandsOf, which lists every indication carried by
 * one analysed frame.
 */
#include "simulator.h"

#include "protocol/frame_builder.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

namespace {

// Trims the built frame to the length of the chosen protocol, so that a Pelco-D frame and a
// Pelco-P frame can be joined into one stream.
std::vector<uint8_t> Frame(bool pelcoD, uint8_t code, uint8_t value, uint8_t deviceId)
{
    TFrame frame{};
    BuildCommandFrame(frame, pelcoD, code, value, deviceId);
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(FrameLength(pelcoD))};
}

// Keeps only the frame events, dropping replies and any other variant.
std::vector<TFrameEvent> FrameEvents(const std::vector<TSimEvent>& events)
{
    std::vector<TFrameEvent> frames;
    for (const TSimEvent& event : events)
        if (const auto* frame = std::get_if<TFrameEvent>(&event))
            frames.push_back(*frame);
    return frames;
}

// Each row uses a fresh simulator. With no address every frame is accepted. Because Pelco-P
// carries N-1, address 1 accepts "A0 00", address 0 accepts "FF 00" and "A0 FF", and address 255
// accepts "FF FF" and "A0 FE" but not "A0 FF".
TEST(SimulatorTest, AddressFilterFollowsEachProtocolsAddressing)
{
    struct TCase {
        std::optional<uint8_t> Address;
        std::string Frame;
        bool ForMe;
    };
    // Pelco-P frames for device N carry N-1 in byte 1.
    const TCase cases[] = {
        {std::nullopt, "FF 07 00 00 00 00 07", true},
        {std::nullopt, "A0 06 00 00 00 00 AF 09", true},
        {1, "FF 01 00 00 00 00 01", true},
        {1, "A0 00 00 00 00 00 AF 0F", true},
        {1, "FF 02 00 00 00 00 02", false},
        {1, "A0 01 00 00 00 00 AF 0E", false},
        {1, "FF 00 00 00 00 00 00", false},
        {2, "A0 01 00 00 00 00 AF 0E", true},
        {0, "FF 00 00 00 00 00 00", true},
        {0, "A0 FF 00 00 00 00 AF F0", true},
        {255, "FF FF 00 00 00 00 FF", true},
        {255, "A0 FE 00 00 00 00 AF F1", true},
        {255, "A0 FF 00 00 00 00 AF F0", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame + " with address " + (c.Address ? std::to_string(*c.Address) : "none"));
        // The second field of the settings is the echo switch, which is off here, so only events
        // and counts are checked.
        TSimulator simulator({c.Address, false}, 0);
        std::vector<TSimEvent> events;
        std::vector<uint8_t> echo;
        simulator.Receive(Bytes(c.Frame), 0, events, echo);
        const auto frames = FrameEvents(events);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].ForMe, c.ForMe);
        // A rejected frame is still counted as a frame; NotForMe records only that it was
        // addressed elsewhere.
        EXPECT_EQ(simulator.Counts().NotForMe, c.ForMe ? 0u : 1u);
        EXPECT_EQ(simulator.Counts().Frames, 1u);
    }
}

// One stream holds a Pelco-D frame for device 1, then Pelco-P frames for device 3 and device 4.
// Only the device 3 frame may be echoed or change the head.
TEST(SimulatorTest, FramesForOtherDevicesAreIgnoredAndNotEchoed)
{
    TSimulator simulator({3, true}, 0);
    std::vector<uint8_t> stream = Frame(true, cmdRight, 20, 1);
    const auto mine = Frame(false, cmdUp, 10, 3);
    const auto other = Frame(false, cmdLeft, 63, 4);
    stream.insert(stream.end(), mine.begin(), mine.end());
    stream.insert(stream.end(), other.begin(), other.end());

    std::vector<TSimEvent> events;
    std::vector<uint8_t> echo;
    simulator.Receive(stream, 0, events, echo);
    EXPECT_EQ(Hex(echo), Hex(mine)) << "only the frame for device 3 comes back";

    // Tilt speed 10, held from time 0, gives a tilt of 10.0 at time 1000. Pan speed stays 0
    // because the frame for device 1 was ignored.
    const TPositionerState state = simulator.State(1000);
    EXPECT_EQ(state.PanSpeed, 0);
    EXPECT_EQ(state.TiltSpeed, 10);
    EXPECT_NEAR(state.Tilt, 10.0, 1e-6);

    const TSimStats& stats = simulator.Counts();
    // Protocol and frame counts include the two frames for other devices; only the command counts
    // leave them out.
    EXPECT_EQ(stats.Frames, 3u);
    EXPECT_EQ(stats.PelcoDFrames, 1u);
    EXPECT_EQ(stats.PelcoPFrames, 2u);
    EXPECT_EQ(stats.NotForMe, 2u);
    EXPECT_EQ(stats.Commands[static_cast<size_t>(TSimCommand::Up)], 1u);
    EXPECT_EQ(stats.Commands[static_cast<size_t>(TSimCommand::Right)], 0u);
    EXPECT_EQ(stats.Commands[static_cast<size_t>(TSimCommand::Left)], 0u);
}

TEST(SimulatorTest, EchoWithoutTheOptionWritesNothing)
{
    TSimulator simulator({std::nullopt, false}, 0);
    std::vector<TSimEvent> events;
    std::vector<uint8_t> echo;
    simulator.Receive(Frame(true, cmdStop, 0, 1), 0, events, echo);
    EXPECT_TRUE(echo.empty());
}

// The stream holds two noise bytes, four good frames, one candidate with a bad checksum and one
// with a missing footer, and three trailing bytes. EndOfStream counts those last three as garbage.
// The echo text is four 7-byte frames at three characters per byte ("XX "), minus the final space:
// 83.
TEST(SimulatorTest, CountsGarbageFaultsAndCommands)
{
    TSimulator simulator({std::nullopt, true}, 0);
    std::vector<TSimEvent> events;
    std::vector<uint8_t> echo;
    simulator.Receive(Bytes("11 22 FF 01 00 02 20 00 24 A0 00 00 02 20 00 00 2D FF 01 00 0A 10 20 3B "
                            "FF 01 00 03 00 05 09 FF 01 00 00 00 00 01 FF 01 08 00 00 00 09 FF 01 00"),
                      0, events, echo);
    simulator.EndOfStream(0, events);

    const TSimStats& stats = simulator.Counts();
    EXPECT_EQ(stats.Frames, 4u);
    EXPECT_EQ(stats.ChecksumFaults, 1u);
    EXPECT_EQ(stats.FooterFaults, 1u);
    EXPECT_EQ(stats.GarbageBytes, 2u + 7u + 8u + 3u) << "noise, both rejected candidates and the unfinished frame";
    const auto count = [&stats](TSimCommand command) { return stats.Commands[static_cast<size_t>(command)]; };
    EXPECT_EQ(count(TSimCommand::Right), 1u);
    EXPECT_EQ(count(TSimCommand::Up), 1u);
    EXPECT_EQ(count(TSimCommand::PresetSet), 1u);
    EXPECT_EQ(count(TSimCommand::Stop), 1u);
    EXPECT_EQ(count(TSimCommand::NotRecognised), 1u);
    EXPECT_EQ(Hex(echo).size(), 4u * 7u * 3u - 1u) << "four good frames echoed";

    const auto frames = FrameEvents(events);
    ASSERT_EQ(frames.size(), 4u);
    // The second frame stores preset 5, and its event carries the state after that frame, whose
    // preset list is {5}.
    EXPECT_EQ(frames[1].Preset, TPresetOutcome::Stored);
    EXPECT_EQ(frames[1].State.Presets, std::vector<uint8_t>{5});
}

// A frame may carry several indications, and all of them are listed. A first byte of 0xA0 selects
// Pelco-P analysis.
TEST(SimulatorTest, CommandsOfNamesEveryIndication)
{
    struct TCase {
        std::string Frame;
        std::vector<TSimCommand> Commands;
    };
    const TCase cases[] = {
        {"FF 01 00 00 00 00 01", {TSimCommand::Stop}},
        {"FF 01 00 0C 10 3F 5C", {TSimCommand::Left, TSimCommand::Up}},
        {"FF 01 00 60 00 00 61", {TSimCommand::ZoomIn, TSimCommand::ZoomOut}},
        {"FF 01 07 80 00 00 88",
         {TSimCommand::FocusNear, TSimCommand::FocusFar, TSimCommand::IrisOpen, TSimCommand::IrisClose}},
        {"FF 01 00 05 00 03 09", {TSimCommand::PresetClear}},
        {"A0 00 00 07 00 05 AF 0D", {TSimCommand::PresetGoto}},
        {"FF 01 08 00 00 00 09", {TSimCommand::NotRecognised}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        const auto bytes = Bytes(c.Frame);
        const TFrameAnalysis a = AnalyzeFrame(bytes[0] == 0xA0 ? TProtocol::PelcoP : TProtocol::PelcoD, bytes);
        ASSERT_TRUE(a.Valid);
        EXPECT_EQ(CommandsOf(a), c.Commands);
    }
}

// The same filtering as FrameEvents, for any event type in the variant.
template <typename TEvent>
std::vector<TEvent> EventsOf(const std::vector<TSimEvent>& events)
{
    std::vector<TEvent> found;
    for (const TSimEvent& event : events)
        if (const auto* e = std::get_if<TEvent>(&event))
            found.push_back(*e);
    return found;
}

// Runs with echo off and on. With echo on, each query is echoed and then answered at once. Replies
// go out in the query's own protocol, and the query for device 4 gets no answer.
TEST(SimulatorTest, AnswersPositionQueriesForItsOwnAddressInTheQuerysProtocol)
{
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "with echo" : "without echo");
        TSimulator simulator({3, echo}, 0);
        const std::string setPan = "FF 03 00 4B 30 39 B7";
        const std::string queryPan = "FF 03 00 51 00 00 54";
        const std::string queryTilt = "A0 02 00 53 00 00 AF 5E"; // Pelco-P device 3
        const std::string queryOther = "FF 04 00 55 00 00 59";
        std::vector<TSimEvent> events;
        std::vector<uint8_t> back;
        simulator.Receive(Bytes(setPan + " " + queryPan + " " + queryTilt + " " + queryOther), 0, events, back);

        const std::string panReply = "FF 03 00 59 30 39 C5";
        const std::string tiltReply = "A0 02 00 5B 00 00 AF 56";
        const std::string expected = echo ? setPan + " " + queryPan + " " + panReply + " " + queryTilt + " " + tiltReply
                                          : panReply + " " + tiltReply;
        EXPECT_EQ(Hex(back), expected) << "each reply right after its query; none for device 4";

        const auto replies = EventsOf<TReplyEvent>(events);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(Hex(replies[0].Bytes), panReply);
        EXPECT_EQ(replies[0].Description.Kind, TCommandKind::PanPositionReply);
        EXPECT_EQ(replies[1].Description.Protocol, TProtocol::PelcoP);
        EXPECT_EQ(replies[1].Description.DeviceID, 3);
        // Event order follows the input: set pan, then the pan query, then its reply at index 2.
        ASSERT_TRUE(std::holds_alternative<TReplyEvent>(events[2])) << "the reply follows the query's line";

        const TSimStats& stats = simulator.Counts();
        EXPECT_EQ(stats.Replies, 2u);
        EXPECT_EQ(stats.NotForMe, 1u);
        const auto count = [&stats](TSimCommand command) { return stats.Commands[static_cast<size_t>(command)]; };
        EXPECT_EQ(count(TSimCommand::SetPanPosition), 1u);
        EXPECT_EQ(count(TSimCommand::QueryPanPosition), 1u);
        EXPECT_EQ(count(TSimCommand::QueryTiltPosition), 1u);
        EXPECT_EQ(count(TSimCommand::QueryZoomPosition), 0u);
        EXPECT_EQ(count(TSimCommand::NotRecognised), 0u);
    }
}

// Each extended command gets its own outcome. The last three rows show frames outside the extended
// set that keep their earlier counting. Echo is off and none of the frames is a query, so nothing
// is written back.
TEST(SimulatorTest, NamesAndCountsEveryExtendedCommand)
{
    struct TCase {
        std::string Frame;
        TSimCommand Command;
        TExtendedOutcome Outcome;
    };
    const TCase cases[] = {
        {"FF 01 00 09 00 03 0D", TSimCommand::AuxiliarySet, TExtendedOutcome::Done},
        {"FF 01 00 1F 00 01 21", TSimCommand::PatternStart, TExtendedOutcome::Recording},
        {"FF 01 00 0F 00 00 10", TSimCommand::OtherExtended, TExtendedOutcome::NotSimulated},
        // Not extended for the simulator: counted and applied as they always were.
        {"FF 01 01 03 00 05 0A", TSimCommand::NotRecognised, TExtendedOutcome::None},
        {"FF 01 08 00 00 00 09", TSimCommand::NotRecognised, TExtendedOutcome::None},
        {"FF 01 00 07 00 21 29", TSimCommand::PresetGoto, TExtendedOutcome::None},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        TSimulator simulator({std::nullopt, false}, 0);
        std::vector<TSimEvent> events;
        std::vector<uint8_t> back;
        simulator.Receive(Bytes(c.Frame), 0, events, back);
        const auto frames = FrameEvents(events);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Extended, c.Outcome);
        EXPECT_EQ(CommandsOf(frames[0].Analysis, frames[0].Bytes), std::vector<TSimCommand>{c.Command});
        EXPECT_EQ(simulator.Counts().Commands[static_cast<size_t>(c.Command)], 1u);
        EXPECT_TRUE(back.empty());
    }
}

} // namespace
