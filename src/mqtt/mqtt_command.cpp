/*
 * Turns one MQTT message into a checked TMqttCommand, or into a refusal with a short reason, and
 * never into both. ParseMqttCommand is the only entry point: it rejects oversized payloads, then
 * picks a parser by the topic's route. The command topic carries a JSON object whose "action"
 * selects MoveFromJson, PresetFromJson, LensFromJson, PositionFromJson or RawFromJson. The move
 * topic carries words such as "left 32 0.5", and the three preset topics carry a bare number. Each
 * parser fills only the fields its action uses and shares the member readers for ranges, defaults
 * and error text.
 */
#include "mqtt/mqtt_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

#include "protocol/frame_builder.h"

namespace {

// A refusal carries no command, so a caller can test Command alone and read Error only when it is
// empty.
TMqttParsed Refused(const QString& error)
{
    return {std::nullopt, error};
}

// An acceptance leaves Error empty.
TMqttParsed Accepted(TMqttCommand command)
{
    return {std::move(command), {}};
}

// An integer member from `low` to `high`, or the fallback when it is absent.
bool IntegerMember(const QJsonObject& object, const char* name, int low, int high, int fallback, int& value,
                   QString& error)
{
    const QJsonValue member = object.value(QLatin1String(name));
    // An absent member takes the fallback without a range check, so a fallback outside low..high
    // still passes.
    if (member.isUndefined()) {
        value = fallback;
        return true;
    }
    // A non-number yields NaN here, and NaN != floor(NaN) makes the test below fail even before
    // isDouble is read.
    const double number = member.toDouble(std::nan(""));
    // Example with the pan range -63..63: 20 passes, 2.5 fails because floor(2.5) is 2, and 64
    // fails because it is above high.
    if (!member.isDouble() || number != std::floor(number) || number < low || number > high) {
        error = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(name)).arg(low).arg(high);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool NumberMember(const QJsonObject& object, const char* name, double low, double high, std::optional<double>& value,
                  QString& error)
{
    const QJsonValue member = object.value(QLatin1String(name));
    if (member.isUndefined())
        return true;
    // Written as a negated range test, so NaN also falls outside the range and is refused.
    if (!member.isDouble() || !(member.toDouble() >= low && member.toDouble() <= high)) {
        error = QStringLiteral("\"%1\" must be a number from %2 to %3").arg(QLatin1String(name)).arg(low).arg(high);
        return false;
    }
    // Set only on success; an absent member leaves `value` as it was, which is std::nullopt for
    // every caller here.
    value = member.toDouble();
    return true;
}

// "ttl" in seconds, a fraction allowed; 1 s when absent.
bool TimeToLive(const QJsonObject& object, int& milliseconds, QString& error)
{
    std::optional<double> seconds;
    // The allowed range is 0.05 s to kMaxTimeToLiveMs / 1000, which is 10 s.
    if (!NumberMember(object, "ttl", 0.05, kMaxTimeToLiveMs / 1000.0, seconds, error))
        return false;
    // Rounded to whole milliseconds; for example, 0.25 s gives 250 ms and 1.0004 s gives 1000 ms.
    milliseconds = seconds ? static_cast<int>(std::lround(*seconds * 1000.0)) : kDefaultTimeToLiveMs;
    return true;
}

bool StringMember(const QJsonObject& object, const char* name, QString& value, QString& error)
{
    const QJsonValue member = object.value(QLatin1String(name));
    // An absent member is undefined, not a string, so a missing member is refused with the same
    // message as a member of the wrong type.
    if (!member.isString()) {
        error = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(name));
        return false;
    }
    value = member.toString();
    return true;
}

TMqttParsed MoveFromJson(const QJsonObject& object)
{
    TMqttCommand command;
    command.Action = TMqttAction::Move;
    QString error;
    // The chain stops at the first failing member, so `error` names only that one. Pan and tilt
    // are signed speeds up to kMaxSpeed, and zoom is only a direction.
    if (!IntegerMember(object, "pan", -kMaxSpeed, kMaxSpeed, 0, command.Pan, error) ||
        !IntegerMember(object, "tilt", -kMaxSpeed, kMaxSpeed, 0, command.Tilt, error) ||
        !IntegerMember(object, "zoom", -1, 1, 0, command.Zoom, error) ||
        !TimeToLive(object, command.TimeToLiveMs, error))
        return Refused(error);
    // One frame carries either a pan/tilt movement or a zoom, not both.
    if (command.Zoom != 0 && (command.Pan != 0 || command.Tilt != 0))
        return Refused(QStringLiteral("zoom moves alone: pan and tilt must be 0 when zoom is set"));
    // All three zero means no movement at all, so the result becomes Stop. TimeToLiveMs keeps
    // whatever "ttl" gave.
    if (command.Pan == 0 && command.Tilt == 0 && command.Zoom == 0)
        command.Action = TMqttAction::Stop;
    return Accepted(command);
}

bool PresetCodeOf(const QString& op, uint8_t& code)
{
    // The three accepted words map to the engine's preset codes; any other word leaves `code`
    // untouched and returns false.
    if (op == QLatin1String("goto"))
        code = cmdPresetGoto;
    else if (op == QLatin1String("set"))
        code = cmdPresetSet;
    else if (op == QLatin1String("clear"))
        code = cmdPresetClear;
    else
        return false;
    return true;
}

TMqttParsed PresetFromJson(const QJsonObject& object)
{
    TMqttCommand command;
    command.Action = TMqttAction::Preset;
    QString op;
    QString error;
    int number = 0;
    if (!StringMember(object, "op", op, error))
        return Refused(error);
    if (!PresetCodeOf(op, command.Code))
        return Refused(QStringLiteral("\"op\" must be \"goto\", \"set\" or \"clear\""));
    // This check is needed because IntegerMember would accept an absent "number" with its fallback
    // 0, which is outside 1..255.
    if (!object.contains(QLatin1String("number")))
        return Refused(QStringLiteral("\"number\" is missing"));
    if (!IntegerMember(object, "number", 1, 255, 0, number, error))
        return Refused(error);
    command.Number = static_cast<uint8_t>(number);
    return Accepted(command);
}

// Focus: near, far; iris: open, close; both: stop.
TMqttParsed LensFromJson(const QJsonObject& object, bool focus)
{
    TMqttCommand command;
    command.Action = TMqttAction::Lens;
    QString op;
    QString error;
    // Both "op" and "ttl" are checked before "op" is interpreted, so a bad ttl is refused even
    // when "op" is "stop".
    if (!StringMember(object, "op", op, error) || !TimeToLive(object, command.TimeToLiveMs, error))
        return Refused(error);
    // "stop" halts either lens movement, so it becomes a plain Stop with no code.
    if (op == QLatin1String("stop")) {
        command.Action = TMqttAction::Stop;
        return Accepted(command);
    }
    // The same parser serves focus and iris; only the two accepted words and their codes differ.
    const char* first = focus ? "near" : "open";
    const char* second = focus ? "far" : "close";
    if (op == QLatin1String(first))
        command.Code = focus ? cmdFocusNearBit : cmdIrisOpen;
    else if (op == QLatin1String(second))
        command.Code = focus ? cmdFocusFarBit : cmdIrisClose;
    else
        return Refused(QStringLiteral("\"op\" must be \"%1\", \"%2\" or \"stop\"")
                           .arg(QLatin1String(first), QLatin1String(second)));
    return Accepted(command);
}

TMqttParsed PositionFromJson(const QJsonObject& object)
{
    TMqttCommand command;
    command.Action = TMqttAction::Position;
    QString error;
    std::optional<double> zoomPercent;
    // Each axis is optional but must be in range when present: pan 0..360, tilt -90..90, zoom
    // 0..100 percent.
    if (!NumberMember(object, "pan", 0.0, 360.0, command.PanDegrees, error) ||
        !NumberMember(object, "tilt", -90.0, 90.0, command.TiltDegrees, error) ||
        !NumberMember(object, "zoom", 0.0, 100.0, zoomPercent, error))
        return Refused(error);
    // Percent is stored as a fraction; for example, 25 becomes 0.25.
    if (zoomPercent)
        command.ZoomFraction = *zoomPercent / 100.0;
    // At least one axis must be given, because an empty position would move nothing.
    if (!command.PanDegrees && !command.TiltDegrees && !command.ZoomFraction)
        return Refused(QStringLiteral("a position needs \"pan\", \"tilt\" or \"zoom\""));
    return Accepted(command);
}

bool HexByte(const QString& text, uint8_t& byte)
{
    bool ok = false;
    // Parsed as base 16. The length limit then refuses anything longer than two characters, such
    // as "0ff", even though its value fits in a byte.
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.size() > 2 || value > 0xFF)
        return false;
    byte = static_cast<uint8_t>(value);
    return true;
}

