// Each command form over a real broker to its frame on the line, the time
// to live of movements, and the refusals on the error topic.

#include <QJsonDocument>
#include <QJsonObject>

#include "mqtt/bridge_fixture.h"

namespace {

// One published message and what it must produce: Frames is the hex text of every byte expected on
// the line, frames joined by single spaces, so a position, query or stop that writes several
// frames reads as one string.
struct TFormCase {
    const char* Topic;
    const char* Payload;
    const char* Frames;
};

// Each case publishes one message and reads exactly as many bytes as its frames hold. It then
// stops that device and waits for the Double STOP, so the next case starts on a quiet line. A
// failed publish or a missing stop ends the whole test, since those checks are ASSERTs.
TEST_F(TBridgeTest, EveryCommandFormReachesTheLineAsItsFrame)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    const TFormCase cases[] = {
        {"1/command", R"({"action":"move","pan":-20,"tilt":0,"zoom":0})", "FF 01 00 04 14 00 19"},
        {"1/command", R"({"action":"move","tilt":10})", "FF 01 00 08 00 0A 13"},
        {"1/command", R"({"action":"move","zoom":1})", "FF 01 00 20 00 00 21"},
        {"1/command", R"({"action":"preset","op":"goto","number":5})", "FF 01 00 07 00 05 0D"},
        {"1/command", R"({"action":"focus","op":"near"})", "FF 01 01 00 00 00 02"},
        {"1/command", R"({"action":"focus","op":"far"})", "FF 01 00 80 00 00 81"},
        {"1/command", R"({"action":"iris","op":"open"})", "FF 01 02 00 00 00 03"},
        {"1/command", R"({"action":"iris","op":"close"})", "FF 01 04 00 00 00 05"},
        {"1/command", R"({"action":"position","pan":123.4,"tilt":10,"zoom":50})",
         "FF 01 00 4B 30 34 B0 FF 01 00 4D 88 B8 8E FF 01 00 4F 80 00 D0"},
        {"1/command", R"({"action":"query"})", "FF 01 00 51 00 00 52 FF 01 00 53 00 00 54 FF 01 00 55 00 00 56"},
        {"1/command", R"({"action":"stop"})", "FF 01 00 00 00 00 01 FF 01 00 00 00 00 01"},
        {"2/preset/goto", "5", "FF 02 00 07 00 05 0E"},
        {"1/preset/set", "3", "FF 01 00 03 00 03 07"},
        {"1/preset/clear", "3", "FF 01 00 05 00 03 09"},
        {"5/move", "left 32", "FF 05 00 04 20 00 29"},
        {"2/move", "rightup 32", "FF 02 00 0A 20 20 4C"},
        {"1/move", "zoomout", "FF 01 00 40 00 00 41"},
        // Double STOP is on by default: every stop goes twice.
        {"1/move", "stop", "FF 01 00 00 00 00 01 FF 01 00 00 00 00 01"},
    };
    for (const TFormCase& c : cases) {
        const std::string expected = c.Frames;
        ASSERT_TRUE(Publish(c.Topic, c.Payload));
        // Three characters per byte, less the trailing space the last byte lacks. The 7-byte "FF
        // 01 00 04 14 00 19" is 20 characters, and (20 + 1) / 3 = 7. The three position frames are
        // 62 characters, which gives 21.
        EXPECT_EQ(Received((expected.size() + 1) / 3), expected) << c.Topic << " " << c.Payload;
        // Ended before the next case: a stop, and nothing after it.
        const std::string id = std::string(c.Topic).substr(0, 1);
        // The device is the topic's first character, which works only because the configured
        // devices 1, 2 and 5 each have one digit. The stop frame is picked to match that device.
        const std::string stop = id == "1" ? kStop1 : id == "2" ? "FF 02 00 00 00 00 02" : "FF 05 00 00 00 00 05";
        ASSERT_TRUE(Publish(id + "/move", "stop"));
        // Only the end of the text is checked, since repeats of a movement may arrive before the
        // stop. The case's own stop frames were already consumed by Received.
        ASSERT_TRUE(ReceivedUntil(stop + " " + stop).ends_with(stop + " " + stop)) << c.Topic << " " << c.Payload;
    }
}

