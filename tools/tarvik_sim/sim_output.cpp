/*
 * Turns each simulator event and the exit summary into one output line, either readable text or a
 * single JSON object. FormatEventText and FormatEventJson use std::visit to dispatch on the
 * TSimEvent alternative to a Text or Json overload for that event type. Shared helpers describe
 * decoded commands, positioner state and outcomes. DescribeCommand and DescribeState feed both
 * forms. TSimOutput::Write drops everything but setup status events in quiet mode, then writes the
 * line and flushes it. Command names come from one table indexed by the command's enum value,
 * which gives a readable name and a JSON key.
 */
#include "sim_output.h"

#include "common/hex_line.h"
#include "json_writer.h"

#include <cstdio>
#include <algorithm>
#include <cstdint>

namespace {

// A long run of noise is shortened on screen; JSON keeps every byte.
constexpr size_t kMaxTextBytes = 48;

// Text is the readable name used in description lines and the summary. Key is the snake_case name
// used as a JSON value or key.
struct TCommandName {
    std::string_view Text;
    std::string_view Key;
};

// Indexed by static_cast<size_t>(TSimCommand), so the rows must stay in the enum's order. Adding a
// command means adding a row at the same position.
constexpr TCommandName kCommandNames[kSimCommandCount] = {
    {"stop", "stop"},
    {"left", "left"},
    {"right", "right"},
    {"up", "up"},
    {"down", "down"},
    {"zoom in", "zoom_in"},
    {"zoom out", "zoom_out"},
    {"focus near", "focus_near"},
    {"focus far", "focus_far"},
    {"iris open", "iris_open"},
    {"iris close", "iris_close"},
    {"preset set", "preset_set"},
    {"preset clear", "preset_clear"},
    {"preset go to", "preset_goto"},
    {"set auxiliary", "aux_set"},
    {"clear auxiliary", "aux_clear"},
    {"set pattern start", "pattern_start"},
    {"set pattern stop", "pattern_stop"},
    {"run pattern", "pattern_run"},
    {"set zero position", "set_zero_position"},
    {"set pan position", "set_pan_position"},
    {"set tilt position", "set_tilt_position"},
    {"set zoom position", "set_zoom_position"},
    {"query pan position", "query_pan_position"},
    {"query tilt position", "query_tilt_position"},
    {"query zoom position", "query_zoom_position"},
    {"other extended", "other_extended"},
    {"not recognised", "not_recognised"},
};

// Formats in two passes. The first snprintf, with a null buffer, only measures the output. The
// buffer then gets one extra byte for the terminator, which the resize drops. Example: "%+d/s"
// with 5 measures 4, fills 5 bytes and returns "+5/s". A format error or empty output gives an
// empty string.
std::string Printf(const char* format, auto... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(length));
    return text;
}

// "FF 01 00", without the leading blank of the echo line.
std::string HexText(const std::vector<uint8_t>& bytes, size_t limit = SIZE_MAX)
{
    // Shows at most `limit` bytes and marks a cut with " ...". Example: 60 garbage bytes with
    // limit 48 print 48 hex pairs followed by " ...". The default limit shows every byte.
    const size_t shown = std::min(bytes.size(), limit);
    std::string text = HexEchoLine("", bytes.data(), shown);
    if (!text.empty())
        text.erase(0, 1);
    if (shown < bytes.size())
        text += " ...";
    return text;
}

// Seconds with millisecond digits, padded to nine characters so that the columns line up. Example:
// 1234 ms becomes "[    1.234]".
std::string TimeText(uint32_t timeMs) { return Printf("[%9.3f]", timeMs / 1000.0); }

double Seconds(uint32_t timeMs) { return timeMs / 1000.0; }

// None gives an empty view. Callers test for that to decide whether to add a preset result at all.
std::string_view PresetOutcomeKey(TPresetOutcome outcome)
{
    switch (outcome) {
    case TPresetOutcome::Stored: return "stored";
    case TPresetOutcome::Replaced: return "replaced";
    case TPresetOutcome::Cleared: return "cleared";
    case TPresetOutcome::Recalled: return "recalled";
    case TPresetOutcome::NotStored: return "not stored";
    case TPresetOutcome::Flipped: return "flip";
    case TPresetOutcome::ZeroPan: return "zero pan";
    case TPresetOutcome::None: break;
    }
    return "";
}