TMqttParsed RawFromJson(const QJsonObject& object)
{
    TMqttCommand command;
    command.Action = TMqttAction::Raw;
    QString text;
    QString error;
    if (!StringMember(object, "bytes", text, error))
        return Refused(error);
    // Empty parts are skipped, so repeated spaces are accepted. Only spaces separate bytes; a tab
    // stays inside a part and makes HexByte fail.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        uint8_t byte = 0;
        if (!HexByte(part, byte))
            return Refused(QStringLiteral("\"bytes\" must be hex bytes separated by spaces"));
        command.Bytes.push_back(byte);
    }
    // Checked after parsing, so "01 zz" reports the hex error first. Any count from 1 to
    // kMaxRawBytes (32) is accepted.
    if (command.Bytes.empty() || command.Bytes.size() > kMaxRawBytes)
        return Refused(QStringLiteral("\"bytes\" must hold 1 to %1 bytes").arg(kMaxRawBytes));
    return Accepted(command);
}

TMqttParsed CommandFromJson(const QByteArray& payload)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    // The offset reported is the parser's position in the payload.
    if (parseError.error != QJsonParseError::NoError)
        return Refused(QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        return Refused(QStringLiteral("a command must be a JSON object"));
    const QJsonObject object = document.object();
    QString action;
    QString error;
    if (!StringMember(object, "action", action, error))
        return Refused(error);
    if (action == QLatin1String("move"))
        return MoveFromJson(object);
    // A default TMqttCommand is already a Stop, with all speeds and TimeToLiveMs at 0.
    if (action == QLatin1String("stop"))
        return Accepted(TMqttCommand{});
    if (action == QLatin1String("preset"))
        return PresetFromJson(object);
    // Focus and iris share one parser; the flag selects which pair of words is valid.
    if (action == QLatin1String("focus") || action == QLatin1String("iris"))
        return LensFromJson(object, action == QLatin1String("focus"));
    if (action == QLatin1String("position"))
        return PositionFromJson(object);
    if (action == QLatin1String("query")) {
        TMqttCommand command;
        command.Action = TMqttAction::Query;
        return Accepted(command);
    }
    if (action == QLatin1String("raw"))
        return RawFromJson(object);
    // The unknown action is cut to 40 characters so that a long value cannot swell the error
    // message.
    return Refused(QStringLiteral("unknown action \"%1\"").arg(action.left(40)));
}