TEST_F(TBridgeTest, ASilentSenderIsStoppedAfterItsTimeToLiveAndARepeatRenewsIt)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    // The JSON ttl is in seconds: 0.3 becomes 300 ms, just as the parser tests read 0.25 as 250.
    ASSERT_TRUE(Publish("1/command", R"({"action":"move","pan":10,"ttl":0.3})"));
    EXPECT_EQ(Received(7), "FF 01 00 02 0A 00 0D");
    // The repeater keeps it going until the time to live ends it with Double STOP.
    const std::string twoStops = std::string(kStop1) + " " + kStop1;
    // Reads until the stops rather than a fixed count, because the number of repeated movement
    // frames before them depends on timing.
    EXPECT_TRUE(ReceivedUntil(twoStops).ends_with(twoStops));

    // A long time to live, then the same movement again with a short one:
    // the repeat replaces the first one's timer, so the stop comes soon.
    ASSERT_TRUE(Publish("1/command", R"({"action":"move","pan":10,"ttl":10})"));
    EXPECT_EQ(Received(7), "FF 01 00 02 0A 00 0D");
    ASSERT_TRUE(Publish("1/command", R"({"action":"move","pan":10,"ttl":0.2})"));
    // The 8000 ms wait is shorter than the first message's 10 s, so the two stops can only come
    // from the 0.2 s time to live that replaced it.
    EXPECT_TRUE(ReceivedUntil(twoStops, 8000).ends_with(twoStops));
}

TEST_F(TBridgeTest, ATimeToLiveEndsItsOwnDeviceAndLeavesTheOperatorsMovementRepeating)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    ASSERT_TRUE(Publish("1/command", R"({"action":"move","pan":10,"ttl":0.3})"));
    EXPECT_EQ(Received(7), "FF 01 00 02 0A 00 0D");
    // The operator drives device 2 meanwhile; the repeater now keeps it going.
    ASSERT_TRUE(Station->SendPanTilt(2, -20, 0));
    const std::string twoStops = std::string(kStop1) + " " + kStop1;
    EXPECT_TRUE(ReceivedUntil(twoStops).ends_with(twoStops));
    // After device 1's stops, the station still reports device 2 as moving: ending device 1 did
    // not clear the operator's movement.
    EXPECT_EQ(Station->MovingDevice(), std::optional<uint8_t>(2));
    EXPECT_TRUE(ReceivedUntil("FF 02 00 04 14 00 1A").ends_with("FF 02 00 04 14 00 1A"));
}

// Payload is a std::string so that one case can be 100000 bytes long. Reason only has to appear
// somewhere in the answer's error text.
struct TBadCase {
    std::string Topic;
    std::string Payload;
    const char* Reason;
};

TEST_F(TBridgeTest, BadMessagesAreAnsweredOnErrorAndSendNothing)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    TMqttWatcher watcher(*Broker, {std::string(kPrefix) + "error"});
    const TBadCase cases[] = {
        {"1/command", R"({"action":"move","pan":-2)", "not JSON"},
        {"1/command", R"({"action":"move","pan":"fast"})", "\"pan\" must be a whole number"},
        {"1/command", R"({"action":"move","pan":99})", "\"pan\" must be a whole number from -63 to 63"},
        {"1/command", R"({"action":"jump"})", "unknown action"},
        {"1/command", std::string(100000, 'x'), "longer than 1024 bytes"},
        {"7/command", R"({"action":"stop"})", "device 7 is not one this station announces"},
        {"0/move", "stop", "the device ID must be a number from 1 to 255"},
        {"1/command", R"({"action":"raw","bytes":"FF 01 00 08 20 20 49"})", "raw frames are not allowed"},
        {"1/preset/goto", "300", "a preset number is"},
        {"2/move", "left 32 60", "time to live must be"},
    };
    for (const TBadCase& c : cases)
        ASSERT_TRUE(Publish(c.Topic, c.Payload)) << c.Topic;
    // All messages are sent first and their answers collected together. Answers are then matched
    // to cases by position, so they must arrive in publish order.
    const std::vector<std::string> answers = WaitForPayloads(watcher, std::string(kPrefix) + "error", std::size(cases));
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i) {
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(answers[i])).object();
        EXPECT_NE(answer.value("error").toString().toStdString().find(cases[i].Reason), std::string::npos) << answers[i];
        EXPECT_EQ(answer.value("topic").toString().toStdString(), kPrefix + cases[i].Topic);
        // The answer echoes at most 200 bytes of the payload and says whether it was cut. The
        // 100000-byte case comes back as 200 'x' with truncated true; every other case comes back
        // whole with truncated false.
        EXPECT_EQ(answer.value("payload").toString().toStdString(), cases[i].Payload.substr(0, 200));
        EXPECT_EQ(answer.value("truncated").toBool(), cases[i].Payload.size() > 200);
    }
    // Every message was answered, so every one has been handled: none wrote.
    EXPECT_EQ(Pending(), "");
}

