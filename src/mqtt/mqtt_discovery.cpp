/*
 * Builds one Home Assistant device-discovery message for a dome, keyed by station and ID.
 * TComponents collects the device's entities into one JSON object keyed by entity name, and gives
 * each entity a unique_id made from the device key. Buttons and the preset select publish to the
 * dome's goto, move and command topics in the formats ParseMqttCommand accepts. Sensors read the
 * dome's position topic and the station's line topic. The result pairs the config topic with a
 * compact JSON payload.
 */
#include "mqtt/mqtt_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/program_info.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Accumulates entities in Object. Each Add stamps the platform, the name and a unique_id of the
// form "<prefix>_<key>", so keys must be unique within one device.
class TComponents {
public:
    TComponents(const std::string& idPrefix) : IdPrefix(Text(idPrefix)) {}

    void Add(const QString& key, const char* platform, const QString& name, QJsonObject fields)
    {
        fields.insert(QStringLiteral("platform"), QLatin1String(platform));
        fields.insert(QStringLiteral("name"), name);
        fields.insert(QStringLiteral("unique_id"), IdPrefix + QLatin1Char('_') + key);
        // Inserting a key that is already present replaces the earlier entity.
        Object.insert(key, fields);
    }

    void Button(const QString& key, const QString& name, const std::string& topic, const QString& payload)
    {
        Add(key, "button", name,
            QJsonObject{{QStringLiteral("command_topic"), Text(topic)}, {QStringLiteral("payload_press"), payload}});
    }

    void Sensor(const char* axis, const QString& name, const std::string& topic, const char* unit)
    {
        // Each sensor extracts its axis from the JSON on the position topic, so pan, tilt and zoom
        // can share one state topic.
        QJsonObject fields{{QStringLiteral("state_topic"), Text(topic)},
                           {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(axis))},
                           {QStringLiteral("state_class"), QStringLiteral("measurement")}};
        fields.insert(QStringLiteral("unit_of_measurement"), QLatin1String(unit));
        Add(QLatin1String(axis), "sensor", name, fields);
    }

    QJsonObject Object;

private:
    QString IdPrefix;
};

// Payload for the move topic; with the nudge constants it is "left 32 0.5", which MoveFromWords
// reads as speed 32 for 500 ms.
QString Move(const char* words)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(words)).arg(kNudgeSpeed).arg(kNudgeSeconds);
}

} // namespace

TDiscoveryMessage DiscoveryMessage(const TMqttTopics& topics, uint8_t id)
{
    // The same key serves as the device identifier, the unique_id prefix and part of the config
    // topic, so it must stay stable across restarts.
    const std::string deviceKey = "tarvik_" + topics.Station() + "_" + std::to_string(id);
    TComponents components(deviceKey);
    // Buttons 1 to kDiscoveryPresetButtons send their bare number to the goto topic, which
    // PresetFromNumber accepts.
    for (int preset = 1; preset <= kDiscoveryPresetButtons; ++preset)
        components.Button(QStringLiteral("preset_%1").arg(preset), QStringLiteral("Preset %1").arg(preset),
                          topics.PresetGoto(id), QString::number(preset));
    components.Button(QStringLiteral("stop"), QStringLiteral("Stop"), topics.Move(id), QStringLiteral("stop"));
    const struct {
        const char* Key;
        const char* Name;
        const char* Words;
    } nudges[] = {{"nudge_left", "Nudge left", "left"},   {"nudge_right", "Nudge right", "right"},
                  {"nudge_up", "Nudge up", "up"},         {"nudge_down", "Nudge down", "down"},
                  {"zoom_in", "Zoom in", "zoomin"},       {"zoom_out", "Zoom out", "zoomout"}};
    for (const auto& nudge : nudges)
        components.Button(QLatin1String(nudge.Key), QLatin1String(nudge.Name), topics.Move(id), Move(nudge.Words));
    // The only button on the JSON command topic; it sends a query action.
    components.Button(QStringLiteral("query"), QStringLiteral("Ask position"), topics.Command(id),
                      QStringLiteral("{\"action\":\"query\"}"));

    QJsonArray presets;
    for (int preset = 1; preset <= kDiscoveryPresetButtons; ++preset)
        presets.append(QString::number(preset));
    // The select publishes the chosen option, a bare preset number, to the same goto topic. Being
    // optimistic, it shows the choice without waiting for any state.
    components.Add(QStringLiteral("preset"), "select", QStringLiteral("Preset"),
                   QJsonObject{{QStringLiteral("command_topic"), Text(topics.PresetGoto(id))},
                               {QStringLiteral("options"), presets},
                               {QStringLiteral("optimistic"), true}});

    components.Sensor("pan", QStringLiteral("Pan"), topics.Position(id), "°");
    components.Sensor("tilt", QStringLiteral("Tilt"), topics.Position(id), "°");
    components.Sensor("zoom", QStringLiteral("Zoom"), topics.Position(id), "%");
    // The line sensor reads the station-wide line topic, so every dome of the station shows the
    // same connection state.
    components.Add(QStringLiteral("line"), "binary_sensor", QStringLiteral("Line"),
                   QJsonObject{{QStringLiteral("state_topic"), Text(topics.Line())},
                               {QStringLiteral("value_template"),
                                QStringLiteral("{{ 'ON' if value_json.connected else 'OFF' }}")},
                               {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                               {QStringLiteral("entity_category"), QStringLiteral("diagnostic")}});

    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{Text(deviceKey)}},
        {QStringLiteral("name"), QStringLiteral("%1 dome %2").arg(Text(topics.Station())).arg(id)},
        {QStringLiteral("manufacturer"), QStringLiteral("Tarvik")},
        {QStringLiteral("model"), QStringLiteral("Pelco-D/P positioner")}};
    const QJsonObject origin{{QStringLiteral("name"), QLatin1String(kApplicationTitle)},
                             {QStringLiteral("sw_version"), QString::number(ProgramVersion, 'f', 1)}};
    // Every entity is tied to the station's status topic, so all of them go unavailable when the
    // station publishes "offline".
    const QJsonObject payload{{QStringLiteral("device"), device},
                              {QStringLiteral("origin"), origin},
                              {QStringLiteral("availability_topic"), Text(topics.Status())},
                              {QStringLiteral("payload_available"), QStringLiteral("online")},
                              {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
                              {QStringLiteral("qos"), 1},
                              {QStringLiteral("components"), components.Object}};
    // Home Assistant's device discovery topic: prefix, then "device", then the device key, then
    // "config".
    return {std::string(kHomeAssistantPrefix) + "/device/" + deviceKey + "/config",
            QJsonDocument(payload).toJson(QJsonDocument::Compact)};
}