// Done and None both give an empty view, so a text description gets no suffix for them.
// AddFrameFields spells Done out as "done" itself.
std::string_view ExtendedOutcomeKey(TExtendedOutcome outcome)
{
    switch (outcome) {
    case TExtendedOutcome::NotSimulated: return "not simulated";
    case TExtendedOutcome::OutOfRange: return "out of range, ignored";
    case TExtendedOutcome::Recording: return "recording";
    case TExtendedOutcome::PatternStored: return "stored";
    case TExtendedOutcome::NotRecording: return "not recording";
    case TExtendedOutcome::Running: return "running";
    case TExtendedOutcome::NotStored: return "not stored";
    case TExtendedOutcome::Empty: return "empty";
    case TExtendedOutcome::NotWhileRecording: return "not while recording";
    case TExtendedOutcome::Done:
    case TExtendedOutcome::None: break;
    }
    return "";
}

// Joins the numbers with the separator and adds none at the ends. An empty list gives an empty
// string, so the JSON wrappers produce "[]".
std::string NumberList(const std::vector<uint8_t>& numbers, std::string_view separator)
{
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text += separator;
        text += std::to_string(numbers[i]);
    }
    return text;
}

// A JSON literal for use with Raw: the number, or null when unset.
std::string OptionalJson(const std::optional<uint8_t>& number)
{
    return number ? std::to_string(*number) : std::string("null");
}

// JSON key for a fault. None and any unlisted value give "none".
std::string_view FaultKey(TFrameFault fault)
{
    switch (fault) {
    case TFrameFault::FooterMissing: return "footer missing";
    case TFrameFault::ChecksumIncorrect: return "checksum incorrect";
    case TFrameFault::None: break;
    }
    return "none";
}

// The protocol name and the device ID from DeviceIdOf. The JSON form also reports the frame's raw
// address field beside it.
std::string FrameHeading(const TFrameAnalysis& analysis)
{
    return Printf("%s id %u", std::string(ProtocolName(analysis.Protocol)).c_str(),
                  static_cast<unsigned>(DeviceIdOf(analysis)));
}

// The sign is always shown. Example: 5 gives "+5/s" and -12 gives "-12/s".
std::string SignedSpeed(int speed) { return Printf("%+d/s", speed); }

// The sign of a lens motion selects the word. Zero gives an empty view, which MotionText's add()
// skips.
std::string_view LensMotion(int motion, std::string_view up, std::string_view down)
{
    return motion > 0 ? up : (motion < 0 ? down : std::string_view());
}

// Pan and tilt are listed only when their speed is non-zero, and each lens part only when it is
// moving. Example: PanSpeed 10 and ZoomMotion -1 give "pan +10/s, zoom out". An empty result means
// the head is still.
std::string MotionText(const TPositionerState& state)
{
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += ", ";
        text += part;
    };
    if (state.PanSpeed != 0)
        add("pan " + SignedSpeed(state.PanSpeed));
    if (state.TiltSpeed != 0)
        add("tilt " + SignedSpeed(state.TiltSpeed));
    add(LensMotion(state.ZoomMotion, "zoom in", "zoom out"));
    add(LensMotion(state.FocusMotion, "focus far", "focus near"));
    add(LensMotion(state.IrisMotion, "iris open", "iris close"));
    return text;
}