// "left 32", "up", "zoomin", "stop"; the speed 1 to 63 (32 when left out),
// then an optional time to live in seconds.
TMqttParsed MoveFromWords(const QByteArray& payload)
{
    // simplified() collapses any run of whitespace into single spaces, so "  left\t 20 " becomes
    // the three words left, 20.
    const QStringList words = QString::fromUtf8(payload).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return Refused(QStringLiteral("the move is empty"));
    const QString verb = words[0].toLower();
    // "stop" is accepted only on its own. "stop 5" is not in the verb table and so gets the
    // generic refusal below.
    if (verb == QLatin1String("stop") && words.size() == 1)
        return Accepted(TMqttCommand{});
    struct TVerb {
        const char* Name;
        int Pan, Tilt, Zoom;
    };
    static constexpr TVerb kVerbs[] = {
        {"left", -1, 0, 0},   {"right", 1, 0, 0},    {"up", 0, 1, 0},          {"down", 0, -1, 0},
        {"leftup", -1, 1, 0}, {"rightup", 1, 1, 0},  {"leftdown", -1, -1, 0},  {"rightdown", 1, -1, 0},
        {"zoomin", 0, 0, 1},  {"zoomout", 0, 0, -1},
    };
    const TVerb* found = nullptr;
    // A linear search over ten names; the words must match exactly after lowercasing, so "Left"
    // matches but "lft" does not.
    for (const TVerb& candidate : kVerbs)
        if (verb == QLatin1String(candidate.Name))
            found = &candidate;
    // At most verb, speed and time to live; a fourth word is refused.
    if (found == nullptr || words.size() > 3)
        return Refused(QStringLiteral("a move is \"stop\" or a direction (left, right, up, down, leftup, rightup, "
                                      "leftdown, rightdown, zoomin, zoomout), a speed and a time to live"));
    int speed = 32;
    bool ok = true;
    // The speed is checked even for zoomin and zoomout, although it does not scale zoom.
    if (words.size() >= 2)
        speed = words[1].toInt(&ok);
    if (!ok || speed < 1 || speed > kMaxSpeed)
        return Refused(QStringLiteral("the speed must be a whole number from 1 to %1").arg(kMaxSpeed));
    TMqttCommand command;
    command.Action = TMqttAction::Move;
    // The table gives each axis a direction of -1, 0 or 1, and the speed scales it; for example,
    // "leftup 20" gives Pan -20 and Tilt 20.
    command.Pan = found->Pan * speed;
    command.Tilt = found->Tilt * speed;
    command.Zoom = found->Zoom;
    command.TimeToLiveMs = kDefaultTimeToLiveMs;
    if (words.size() == 3) {
        const double seconds = words[2].toDouble(&ok);
        // The same 0.05 to 10 s range as the JSON "ttl"; for example, "0.5" gives 500 ms.
        if (!ok || !(seconds >= 0.05 && seconds <= kMaxTimeToLiveMs / 1000.0))
            return Refused(QStringLiteral("the time to live must be a number of seconds from 0.05 to %1")
                               .arg(kMaxTimeToLiveMs / 1000));
        command.TimeToLiveMs = static_cast<int>(std::lround(seconds * 1000.0));
    }
    return Accepted(command);
}

