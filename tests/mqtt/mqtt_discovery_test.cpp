// Home Assistant's discovery as it reaches the broker: what Home Assistant
// requires is there, and every topic it names is one the bridge serves.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

#include "mqtt/bridge_fixture.h"

namespace {

// The state topics the bridge publishes for station "mast" with devices 1, 2 and 5; every sensor
// must read one of these.
std::set<std::string> StateTopicsServed(const std::string& prefix)
{
    return {prefix + "status", prefix + "line", prefix + "1/position", prefix + "2/position", prefix + "5/position"};
}

TEST_F(TBridgeTest, DiscoveryDescribesEachDeviceWithServedTopicsOnly)
{
    StartBroker();
    TMqttSettings settings = Settings();
    settings.Discovery = true;
    // Subscribed before the station starts, so configs sent on connection are caught. The +
    // matches the single level holding the device's ID.
    TMqttWatcher watcher(*Broker, {"homeassistant/device/+/config"});
    ASSERT_NO_FATAL_FAILURE(StartStation(settings));

    // Built from the prefix's two levels and the device ID, joined with underscores.
    const std::vector<std::string> devices = {"tarvik_mast_1", "tarvik_mast_2", "tarvik_mast_5"};
    // Kept across all devices, so a unique_id may not repeat even between different devices.
    std::set<std::string> uniqueIds;
    std::vector<std::pair<std::string, std::string>> presses; // topic, payload of device 1's buttons
    for (const std::string& device : devices) {
        const std::string topic = "homeassistant/device/" + device + "/config";
        const auto payloads = WaitForPayloads(watcher, topic, 1);
        ASSERT_EQ(payloads.size(), 1u) << topic;
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(payloads[0])).object();
        ASSERT_FALSE(config.isEmpty()) << payloads[0];
        EXPECT_EQ(config["device"]["identifiers"][0].toString().toStdString(), device);
        EXPECT_FALSE(config["device"]["name"].toString().isEmpty());
        EXPECT_EQ(config["origin"]["name"].toString(), "Tarvik");
        EXPECT_EQ(config["availability_topic"].toString().toStdString(), std::string(kPrefix) + "status");
        const QJsonObject components = config["components"].toObject();
        std::map<std::string, int> platforms;
        // Each component is counted by platform. Buttons and selects are checked by their command
        // topic, all others by their state topic.
        for (auto it = components.begin(); it != components.end(); ++it) {
            const QJsonObject component = it.value().toObject();
            const std::string platform = component["platform"].toString().toStdString();
            ++platforms[platform];
            EXPECT_TRUE(uniqueIds.insert(component["unique_id"].toString().toStdString()).second)
                << "unique id used twice: " << component["unique_id"].toString().toStdString();
            if (platform == "button" || platform == "select") {
                const std::string command = component["command_topic"].toString().toStdString();
                // A command topic of this station, for this very device.
                const TMqttTopicRoute route = TMqttTopics("tarvik", "mast").RouteOf(command);
                EXPECT_NE(route.Route, TMqttRoute::Unknown) << command;
                EXPECT_EQ("tarvik_mast_" + std::to_string(route.DeviceID), device) << command;
                // Only device 1's buttons are pressed later; each is kept as its topic and press
                // payload.
                if (platform == "button" && device == devices[0])
                    presses.emplace_back(command, component["payload_press"].toString().toStdString());
            } else {
                EXPECT_TRUE(StateTopicsServed(kPrefix).contains(component["state_topic"].toString().toStdString()))
                    << component["state_topic"].toString().toStdString();
            }
        }
        EXPECT_EQ(platforms["button"], 16); // presets 1 to 8, stop, six nudges, ask position
        EXPECT_EQ(platforms["select"], 1);
        EXPECT_EQ(platforms["sensor"], 3);
        EXPECT_EQ(platforms["binary_sensor"], 1);
    }

    // Every button of dome 1, pressed as Home Assistant would: each is
    // obeyed, none is refused.
    TMqttWatcher errors(*Broker, {std::string(kPrefix) + "error"});
    for (const auto& [topic, payload] : presses) {
        // Uses Broker->Publish rather than the fixture's Publish, because the command topic
        // already carries the prefix.
        ASSERT_TRUE(Broker->Publish(topic, payload)) << topic;
        // Any byte on the line counts as obeyed. A stop and its Double STOP then reset the line
        // for the next button.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Pending().empty(); }, 10000)) << topic << " " << payload;
        ASSERT_TRUE(Publish("1/move", "stop"));
        const std::string twoStops = std::string(kStop1) + " " + kStop1;
        EXPECT_TRUE(ReceivedUntil(twoStops).ends_with(twoStops)) << topic << " " << payload;
    }
    EXPECT_TRUE(errors.Poll().empty()) << errors.Poll().front();

    // Home Assistant restarted: it asks again by saying it is online.
    watcher.Clear();
    // This topic lies outside the station's prefix, so it too is published directly.
    ASSERT_TRUE(Broker->Publish("homeassistant/status", "online"));
    EXPECT_EQ(WaitForPayloads(watcher, "homeassistant/device/tarvik_mast_5/config", 1).size(), 1u);
}

} // namespace
