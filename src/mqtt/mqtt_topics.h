#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The topics of one station under "<base>/<station>/", and what an arriving
// topic asks for. Plain strings: no Qt, no broker.

// What a topic the bridge subscribes to stands for.
enum class TMqttRoute : uint8_t {
    Unknown,       // not one of ours
    Command,       // <id>/command: JSON
    Move,          // <id>/move: "left 32", "stop", ...
    PresetGoto,    // <id>/preset/goto: "5"
    PresetSet,     // <id>/preset/set
    PresetClear,   // <id>/preset/clear
    BadDevice,     // one of our verbs, but the ID is no number from 1 to 255
    HomeAssistant, // homeassistant/status
};

struct TMqttTopicRoute {
    TMqttRoute Route = TMqttRoute::Unknown;
    uint8_t DeviceID = 0;
};

constexpr std::string_view kHomeAssistantStatusTopic = "homeassistant/status";
constexpr std::string_view kHomeAssistantPrefix = "homeassistant";

class TMqttTopics {
public:
    // `base` and `station` as checked by ValidTopicLevel.
    TMqttTopics(std::string base, std::string station);

    [[nodiscard]] const std::string& Prefix() const { return PrefixValue; }
    [[nodiscard]] const std::string& Station() const { return StationValue; }
    [[nodiscard]] std::string Status() const { return PrefixValue + "status"; }
    [[nodiscard]] std::string Line() const { return PrefixValue + "line"; }
    [[nodiscard]] std::string Error() const { return PrefixValue + "error"; }
    [[nodiscard]] std::string Position(uint8_t id) const { return Device(id) + "position"; }
    [[nodiscard]] std::string Command(uint8_t id) const { return Device(id) + "command"; }
    [[nodiscard]] std::string Move(uint8_t id) const { return Device(id) + "move"; }
    [[nodiscard]] std::string PresetGoto(uint8_t id) const { return Device(id) + "preset/goto"; }
    // The filters the bridge subscribes to.
    [[nodiscard]] std::vector<std::string> Subscriptions() const;

    [[nodiscard]] TMqttTopicRoute RouteOf(std::string_view topic) const;

private:
    [[nodiscard]] std::string Device(uint8_t id) const { return PrefixValue + std::to_string(id) + "/"; }

    std::string StationValue;
    std::string PrefixValue;
};

// Whether `text` may stand as a level of our topics (base may hold several
// levels): not empty, no wildcard, no empty level, no control character.
[[nodiscard]] bool ValidTopicLevels(std::string_view text);

// A host name made fit to be one topic level and one id: every character
// that is not a letter, a digit, '-' or '_' becomes '_'.
[[nodiscard]] std::string TopicSafeName(std::string_view name);