// Positions are written with two decimals, and the speed and motion fields as integers. Preset,
// auxiliary and pattern lists become raw arrays. Patterns not being recorded or run become null.
std::string StateJson(const TPositionerState& state)
{
    return TJsonObject()
        .Number("pan", state.Pan, 2)
        .Number("tilt", state.Tilt, 2)
        .Number("zoom", state.Zoom, 2)
        .Number("focus", state.Focus, 2)
        .Number("iris", state.Iris, 2)
        .Integer("pan_speed", state.PanSpeed)
        .Integer("tilt_speed", state.TiltSpeed)
        .Integer("zoom_motion", state.ZoomMotion)
        .Integer("focus_motion", state.FocusMotion)
        .Integer("iris_motion", state.IrisMotion)
        .Boolean("moving", state.Moving())
        .Raw("presets", "[" + NumberList(state.Presets, ",") + "]")
        .Raw("auxiliaries", "[" + NumberList(state.Auxiliaries, ",") + "]")
        .Raw("patterns", "[" + NumberList(state.Patterns, ",") + "]")
        .Raw("recording_pattern", OptionalJson(state.RecordingPattern))
        .Raw("running_pattern", OptionalJson(state.RunningPattern))
        .Text();
}

// list.size() > 1 means something already follows the opening bracket, so a comma is needed before
// the next key.
std::string CommandsJson(const TFrameAnalysis& analysis, std::span<const uint8_t> frame)
{
    std::string list = "[";
    for (const TSimCommand command : CommandsOf(analysis, frame)) {
        if (list.size() > 1)
            list += ',';
        list += JsonString(CommandKey(command));
    }
    return list + "]";
}

// The decoded fields a frame and a sent step have in common.
void AddFrameFields(TJsonObject& json, const TFrameAnalysis& analysis, const std::vector<uint8_t>& bytes,
                    TPresetOutcome preset, TExtendedOutcome extended = TExtendedOutcome::None)
{
    json.String("protocol", ProtocolName(analysis.Protocol))
        .Unsigned("address", analysis.Address)
        .Unsigned("id", DeviceIdOf(analysis))
        .Boolean("recognised", analysis.Recognised)
        .Raw("commands", CommandsJson(analysis, bytes))
        .Integer("pan", analysis.Pan)
        .Integer("tilt", analysis.Tilt);
    // The "preset" key is always written, as null unless the frame carries a preset action, so
    // scripts can read one key without testing for it.
    if (analysis.PresetAction != TPresetAction::None)
        json.Unsigned("preset", analysis.PresetNumber);
    else
        json.Null("preset");
    if (preset != TPresetOutcome::None)
        json.String("preset_result", PresetOutcomeKey(preset));
    // Extended outcomes that ExtendedOutcomeKey leaves empty for Done still reach JSON as "done".
    if (extended != TExtendedOutcome::None)
        json.String("extended_result", extended == TExtendedOutcome::Done ? "done" : ExtendedOutcomeKey(extended));
    json.String("description", DescribeCommand(analysis, bytes, preset, extended));
}

// The layout is "[time] << bytes  heading: command", then " - not for me" for a frame addressed to
// another device, then " | " and the state after the frame.
std::string Text(const TFrameEvent& e)
{
    std::string line = TimeText(e.TimeMs) + " << " + HexText(e.Bytes) + "  " + FrameHeading(e.Analysis) + ": " +
                       DescribeCommand(e.Analysis, e.Bytes, e.Preset, e.Extended);
    if (!e.ForMe)
        line += " - not for me";
    return line + " | " + DescribeState(e.State);
}

// A rejected candidate has no trustworthy heading, so only its bytes and the fault message are
// shown.
std::string Text(const TFaultEvent& e)
{
    return TimeText(e.TimeMs) + " << " + HexText(e.Bytes) + "  " + std::string(FaultMessage(e.Analysis.Fault));
}

// Long noise is cut to kMaxTextBytes on screen, but the count is of every byte. The plural handles
// a count of one: "1 byte".
std::string Text(const TGarbageEvent& e)
{
    return TimeText(e.TimeMs) + " << " + HexText(e.Bytes, kMaxTextBytes) +
           Printf("  garbage, %zu byte%s", e.Bytes.size(), e.Bytes.size() == 1 ? "" : "s");
}

