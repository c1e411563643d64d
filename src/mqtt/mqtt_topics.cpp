/*
 * Names the topics of one station and maps an arriving topic back to a route and a device ID.
 * Every device topic is "<base>/<station>/<id>/<verb>", and the shared prefix is built once in the
 * constructor. RouteOf reverses the same layout: Subscriptions produces wildcard filters whose
 * matches RouteOf then classifies. Two free helpers check or sanitise text meant to become topic
 * levels.
 */
#include "mqtt/mqtt_topics.h"

#include <charconv>

namespace {

// 1 to 255 in decimal without sign, spaces or leading zeros.
bool ParseDeviceID(std::string_view text, uint8_t& id)
{
    // The length and leading-zero tests make each ID have exactly one spelling: "07" and "0" are
    // refused here, and "256" fails the range check below.
    if (text.empty() || text.size() > 3 || text[0] == '0')
        return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 255)
        return false;
    id = static_cast<uint8_t>(value);
    return true;
}

TMqttRoute RouteOfVerb(std::string_view verb)
{
    if (verb == "command")
        return TMqttRoute::Command;
    if (verb == "move")
        return TMqttRoute::Move;
    if (verb == "preset/goto")
        return TMqttRoute::PresetGoto;
    if (verb == "preset/set")
        return TMqttRoute::PresetSet;
    if (verb == "preset/clear")
        return TMqttRoute::PresetClear;
    return TMqttRoute::Unknown;
}

} // namespace

// StationValue is declared before PrefixValue, so it is already filled when the prefix is built
// from it, even though `station` itself has been moved from.
TMqttTopics::TMqttTopics(std::string base, std::string station)
    : StationValue(std::move(station)), PrefixValue(std::move(base) + "/" + StationValue + "/")
{
}

std::vector<std::string> TMqttTopics::Subscriptions() const
{
    // The "+/preset/+" filter also receives unknown preset verbs, which RouteOf then reports as
    // Unknown.
    return {PrefixValue + "+/command", PrefixValue + "+/move", PrefixValue + "+/preset/+",
            std::string(kHomeAssistantStatusTopic)};
}

TMqttTopicRoute TMqttTopics::RouteOf(std::string_view topic) const
{
    // Checked first, because this topic is outside the station prefix.
    if (topic == kHomeAssistantStatusTopic)
        return {TMqttRoute::HomeAssistant, 0};
    if (!topic.starts_with(PrefixValue))
        return {};
    const std::string_view rest = topic.substr(PrefixValue.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return {};
    // The verb is checked before the ID, so a foreign verb is Unknown whatever its ID. For
    // example, "<prefix>12/preset/goto" splits at the first slash into "12" and "preset/goto".
    const TMqttRoute route = RouteOfVerb(rest.substr(slash + 1));
    if (route == TMqttRoute::Unknown)
        return {};
    uint8_t id = 0;
    // A known verb with an ID such as "0", "07" or "abc" gives BadDevice, which still tells the
    // caller that the message was meant for this station.
    if (!ParseDeviceID(rest.substr(0, slash), id))
        return {TMqttRoute::BadDevice, 0};
    return {route, id};
}

bool ValidTopicLevels(std::string_view text)
{
    // A leading, trailing or doubled slash would create an empty level.
    if (text.empty() || text.front() == '/' || text.back() == '/' || text.find("//") != std::string_view::npos)
        return false;
    for (const char c : text) {
        // Wildcards are refused because these levels are used in topics that are published.
        if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string TopicSafeName(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe) {
        // Works byte by byte, so each byte of a non-ASCII character becomes its own '_'; for
        // example, "my.host" becomes "my_host".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!kept)
            c = '_';
    }
    return safe;
}
