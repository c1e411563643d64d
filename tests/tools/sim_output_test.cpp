/*
 * Tests the JSON writer and the simulator's text and JSON formatting of events and summaries,
 * checking JSON by parsing it back with Qt's QJsonDocument rather than comparing raw strings.
 * Frames are built from hex with Bytes and analysed with AnalyzeFrame. They are then wrapped in
 * event structs and passed to FormatEventJson, FormatEventText, DescribeCommand or DescribeState.
 * Summaries go from TSimStats through FormatSummaryJson and FormatSummaryText. Text output is
 * compared exactly or by substring, so any change in the formatters' wording or spacing must be
 * mirrored here.
 */
#include "sim_output.h"

#include "json_writer.h"
#include "protocol/frame_builder.h"
#include "support/bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Parses one line as a JSON object with Qt's parser; fails the test when it
// is not valid JSON.
QJsonObject ParseObject(const std::string& line)
{
    // The parse is checked with EXPECT rather than ASSERT, so a bad line records a failure and the
    // caller still gets an object, which is empty when the text was not a JSON object.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

// Builds a frame event with a fixed time of 1234 ms and a moving head state; ForMe and the focus,
// iris and zoom values are left at their defaults, which the tests below expect to be true, 50, 50
// and 0.
TFrameEvent MakeFrameEvent(const std::string& hex, TPresetOutcome preset = TPresetOutcome::None)
{
    TFrameEvent event;
    event.TimeMs = 1234;
    event.Bytes = Bytes(hex);
    // A leading 0xA0 selects Pelco-P analysis; any other first byte is read as Pelco-D.
    event.Analysis = AnalyzeFrame(event.Bytes[0] == 0xA0 ? TProtocol::PelcoP : TProtocol::PelcoD, event.Bytes);
    event.Preset = preset;
    event.State.Pan = 12.5;
    event.State.Tilt = -3.25;
    event.State.PanSpeed = 32;
    event.State.ZoomMotion = 1;
    // These preset numbers appear in the text line as "presets: 1 5" and in JSON as an array.
    event.State.Presets = {1, 5};
    return event;
}

TEST(JsonWriterTest, StringsAreEscapedAndParseBack)
{
    struct TCase {
        std::string Text;
        QString Expected;
    };
    // Valid UTF-8, including four-byte sequences, must come back unchanged, and the explicit
    // lengths keep the embedded NUL in both strings. Invalid sequences (a lone lead byte, an
    // overlong form, an encoded surrogate) are expected back as Latin-1 characters, one per byte,
    // rather than dropped or replaced.
    const TCase cases[] = {
        {"plain", "plain"},
        {"quote \" and backslash \\", "quote \" and backslash \\"},
        {"line\nfeed\rtab\t", "line\nfeed\rtab\t"},
        {std::string("nul\0bell\x07" "del\x7F", 12), QString::fromLatin1("nul\0bell\x07" "del\x7F", 12)},
        {"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"\xE2\x82\xAC and \xF0\x9F\x93\xB7", QString::fromUtf8("\xE2\x82\xAC and \xF0\x9F\x93\xB7")},
        // Bytes that are no UTF-8 are the 8-bit characters they stand for.
        {"Kam\xEAra", QString::fromLatin1("Kam\xEAra")},
        {"\xC3", QString::fromLatin1("\xC3")},
        {"\xC0\xAF", QString::fromLatin1("\xC0\xAF")},     // overlong
        {"\xED\xA0\x80", QString::fromLatin1("\xED\xA0\x80")}, // a surrogate
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each case goes through a one-field object, and Text() gives the finished JSON line.
        const std::string json = TJsonObject().String("text", c.Text).Text();
        const QJsonObject object = ParseObject(json);
        EXPECT_EQ(object["text"].toString(), c.Expected);
        // No byte below 0x20 may appear raw in the output, so newline, tab, NUL and the other
        // control characters must all be escaped.
        for (const char byte : json)
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20) << "raw control byte in " << json;
    }
}

TEST(JsonWriterTest, NumbersStayValidJson)
{
    // 1e300 must survive as a number and NaN, which JSON cannot express, must become null. The
    // negative-zero and maximum unsigned fields are checked only by the whole line parsing.
    const std::string json = TJsonObject()
                                 .Number("big", 1e300, 2)
                                 .Number("nan", std::nan(""), 2)
                                 .Number("negative zero", -0.0001, 2)
                                 .Integer("int", -5)
                                 .Unsigned("count", 18446744073709551615ull)
                                 .Text();
    const QJsonObject object = ParseObject(json);
    EXPECT_DOUBLE_EQ(object["big"].toDouble(), 1e300);
    EXPECT_TRUE(object["nan"].isNull());
    EXPECT_EQ(object["int"].toInt(), -5);
}

TEST(SimOutputTest, FrameJsonHasTheBytesTheCommandAndTheState)
{
    // In this Pelco-D frame the checksum 5C is the low byte of 01+00+0C+10+3F. The test expects
    // left and up with speeds 0x10 = 16 and 0x3F = 63, reported as pan -16 and tilt -63.
    const QJsonObject object = ParseObject(FormatEventJson(MakeFrameEvent("FF 01 00 0C 10 3F 5C")));
    EXPECT_EQ(object["type"].toString(), "frame");
    // time is given in seconds, so 1234 ms becomes 1.234.
    EXPECT_DOUBLE_EQ(object["time"].toDouble(), 1.234);
    EXPECT_EQ(object["bytes"].toString(), "FF 01 00 0C 10 3F 5C");
    EXPECT_EQ(object["protocol"].toString(), "Pelco-D");
    EXPECT_EQ(object["address"].toInt(), 1);
    EXPECT_EQ(object["id"].toInt(), 1);
    EXPECT_TRUE(object["for_me"].toBool());
    EXPECT_TRUE(object["recognised"].toBool());
    EXPECT_EQ(object["commands"].toArray(), QJsonArray({"left", "up"}));
    EXPECT_EQ(object["pan"].toInt(), -16);
    EXPECT_EQ(object["tilt"].toInt(), -63);
    // Without a preset command the preset key is still written, as null.
    EXPECT_TRUE(object["preset"].isNull());
    EXPECT_EQ(object["description"].toString(), "left 16, up 63");

    const QJsonObject state = object["state"].toObject();
    EXPECT_DOUBLE_EQ(state["pan"].toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(state["tilt"].toDouble(), -3.25);
    EXPECT_DOUBLE_EQ(state["focus"].toDouble(), 50.0);
    EXPECT_EQ(state["pan_speed"].toInt(), 32);
    EXPECT_EQ(state["zoom_motion"].toInt(), 1);
    // moving is derived from the state: pan speed 32 and zoom motion 1 are set, so the head counts
    // as moving.
    EXPECT_TRUE(state["moving"].toBool());
    EXPECT_EQ(state["presets"].toArray(), QJsonArray({1, 5}));
}

TEST(SimOutputTest, PelcoPPresetFrameJsonNamesTheDeviceAndTheOutcome)
{
    // Pelco-P numbers devices from address 0, so address 0 is reported as id 1, while the Pelco-D
    // frame above gives address 1 as id 1.
    TFrameEvent event = MakeFrameEvent("A0 00 00 03 00 05 AF 09", TPresetOutcome::Replaced);
    // for_me follows the event's ForMe flag, which is cleared here by hand.
    event.ForMe = false;
    const QJsonObject object = ParseObject(FormatEventJson(event));
    EXPECT_EQ(object["protocol"].toString(), "Pelco-P");
    EXPECT_EQ(object["address"].toInt(), 0);
    EXPECT_EQ(object["id"].toInt(), 1);
    EXPECT_FALSE(object["for_me"].toBool());
    EXPECT_EQ(object["commands"].toArray(), QJsonArray({"preset_set"}));
    EXPECT_EQ(object["preset"].toInt(), 5);
    EXPECT_EQ(object["preset_result"].toString(), "replaced");
}

TEST(SimOutputTest, EveryOtherEventIsOneJsonObject)
{
    TFaultEvent fault;
    // The last byte is 24 while 01+00+02+20+00 sums to 0x23, so the analysis reports a checksum
    // fault.
    fault.Bytes = Bytes("FF 01 00 02 20 00 24");
    fault.Analysis = AnalyzeFrame(TProtocol::PelcoD, fault.Bytes);
    QJsonObject object = ParseObject(FormatEventJson(fault));
    EXPECT_EQ(object["type"].toString(), "fault");
    EXPECT_EQ(object["fault"].toString(), "checksum incorrect");
    EXPECT_EQ(object["message"].toString(), "Frame checksum incorrect");
    EXPECT_EQ(object["bytes"].toString(), "FF 01 00 02 20 00 24");

    // A garbage event reports how many bytes it holds as count, alongside the bytes themselves.
    object = ParseObject(FormatEventJson(TGarbageEvent{5, Bytes("00 11 22")}));
    EXPECT_EQ(object["type"].toString(), "garbage");
    EXPECT_EQ(object["count"].toInt(), 3);
    EXPECT_EQ(object["bytes"].toString(), "00 11 22");

    // Step 2 of 3 with written set; the analysis is filled after construction because it needs the
    // bytes.
    TSentEvent sent{2500, Bytes("FF 01 00 07 00 05 0D"), {}, 2, 3, true};
    sent.Analysis = AnalyzeFrame(TProtocol::PelcoD, sent.Bytes);
    object = ParseObject(FormatEventJson(sent));
    EXPECT_EQ(object["type"].toString(), "sent");
    EXPECT_EQ(object["step"].toInt(), 2);
    EXPECT_EQ(object["steps"].toInt(), 3);
    EXPECT_TRUE(object["written"].toBool());
    EXPECT_TRUE(object["frame"].toBool());
    EXPECT_EQ(object["commands"].toArray(), QJsonArray({"preset_goto"}));

    // Two bytes make no frame, so frame is false and the commands key is left out rather than
    // written empty.
    object = ParseObject(FormatEventJson(TSentEvent{0, Bytes("01 02"), {}, 1, 1, false}));
    EXPECT_FALSE(object["frame"].toBool());
    EXPECT_FALSE(object["written"].toBool());
    EXPECT_FALSE(object.contains("commands"));

    // A status event takes its JSON type from its second field, and its extra pairs become their
    // own keys, escaped like any other string.
    const TStatusEvent status{0, "pty", "Serial port \"x\"", {{"path", "/tmp/odd \"name\"\n"}}, true};
    object = ParseObject(FormatEventJson(status));
    EXPECT_EQ(object["type"].toString(), "pty");
    EXPECT_EQ(object["path"].toString(), "/tmp/odd \"name\"\n");
    EXPECT_EQ(object["message"].toString(), "Serial port \"x\"");
}

TEST(SimOutputTest, SummaryJsonCountsEveryCommand)
{
    TSimStats stats;
    stats.Frames = 9;
    stats.GarbageBytes = 14;
    stats.ChecksumFaults = 2;
    stats.Commands[static_cast<size_t>(TSimCommand::ZoomIn)] = 4;
    const QJsonObject object = ParseObject(FormatSummaryJson(stats, TPositionerState(), 61000));
    EXPECT_EQ(object["type"].toString(), "summary");
    EXPECT_EQ(object["frames"].toInt(), 9);
    EXPECT_EQ(object["garbage_bytes"].toInt(), 14);
    EXPECT_EQ(object["checksum_faults"].toInt(), 2);
    const QJsonObject commands = object["commands"].toObject();
    // Every command has a key even when its count is zero, so the object's size equals
    // kSimCommandCount.
    EXPECT_EQ(commands.size(), static_cast<qsizetype>(kSimCommandCount));
    EXPECT_EQ(commands["zoom_in"].toInt(), 4);
    EXPECT_EQ(commands["preset_goto"].toInt(), 0);
    EXPECT_TRUE(object["state"].isObject());
}

TEST(SimOutputTest, TextLinesShowBytesCommandAndState)
{
    const std::string line = FormatEventText(MakeFrameEvent("FF 01 00 0C 10 3F 5C"));
    // The line holds the time in seconds padded to nine characters, << for a received frame, the
    // bytes, the decoded command and the state; tilt -3.25 prints with one decimal as -3.2.
    EXPECT_EQ(line, "[    1.234] << FF 01 00 0C 10 3F 5C  Pelco-D id 1: left 16, up 63 | pan 12.5 tilt -3.2 zoom 0 "
                    "focus 50 iris 50 | moving: pan +32/s, zoom in | presets: 1 5");

    TFrameEvent other = MakeFrameEvent("A0 01 00 00 00 00 AF 0E");
    other.ForMe = false;
    // Address 01 is Pelco-P id 2, and a frame meant for another device is still described, with "-
    // not for me" appended.
    EXPECT_NE(FormatEventText(other).find("Pelco-P id 2: stop - not for me"), std::string::npos);

    TFaultEvent fault;
    fault.Bytes = Bytes("A0 00 00 02 20 00 00 2D");
    fault.Analysis = AnalyzeFrame(TProtocol::PelcoP, fault.Bytes);
    // The seventh byte should be the Pelco-P end byte AF but is 00, which is reported as the
    // footer fault; a fault line has no state part.
    EXPECT_EQ(FormatEventText(fault), "[    0.000] << A0 00 00 02 20 00 00 2D  Pelco-P footer not exists");

    const std::vector<uint8_t> noise(100, 0x55);
    const std::string garbage = FormatEventText(TGarbageEvent{0, noise});
    // A 100-byte run is cut to a few bytes followed by "...", with the true count kept in the
    // message.
    EXPECT_NE(garbage.find("55 ...  garbage, 100 bytes"), std::string::npos) << garbage;
    EXPECT_LT(garbage.size(), 200u) << "a long run is shortened on screen";
}

TEST(SimOutputTest, DescribeCommandTable)
{
    struct TCase {
        std::string Frame;
        TPresetOutcome Preset;
        std::string Text;
    };
    // Speeds come from the data bytes (0x40 = 64, 0x20 = 32), and a preset outcome adds its word
    // in brackets. The Pelco-P focus row gives the same words as the Pelco-D one, and an unknown
    // command prints its two command bytes in hex.
    const TCase cases[] = {
        {"FF 01 00 00 00 00 01", TPresetOutcome::None, "stop"},
        {"FF 01 00 02 40 00 43", TPresetOutcome::None, "right 64"},
        {"FF 01 00 10 00 20 31", TPresetOutcome::None, "down 32"},
        {"FF 01 00 20 00 00 21", TPresetOutcome::None, "zoom in"},
        {"FF 01 00 80 00 00 81", TPresetOutcome::None, "focus far"},
        {"A0 00 01 00 00 00 AF 0E", TPresetOutcome::None, "focus far"},
        {"FF 01 04 00 00 00 05", TPresetOutcome::None, "iris close"},
        {"FF 01 00 03 00 05 09", TPresetOutcome::Stored, "preset set 5 (stored)"},
        {"FF 01 00 07 00 09 11", TPresetOutcome::NotStored, "preset go to 9 (not stored)"},
        {"FF 01 01 03 00 05 0A", TPresetOutcome::None, "not recognised (command 01 03)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        const auto bytes = Bytes(c.Frame);
        const TFrameAnalysis a = AnalyzeFrame(bytes[0] == 0xA0 ? TProtocol::PelcoP : TProtocol::PelcoD, bytes);
        EXPECT_EQ(DescribeCommand(a, bytes, c.Preset), c.Text);
    }
}

TEST(SimOutputTest, SummaryTextListsTheCounts)
{
    TSimStats stats;
    stats.Frames = 3;
    stats.PelcoDFrames = 2;
    stats.PelcoPFrames = 1;
    stats.GarbageBytes = 7;
    stats.ChecksumFaults = 1;
    // Only commands with a nonzero count are listed, named as in the descriptions; with none at
    // all the line reads "Commands: none".
    stats.Commands[static_cast<size_t>(TSimCommand::Stop)] = 2;
    stats.Commands[static_cast<size_t>(TSimCommand::PresetGoto)] = 1;
    // 2500 ms shows as 2.5 s, and counts left unset, such as footer faults, are still listed as 0.
    const std::string text = FormatSummaryText(stats, TPositionerState(), 2500);
    EXPECT_NE(text.find("Summary after 2.5 s:"), std::string::npos) << text;
    EXPECT_NE(text.find("Frames: 3 (Pelco-D 2, Pelco-P 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Commands: stop 2, preset go to 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Garbage bytes: 7, checksum faults: 1, footer faults: 0"), std::string::npos) << text;

    EXPECT_NE(FormatSummaryText(TSimStats(), TPositionerState(), 0).find("Commands: none"), std::string::npos);
}

TEST(SimOutputTest, ExtendedCommandsAreNamedWithWhatTheHeadDid)
{
    struct TCase {
        std::string Frame;
        TPresetOutcome Preset;
        TExtendedOutcome Extended;
        std::string Text;
    };
    // Extended commands carry their value in the data bytes, so 0x3039 = 12345 is shown as 123.45
    // degrees and 0x21 as preset 33. The head's outcome is added in brackets, and a flipped preset
    // go-to reads "(flip)".
    const TCase cases[] = {
        {"FF 01 00 4B 30 39 B5", TPresetOutcome::None, TExtendedOutcome::Done, "set pan position 123.45 deg"},
        {"FF 01 00 1F 00 01 21", TPresetOutcome::None, TExtendedOutcome::Recording,
         "set pattern start 1 (recording)"},
        {"FF 01 00 0F 00 00 10", TPresetOutcome::None, TExtendedOutcome::NotSimulated, "remote reset (not simulated)"},
        {"FF 01 00 07 00 21 29", TPresetOutcome::Flipped, TExtendedOutcome::None, "preset go to 33 (flip)"},
        // Standard frames read as they always did.
        {"FF 01 08 00 00 00 09", TPresetOutcome::None, TExtendedOutcome::None, "not recognised (command 08 00)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        const auto bytes = Bytes(c.Frame);
        const TFrameAnalysis a = AnalyzeFrame(TProtocol::PelcoD, bytes);
        EXPECT_EQ(DescribeCommand(a, bytes, c.Preset, c.Extended), c.Text);
    }

    // The JSON form names the same extended command in snake_case and reports its outcome under
    // extended_result.
    TFrameEvent event = MakeFrameEvent("FF 01 00 4B 30 39 B5");
    event.Extended = TExtendedOutcome::Done;
    const QJsonObject object = ParseObject(FormatEventJson(event));
    EXPECT_EQ(object["commands"].toArray(), QJsonArray({"set_pan_position"}));
    EXPECT_EQ(object["extended_result"].toString(), "done");
    EXPECT_EQ(object["description"].toString(), "set pan position 123.45 deg");
}

TEST(SimOutputTest, StateShowsAuxiliariesAndPatternsOnlyWhenThereAreAny)
{
    TPositionerState state;
    // A default state is at rest with focus and iris at 50; the auxiliary, pattern and
    // running-pattern parts are appended only when they have something to show.
    EXPECT_EQ(DescribeState(state), "pan 0.0 tilt 0.0 zoom 0 focus 50 iris 50 | still");
    state.Auxiliaries = {1, 3};
    state.Patterns = {2};
    state.RunningPattern = 2;
    EXPECT_EQ(DescribeState(state),
              "pan 0.0 tilt 0.0 zoom 0 focus 50 iris 50 | still | aux: 1 3 | patterns: 2 | running pattern 2");
    // Clearing the running pattern and setting a recording one swaps which pattern phrase appears.
    state.RunningPattern.reset();
    state.RecordingPattern = 4;
    EXPECT_NE(DescribeState(state).find("| recording pattern 4"), std::string::npos);

    TFrameEvent event = MakeFrameEvent("FF 01 00 09 00 03 0D");
    event.State = state;
    // In JSON the state still carries running_pattern, written as null when none is running.
    const QJsonObject json = ParseObject(FormatEventJson(event))["state"].toObject();
    EXPECT_EQ(json["auxiliaries"].toArray(), QJsonArray({1, 3}));
    EXPECT_EQ(json["patterns"].toArray(), QJsonArray({2}));
    EXPECT_EQ(json["recording_pattern"].toInt(), 4);
    EXPECT_TRUE(json["running_pattern"].isNull());
}

TEST(SimOutputTest, AReplyIsOneLineAndOneObject)
{
    // The reply value 0x3039 = 12345 is read as hundredths of a degree, so the text reads 123.45
    // deg while JSON keeps the raw 12345; >> marks a frame sent by the simulator.
    TReplyEvent reply{1234, Bytes("FF 01 00 59 30 39 C3"), {}};
    reply.Description = DescribeFrame(reply.Bytes);
    EXPECT_EQ(FormatEventText(reply), "[    1.234] >> FF 01 00 59 30 39 C3  Pelco-D id 1: pan position reply 123.45 deg");
    const QJsonObject object = ParseObject(FormatEventJson(reply));
    EXPECT_EQ(object["type"].toString(), "reply");
    EXPECT_EQ(object["protocol"].toString(), "Pelco-D");
    EXPECT_EQ(object["id"].toInt(), 1);
    EXPECT_EQ(object["command"].toString(), "pan_position_reply");
    EXPECT_EQ(object["value"].toInt(), 12345);

    TSimStats stats;
    stats.Replies = 2;
    // The replies line appears in the text summary only when at least one reply was sent, while
    // the JSON summary carries the count as a field.
    EXPECT_NE(FormatSummaryText(stats, TPositionerState(), 0).find("Replies to position queries: 2"),
              std::string::npos);
    EXPECT_EQ(FormatSummaryText(TSimStats(), TPositionerState(), 0).find("Replies"), std::string::npos);
    EXPECT_EQ(ParseObject(FormatSummaryJson(stats, TPositionerState(), 0))["replies"].toInt(), 2);
}

} // namespace