// ">>" marks bytes going towards the station. A step that is not one valid frame shows only its
// bytes and its step counter, for example "(macro step 2 of 5, not written)".
std::string Text(const TSentEvent& e)
{
    std::string line = TimeText(e.TimeMs) + " >> " + HexText(e.Bytes, kMaxTextBytes) + "  ";
    if (e.Analysis.Valid)
        line += FrameHeading(e.Analysis) + ": " + DescribeCommand(e.Analysis, e.Bytes) + " ";
    line += Printf("(macro step %zu of %zu%s)", e.Step, e.Steps, e.Written ? "" : ", not written");
    return line;
}

// Only the message appears in text. Kind and Fields are written only in the JSON form.
std::string Text(const TStatusEvent& e) { return TimeText(e.TimeMs) + " " + e.Message; }

std::string Text(const TReplyEvent& e)
{
    return TimeText(e.TimeMs) + " >> " + HexText(e.Bytes) + "  " + DescriptionLine(e.Description);
}

// Time is written in seconds to three decimals. Unlike the text line, the bytes are never
// shortened here.
std::string Json(const TFrameEvent& e)
{
    TJsonObject json;
    json.String("type", "frame").Number("time", Seconds(e.TimeMs), 3).String("bytes", HexText(e.Bytes));
    AddFrameFields(json, e.Analysis, e.Bytes, e.Preset, e.Extended);
    json.Boolean("for_me", e.ForMe).Raw("state", StateJson(e.State));
    return json.Text();
}

std::string Json(const TFaultEvent& e)
{
    return TJsonObject()
        .String("type", "fault")
        .Number("time", Seconds(e.TimeMs), 3)
        .String("bytes", HexText(e.Bytes))
        .String("protocol", ProtocolName(e.Analysis.Protocol))
        .String("fault", FaultKey(e.Analysis.Fault))
        .String("message", FaultMessage(e.Analysis.Fault))
        .Text();
}

std::string Json(const TGarbageEvent& e)
{
    return TJsonObject()
        .String("type", "garbage")
        .Number("time", Seconds(e.TimeMs), 3)
        .String("bytes", HexText(e.Bytes))
        .Unsigned("count", e.Bytes.size())
        .Text();
}

// "frame" tells scripts whether the decoded fields follow. Steps that are not a valid frame carry
// only bytes, counters and the written flag.
std::string Json(const TSentEvent& e)
{
    TJsonObject json;
    json.String("type", "sent")
        .Number("time", Seconds(e.TimeMs), 3)
        .String("bytes", HexText(e.Bytes))
        .Unsigned("step", e.Step)
        .Unsigned("steps", e.Steps)
        .Boolean("written", e.Written)
        .Boolean("frame", e.Analysis.Valid);
    if (e.Analysis.Valid)
        AddFrameFields(json, e.Analysis, e.Bytes, TPresetOutcome::None);
    return json.Text();
}

std::string Json(const TReplyEvent& e)
{
    TJsonObject json;
    json.String("type", "reply")
        .Number("time", Seconds(e.TimeMs), 3)
        .String("bytes", HexText(e.Bytes))
        .String("protocol", ProtocolName(e.Description.Protocol))
        .Unsigned("id", e.Description.DeviceID)
        .String("command", CommandKindKey(e.Description.Kind));
    // Only the first parameter of the description is written, and only when the reply has one.
    if (!e.Description.Parameters.empty())
        json.Integer("value", e.Description.Parameters.front().Value);
    return json.String("description", e.Description.Text).Text();
}

// The status Kind becomes the JSON type, and each field becomes a string member after the time.
std::string Json(const TStatusEvent& e)
{
    TJsonObject json;
    json.String("type", e.Kind).Number("time", Seconds(e.TimeMs), 3);
    for (const auto& [key, value] : e.Fields)
        json.String(key, value);
    json.String("message", e.Message);
    return json.Text();
}

} // namespace

// Indexes the table without a range check, so `command` must be below kSimCommandCount.
std::string_view CommandText(TSimCommand command) { return kCommandNames[static_cast<size_t>(command)].Text; }

std::string_view CommandKey(TSimCommand command) { return kCommandNames[static_cast<size_t>(command)].Key; }

