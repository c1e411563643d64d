/*
 * Checks the position extension over a connected pseudo-terminal. Queries and set-position
 * commands go out through the station's send path as checksummed frames, and replies read by the
 * tick are kept per device and axis and announced by a signal. Both kinds of send are refused
 * while no line is up.
 */
#include "station_fixture.h"

#include "protocol/extended_command.h"

namespace {

using StationPosition = TStationTest;

TEST_F(StationPosition, TheQueriesLeaveThroughTheSendPathAndLeaveTheRepeaterAlone)
{
    ConnectSerial();
    SetEcho(true);
    // A movement first, so the test can show that the queries leave the repeater running.
    ASSERT_TRUE(Station->SendCommand(3, cmdRight, 0x20));
    (void)Received(7);
    ASSERT_TRUE(Station->QueryPosition(3));
    // One query per axis for device 3, each a Pelco-D frame whose last byte is the sum of the
    // bytes between sync and checksum: 03 + 51 = 54, 03 + 53 = 56, 03 + 55 = 58.
    EXPECT_EQ(Received(21), "FF 03 00 51 00 00 54 FF 03 00 53 00 00 56 FF 03 00 55 00 00 58");
    EXPECT_TRUE(Station->TimerCommandRepeater->isActive());
    EXPECT_EQ(Recorder.Of("log").size(), 4u);

    TStationOptions options = Station->Options();
    options.Protocol = 1;
    Station->SetOptions(options);
    ASSERT_TRUE(Station->QueryPosition(3));
    // Pelco-P counts its addresses from 0.
    EXPECT_EQ(Received(24).substr(0, 23), "A0 02 00 51 00 00 AF 5C");
}

TEST_F(StationPosition, ASetPositionEndsAMovementAndCarriesItsValueHighByteFirst)
{
    ConnectSerial();
    ASSERT_TRUE(Station->SendCommand(1, cmdLeft, 0x20));
    (void)Received(7);
    ASSERT_TRUE(Station->SendSetPosition(1, TPositionAxis::Pan, 12345));
    // 12345 is 0x3039, sent as 30 then 39; checksum 01 + 4B + 30 + 39 = 0xB5.
    EXPECT_EQ(Received(7), "FF 01 00 4B 30 39 B5");
    EXPECT_FALSE(Station->TimerCommandRepeater->isActive());
    ASSERT_TRUE(Station->SendSetPosition(1, TPositionAxis::Tilt, 35000));
    // 35000 is 0x88B8; 01 + 4D + 88 + B8 = 0x18E, of which the low byte 8E is kept.
    EXPECT_EQ(Received(7), "FF 01 00 4D 88 B8 8E");
    ASSERT_TRUE(Station->SendSetPosition(1, TPositionAxis::Zoom, 65535));
    EXPECT_EQ(Received(7), "FF 01 00 4F FF FF 4E");
}

TEST_F(StationPosition, ValidRepliesAreKeptPerDeviceAndAnnounced)
{
    ConnectSerial();
    std::vector<std::string> replies;
    QObject::connect(Station.get(), &TStation::PositionReplied, Station.get(),
                     [&](uint8_t id, TPositionAxis axis, uint16_t value) {
                         replies.push_back(std::to_string(id) + " " + std::to_string(static_cast<int>(axis)) + " " +
                                           std::to_string(value));
                     });
    // Pan of device 1, tilt of device 2 in Pelco-P (address 1), a reply with
    // a bad checksum, and a zoom of device 1.
    DeviceSends(Bytes("FF 01 00 59 30 39 C3 A0 01 00 5B 00 64 AF 31 FF 01 00 59 00 01 00 FF 01 00 5D FF FF 5C"));
    Station->TimerDataReaderTimer();
    // The frame ending 00 sums to 5B, not 00, so it is dropped and the other three come through in
    // order; the axis prints as 0 pan, 1 tilt, 2 zoom.
    EXPECT_EQ(replies, (std::vector<std::string>{"1 0 12345", "2 1 100", "1 2 65535"}));
    EXPECT_EQ(Station->KnownPosition(1).Pan, 12345);
    EXPECT_EQ(Station->KnownPosition(1).Zoom, 65535);
    EXPECT_FALSE(Station->KnownPosition(1).Tilt.has_value());
    EXPECT_EQ(Station->KnownPosition(2).Tilt, 100);
    EXPECT_FALSE(Station->KnownPosition(3).Pan.has_value());
}

TEST_F(StationPosition, NothingIsSentWhileDisconnected)
{
    EXPECT_FALSE(Station->QueryPosition(1));
    EXPECT_FALSE(Station->SendSetPosition(1, TPositionAxis::Pan, 0));
    // Each refused send logs a blank line, then "Command not sent.".
    EXPECT_EQ(Recorder.Of("log"), (std::vector<std::string>{"", "Command not sent.", "", "Command not sent."}));
}

} // namespace