TMqttParsed PresetFromNumber(TMqttRoute route, const QByteArray& payload)
{
    bool ok = false;
    // Surrounding whitespace is trimmed, so "5\n" is read as 5; "5a" or "" fails toInt.
    const int number = QString::fromUtf8(payload).trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 255)
        return Refused(QStringLiteral("a preset number is a whole number from 1 to 255"));
    TMqttCommand command;
    command.Action = TMqttAction::Preset;
    // Any route other than goto or set is taken as clear; only the three preset routes reach this
    // function.
    command.Code = route == TMqttRoute::PresetGoto  ? cmdPresetGoto
                   : route == TMqttRoute::PresetSet ? cmdPresetSet
                                                    : cmdPresetClear;
    command.Number = static_cast<uint8_t>(number);
    return Accepted(command);
}

} // namespace

TMqttParsed ParseMqttCommand(TMqttRoute route, const QByteArray& payload)
{
    // The size check runs before any parsing, so an oversized payload is never read.
    if (payload.size() > kMaxPayloadBytes)
        return Refused(QStringLiteral("the message is longer than %1 bytes").arg(kMaxPayloadBytes));
    switch (route) {
    case TMqttRoute::Command: return CommandFromJson(payload);
    case TMqttRoute::Move: return MoveFromWords(payload);
    case TMqttRoute::PresetGoto:
    case TMqttRoute::PresetSet:
    case TMqttRoute::PresetClear: return PresetFromNumber(route, payload);
    // Unknown, BadDevice and HomeAssistant routes carry no command and are refused below.
    default: break;
    }
    return Refused(QStringLiteral("not a command topic"));
}
