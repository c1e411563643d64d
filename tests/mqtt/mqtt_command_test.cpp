/*
 * Checks ParseMqttCommand, which takes the kind of topic a message came on plus its raw payload
 * and returns either a command or the text of its refusal. Describe flattens each command to one
 * line, so a table can state the expected reading. One table lists accepted forms; another lists
 * refused forms with a piece of their reason. A last test pins the size limit kMaxPayloadBytes as
 * inclusive.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "mqtt/mqtt_command.h"
#include "protocol/frame_builder.h"

namespace {

// A command as one short text, so a table can say what each message means.
std::string Describe(const TMqttCommand& c)
{
    // Prints only the fields that matter for each action. Code is shown as a plain integer.
    switch (c.Action) {
    case TMqttAction::Move:
        return "move " + std::to_string(c.Pan) + " " + std::to_string(c.Tilt) + " " + std::to_string(c.Zoom) + " ttl " +
               std::to_string(c.TimeToLiveMs);
    case TMqttAction::Stop: return "stop";
    case TMqttAction::Preset: return "preset " + std::to_string(c.Code) + " " + std::to_string(c.Number);
    case TMqttAction::Lens: return "lens " + std::to_string(c.Code) + " ttl " + std::to_string(c.TimeToLiveMs);
    case TMqttAction::Position: {
        // An axis the message left out prints as "-", which keeps absent apart from zero.
        auto axis = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("-"); };
        return "position " + axis(c.PanDegrees) + " " + axis(c.TiltDegrees) + " " + axis(c.ZoomFraction);
    }
    case TMqttAction::Query: return "query";
    // Raw bytes are printed in decimal, so FF reads as 255.
    case TMqttAction::Raw: {
        std::string text = "raw";
        for (const uint8_t b : c.Bytes)
            text += " " + std::to_string(b);
        return text;
    }
    }
    // Reached only for an action value outside the listed cases.
    return "?";
}

struct TAccepted {
    TMqttRoute Route;
    const char* Payload;
    const char* Meaning;
};

// Worked readings: a move or lens command without ttl gets 1000 ms, and ttl seconds become
// milliseconds (10 gives 10000, 0.25 gives 250). A move of all zeros reads as stop, and a position
// zoom of 50 becomes the fraction 0.5. On the move topic, "  RightUp 5 2.5 " is trimmed and read
// regardless of case; it sets pan and tilt to 5 and lives 2500 ms. "down" with no speed gets tilt
// -32.
TEST(MqttCommand, ReadsEveryForm)
{
    const TAccepted cases[] = {
        {TMqttRoute::Command, R"({"action":"move","pan":-20,"tilt":0,"zoom":0})", "move -20 0 0 ttl 1000"},
        {TMqttRoute::Command, R"({"action":"move","tilt":63,"ttl":10})", "move 0 63 0 ttl 10000"},
        {TMqttRoute::Command, R"({"action":"move","zoom":-1,"ttl":0.25})", "move 0 0 -1 ttl 250"},
        {TMqttRoute::Command, R"({"action":"move","pan":0})", "stop"},
        {TMqttRoute::Command, R"({"action":"stop"})", "stop"},
        {TMqttRoute::Command, R"({"action":"preset","op":"goto","number":5})", "preset 17 5"},
        {TMqttRoute::Command, R"({"action":"preset","op":"set","number":255})", "preset 15 255"},
        {TMqttRoute::Command, R"({"action":"preset","op":"clear","number":1})", "preset 16 1"},
        {TMqttRoute::Command, R"({"action":"focus","op":"near"})", "lens 12 ttl 1000"},
        {TMqttRoute::Command, R"({"action":"focus","op":"far","ttl":2})", "lens 11 ttl 2000"},
        {TMqttRoute::Command, R"({"action":"iris","op":"open"})", "lens 13 ttl 1000"},
        {TMqttRoute::Command, R"({"action":"iris","op":"close"})", "lens 14 ttl 1000"},
        {TMqttRoute::Command, R"({"action":"iris","op":"stop"})", "stop"},
        {TMqttRoute::Command, R"({"action":"position","pan":123.4,"tilt":10,"zoom":50})",
         "position 123.400000 10.000000 0.500000"},
        {TMqttRoute::Command, R"({"action":"position","tilt":-90})", "position - -90.000000 -"},
        {TMqttRoute::Command, R"({"action":"query"})", "query"},
        {TMqttRoute::Command, R"({"action":"raw","bytes":"FF 01 00 08 20 20 49"})", "raw 255 1 0 8 32 32 73"},
        {TMqttRoute::Move, "left 32", "move -32 0 0 ttl 1000"},
        {TMqttRoute::Move, "  RightUp 5 2.5 ", "move 5 5 0 ttl 2500"},
        {TMqttRoute::Move, "down", "move 0 -32 0 ttl 1000"},
        {TMqttRoute::Move, "zoomin 1 10", "move 0 0 1 ttl 10000"},
        {TMqttRoute::Move, "stop", "stop"},
        {TMqttRoute::PresetGoto, "5", "preset 17 5"},
        {TMqttRoute::PresetSet, " 8\n", "preset 15 8"},
        {TMqttRoute::PresetClear, "255", "preset 16 255"},
    };
    for (const TAccepted& c : cases) {
        // A QByteArray built from a const char* copies up to the terminating zero, which here is
        // the whole text of each case.
        const TMqttParsed parsed = ParseMqttCommand(c.Route, QByteArray(c.Payload));
        // An ASSERT, so the first form that fails to parse ends the test and shows its error.
        ASSERT_TRUE(parsed.Command.has_value()) << c.Payload << ": " << parsed.Error.toStdString();
        EXPECT_EQ(Describe(*parsed.Command), c.Meaning) << c.Payload;
    }
}

// Payload is a QByteArray so that long cases can be built by repetition instead of written out.
struct TRefused {
    TMqttRoute Route;
    QByteArray Payload;
    const char* Reason;
};

TEST(MqttCommand, RefusesWithTheReason)
{
    const TRefused cases[] = {
        {TMqttRoute::Command, R"({"action":"move","pan":-2)", "not JSON"},
        {TMqttRoute::Command, "", "not JSON"},
        {TMqttRoute::Command, "[1,2]", "must be a JSON object"},
        {TMqttRoute::Command, R"({"pan":1})", "\"action\" must be a text"},
        {TMqttRoute::Command, R"({"action":"dance"})", "unknown action \"dance\""},
        {TMqttRoute::Command, R"({"action":"move","pan":"fast"})", "\"pan\" must be a whole number from -63 to 63"},
        {TMqttRoute::Command, R"({"action":"move","pan":64})", "\"pan\" must be a whole number from -63 to 63"},
        {TMqttRoute::Command, R"({"action":"move","tilt":-64})", "\"tilt\" must be a whole number"},
        {TMqttRoute::Command, R"({"action":"move","pan":1.5})", "\"pan\" must be a whole number"},
        {TMqttRoute::Command, R"({"action":"move","zoom":2})", "\"zoom\" must be a whole number from -1 to 1"},
        {TMqttRoute::Command, R"({"action":"move","pan":5,"zoom":1})", "zoom moves alone"},
        {TMqttRoute::Command, R"({"action":"move","pan":5,"ttl":10.01})", "\"ttl\" must be a number from 0.05 to 10"},
        {TMqttRoute::Command, R"({"action":"move","pan":5,"ttl":0})", "\"ttl\" must be a number"},
        {TMqttRoute::Command, R"({"action":"move","pan":5,"ttl":"1"})", "\"ttl\" must be a number"},
        {TMqttRoute::Command, R"({"action":"preset","op":"goto"})", "\"number\" is missing"},
        {TMqttRoute::Command, R"({"action":"preset","op":"goto","number":0})", "\"number\" must be a whole number from 1 to 255"},
        {TMqttRoute::Command, R"({"action":"preset","op":"goto","number":256})", "from 1 to 255"},
        {TMqttRoute::Command, R"({"action":"preset","op":"run","number":2})", "\"op\" must be \"goto\""},
        {TMqttRoute::Command, R"({"action":"focus","op":"open"})", "\"op\" must be \"near\", \"far\" or \"stop\""},
        {TMqttRoute::Command, R"({"action":"iris"})", "\"op\" must be a text"},
        {TMqttRoute::Command, R"({"action":"position"})", "a position needs"},
        {TMqttRoute::Command, R"({"action":"position","tilt":90.5})", "\"tilt\" must be a number from -90 to 90"},
        {TMqttRoute::Command, R"({"action":"position","pan":-1})", "\"pan\" must be a number from 0 to 360"},
        {TMqttRoute::Command, R"({"action":"position","zoom":101})", "\"zoom\" must be a number from 0 to 100"},
        {TMqttRoute::Command, R"({"action":"raw","bytes":"FF 1G"})", "hex bytes"},
        {TMqttRoute::Command, R"({"action":"raw","bytes":"FFF"})", "hex bytes"},
        {TMqttRoute::Command, R"({"action":"raw","bytes":""})", "1 to 32 bytes"},
        {TMqttRoute::Command, QByteArray(R"({"action":"raw","bytes":")") + QByteArray(33 * 3, ' ').replace(' ', "00 ") + "\"}",
         "1 to 32 bytes"},
        {TMqttRoute::Command, QByteArray(1025, ' '), "longer than 1024 bytes"},
        {TMqttRoute::Move, "left 0", "speed must be a whole number from 1 to 63"},
        {TMqttRoute::Move, "left 64", "speed must be"},
        {TMqttRoute::Move, "left fast", "speed must be"},
        {TMqttRoute::Move, "left 10 11", "time to live must be"},
        {TMqttRoute::Move, "left 10 1 1", "a move is"},
        {TMqttRoute::Move, "spin", "a move is"},
        {TMqttRoute::Move, "stop 5", "a move is"},
        {TMqttRoute::Move, "", "the move is empty"},
        {TMqttRoute::PresetGoto, "five", "a preset number is"},
        {TMqttRoute::PresetGoto, "0", "a preset number is"},
        {TMqttRoute::PresetGoto, "256", "a preset number is"},
    };
    for (const TRefused& c : cases) {
        const TMqttParsed parsed = ParseMqttCommand(c.Route, c.Payload);
        EXPECT_FALSE(parsed.Command.has_value()) << c.Payload.toStdString();
        // Only a piece of the reason has to appear, so the wording around it is free.
        EXPECT_NE(parsed.Error.toStdString().find(c.Reason), std::string::npos)
            << c.Payload.left(80).toStdString() << ": " << parsed.Error.toStdString();
    }
}

TEST(MqttCommand, TakesPayloadsUpToTheLimit)
{
    // Pads a valid command with spaces, which JSON allows after the object, up to exactly
    // kMaxPayloadBytes.
    QByteArray padded = R"({"action":"stop"})";
    padded.append(QByteArray(kMaxPayloadBytes - padded.size(), ' '));
    EXPECT_TRUE(ParseMqttCommand(TMqttRoute::Command, padded).Command.has_value());
    padded.append(' ');
    // One byte more is refused, so the limit itself is still accepted.
    EXPECT_FALSE(ParseMqttCommand(TMqttRoute::Command, padded).Command.has_value());
}

} // namespace