// Needs a valid analysis and at least six bytes, because bytes 2 to 5 are read below; otherwise it
// returns "not a frame". A frame whose only command is unrecognised but that describes as an
// extended command uses DescribeFrame's text plus its outcome. Other frames list each command name
// with its parameter.
std::string DescribeCommand(const TFrameAnalysis& analysis, std::span<const uint8_t> frame, TPresetOutcome preset,
                            TExtendedOutcome extended)
{
    if (!analysis.Valid || frame.size() < 6)
        return "not a frame";
    const std::vector<TSimCommand> commands = CommandsOf(analysis);
    if (commands.size() == 1 && commands[0] == TSimCommand::NotRecognised) {
        const TFrameDescription description = DescribeFrame(frame);
        if (ExtendedCommandOf(description.Kind)) {
            const std::string_view result = ExtendedOutcomeKey(extended);
            return description.Text + (result.empty() ? std::string() : " (" + std::string(result) + ")");
        }
    }
    // Pan and tilt speeds are printed as the raw byte values. Example: left with byte 4 = 0x20 and
    // up with byte 5 = 0x10 give "left 32, up 16".
    const unsigned panByte = frame[4];
    const unsigned tiltByte = frame[5];
    std::string text;
    for (const TSimCommand command : commands) {
        if (!text.empty())
            text += ", ";
        text += CommandText(command);
        switch (command) {
        case TSimCommand::Left:
        case TSimCommand::Right: text += Printf(" %u", panByte); break;
        case TSimCommand::Up:
        case TSimCommand::Down: text += Printf(" %u", tiltByte); break;
        case TSimCommand::PresetSet:
        case TSimCommand::PresetClear:
        case TSimCommand::PresetGoto: text += Printf(" %u", static_cast<unsigned>(analysis.PresetNumber)); break;
        case TSimCommand::NotRecognised:
            // Bytes 2 and 3 are shown in hex so that an unknown command can be read as it was on
            // the line, for example "not recognised (command 00 9B)".
            text += Printf(" (command %02X %02X)", static_cast<unsigned>(frame[2]), static_cast<unsigned>(frame[3]));
            break;
        default: break;
        }
    }
    // Adds the preset result in parentheses, as in "preset go to 5 (recalled)". Without an outcome
    // nothing is added.
    if (preset != TPresetOutcome::None)
        text += " (" + std::string(PresetOutcomeKey(preset)) + ")";
    return text;
}

std::string DescribeState(const TPositionerState& state)
{
    // Pan and tilt keep one decimal, and zoom, focus and iris none. Example: pan 12.34 prints as
    // "pan 12.3".
    std::string text = Printf("pan %.1f tilt %.1f zoom %.0f focus %.0f iris %.0f", state.Pan, state.Tilt, state.Zoom,
                              state.Focus, state.Iris);
    const std::string motion = MotionText(state);
    // Each later section appears only when it has something to show, so a plain still head ends at
    // "| still".
    text += motion.empty() ? " | still" : " | moving: " + motion;
    if (!state.Presets.empty())
        text += " | presets: " + NumberList(state.Presets, " ");
    if (!state.Auxiliaries.empty())
        text += " | aux: " + NumberList(state.Auxiliaries, " ");
    if (!state.Patterns.empty())
        text += " | patterns: " + NumberList(state.Patterns, " ");
    if (state.RecordingPattern)
        text += Printf(" | recording pattern %u", unsigned{*state.RecordingPattern});
    if (state.RunningPattern)
        text += Printf(" | running pattern %u", unsigned{*state.RunningPattern});
    return text;
}

std::string FormatEventText(const TSimEvent& event)
{
    // std::visit calls the Text overload for whichever alternative the variant holds. Every
    // TSimEvent alternative needs a Text and a Json overload, or this fails to compile.
    return std::visit([](const auto& e) { return Text(e); }, event);
}

std::string FormatEventJson(const TSimEvent& event)
{
    return std::visit([](const auto& e) { return Json(e); }, event);
}