TEST_F(TBridgeTest, RawFramesGoOutOnlyWhenAllowed)
{
    StartBroker();
    TMqttSettings settings = Settings();
    // Turns on the raw action, which the default settings refuse with "raw frames are not allowed"
    // in the bad-message test.
    settings.RawFrames = true;
    ASSERT_NO_FATAL_FAILURE(StartStation(settings));
    ASSERT_TRUE(Publish("1/command", R"({"action":"raw","bytes":"ff 01 00 08 20 20 49"})"));
    EXPECT_EQ(Received(7), "FF 01 00 08 20 20 49");
}

TEST_F(TBridgeTest, ALineThatIsDownIsSaidOnErrorNotWritten)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    TMqttWatcher watcher(*Broker, {std::string(kPrefix) + "error", std::string(kPrefix) + "line"});
    // Takes the line down while the bridge stays connected to the broker.
    Station->SetConnected(false);
    // The retained state first, then the change.
    const auto lines = WaitForPayloads(watcher, std::string(kPrefix) + "line", 2);
    ASSERT_EQ(lines.size(), 2u);
    // toBool(true) makes a missing "connected" field fail the check instead of passing as false.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object().value("connected").toBool(true),
              false);
    ASSERT_TRUE(Publish("1/move", "left 10"));
    const auto answers = WaitForPayloads(watcher, std::string(kPrefix) + "error", 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("the station's line is not connected"), std::string::npos);
    EXPECT_EQ(Pending(), "");
    // The refusal comes from the bridge: no bytes are pending, and the station logged no failed
    // send.
    EXPECT_EQ(LogCount("Command not sent."), 0);
}

TEST_F(TBridgeTest, PublishesRetainedStatusLineAndPositionReplies)
{
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartStation(Settings()));
    // A pan position reply from dome 1: 123.40 degrees.
    Pty.WriteMaster(Bytes("FF 01 00 59 30 34 BE"));
    TMqttWatcher watcher(*Broker, {std::string(kPrefix) + "#"});
    const auto positions = WaitForPayloads(watcher, std::string(kPrefix) + "1/position", 1);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), R"({"pan":123.4})");
    // Retained: a newcomer learns them at once.
    TMqttWatcher newcomer(*Broker, {std::string(kPrefix) + "#"});
    EXPECT_EQ(WaitForPayloads(newcomer, std::string(kPrefix) + "status", 1), std::vector<std::string>{"online"});
    const auto lines = WaitForPayloads(newcomer, std::string(kPrefix) + "line", 1);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_TRUE(line.value("connected").toBool());
    EXPECT_EQ(line.value("port").toString().toStdString(), Pty.SlavePath());
    EXPECT_EQ(WaitForPayloads(newcomer, std::string(kPrefix) + "1/position", 1).size(), 1u);

    // A clean stop leaves "offline" in place of the will.
    Bridge->Apply(TMqttSettings{});
    EXPECT_EQ(WaitForPayloads(watcher, std::string(kPrefix) + "status", 2).back(), "offline");
    EXPECT_EQ(LogCount("MQTT: disconnected from 127.0.0.1:"), 1);
}

} // namespace