std::string FormatSummaryText(const TSimStats& stats, const TPositionerState& state, uint32_t timeMs)
{
    // Only commands seen at least once are listed, in enum order. If none were seen, the line says
    // "none".
    std::string commands;
    for (size_t i = 0; i < kSimCommandCount; ++i) {
        if (stats.Commands[i] == 0)
            continue;
        if (!commands.empty())
            commands += ", ";
        commands += Printf("%s %llu", std::string(CommandText(static_cast<TSimCommand>(i))).c_str(),
                           static_cast<unsigned long long>(stats.Commands[i]));
    }
    // Widening to unsigned long long keeps %llu correct whatever type uint64_t is defined as.
    const auto count = [](uint64_t n) { return static_cast<unsigned long long>(n); };
    std::string text = Printf("Summary after %.1f s:\n", Seconds(timeMs));
    text += Printf("  Frames: %llu (Pelco-D %llu, Pelco-P %llu), not for me: %llu\n", count(stats.Frames),
                   count(stats.PelcoDFrames), count(stats.PelcoPFrames), count(stats.NotForMe));
    text += "  Commands: " + (commands.empty() ? std::string("none") : commands) + "\n";
    text += Printf("  Garbage bytes: %llu, checksum faults: %llu, footer faults: %llu\n", count(stats.GarbageBytes),
                   count(stats.ChecksumFaults), count(stats.FooterFaults));
    text += Printf("  Connections: %llu, macro steps sent: %llu, write failures: %llu\n", count(stats.Connections),
                   count(stats.StepsSent), count(stats.WriteFailures));
    // The replies line is printed only when at least one position query was answered.
    if (stats.Replies > 0)
        text += Printf("  Replies to position queries: %llu\n", count(stats.Replies));
    text += "  State: " + DescribeState(state);
    return text;
}

std::string FormatSummaryJson(const TSimStats& stats, const TPositionerState& state, uint32_t timeMs)
{
    TJsonObject commands;
    // Unlike the text summary, every command key is written even at zero, so scripts always see
    // the same set of keys.
    for (size_t i = 0; i < kSimCommandCount; ++i)
        commands.Unsigned(CommandKey(static_cast<TSimCommand>(i)), stats.Commands[i]);
    return TJsonObject()
        .String("type", "summary")
        .Number("time", Seconds(timeMs), 3)
        .Unsigned("frames", stats.Frames)
        .Unsigned("pelco_d_frames", stats.PelcoDFrames)
        .Unsigned("pelco_p_frames", stats.PelcoPFrames)
        .Unsigned("not_for_me", stats.NotForMe)
        .Unsigned("garbage_bytes", stats.GarbageBytes)
        .Unsigned("checksum_faults", stats.ChecksumFaults)
        .Unsigned("footer_faults", stats.FooterFaults)
        .Unsigned("connections", stats.Connections)
        .Unsigned("steps_sent", stats.StepsSent)
        .Unsigned("replies", stats.Replies)
        .Unsigned("write_failures", stats.WriteFailures)
        .Raw("commands", commands.Text())
        .Raw("state", StateJson(state))
        .Text();
}

void TSimOutput::Write(const TSimEvent& event)
{
    // In quiet mode only status events marked Setup get through, so the user still learns where to
    // connect. WriteSummary has no such filter, so the summary always prints.
    if (Mode.Quiet) {
        const auto* status = std::get_if<TStatusEvent>(&event);
        if (!status || !status->Setup)
            return;
    }
    WriteLine(Mode.Json ? FormatEventJson(event) : FormatEventText(event));
}

void TSimOutput::WriteSummary(const TSimStats& stats, const TPositionerState& state, uint32_t timeMs)
{
    WriteLine(Mode.Json ? FormatSummaryJson(stats, state, timeMs) : FormatSummaryText(stats, state, timeMs));
}

// Each line is flushed at once, so a script reading from a pipe sees every event as it happens and
// not when a buffer fills.
void TSimOutput::WriteLine(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), Stream);
    std::fputc('\n', Stream);
    std::fflush(Stream);
}
