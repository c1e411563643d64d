/*
 * Tests TMqttTopics, built from a root and a station name, in both directions. RouteOf turns an
 * incoming topic into a route and a device ID, and the naming methods build the topics served
 * under the same root. The naming test feeds its own command topics back through RouteOf, which
 * ties the two directions together. The last test covers the free functions ValidTopicLevels and
 * TopicSafeName.
 */
#include <gtest/gtest.h>

#include "mqtt/mqtt_topics.h"

namespace {

// One expected routing per row. DeviceID is 0 in every row that has no usable device, BadDevice
// rows included.
struct TRouteCase {
    const char* Topic;
    TMqttRoute Route;
    int DeviceID;
};

TEST(MqttTopics, RoutesEachTopicOfTheStation)
{
    // The root has two levels, so every row also checks that a root containing a slash still
    // matches as a single prefix.
    const TMqttTopics topics("site/a", "mast");
    // IDs 1 and 255 route. An ID of 0 or 256, a leading zero or a non-number gives BadDevice. An
    // unknown action, a missing ID level, another station name or an extra trailing level gives
    // Unknown.
    const TRouteCase cases[] = {
        {"site/a/mast/1/command", TMqttRoute::Command, 1},
        {"site/a/mast/255/move", TMqttRoute::Move, 255},
        {"site/a/mast/12/preset/goto", TMqttRoute::PresetGoto, 12},
        {"site/a/mast/12/preset/set", TMqttRoute::PresetSet, 12},
        {"site/a/mast/12/preset/clear", TMqttRoute::PresetClear, 12},
        {"homeassistant/status", TMqttRoute::HomeAssistant, 0},
        {"site/a/mast/0/command", TMqttRoute::BadDevice, 0},
        {"site/a/mast/256/command", TMqttRoute::BadDevice, 0},
        {"site/a/mast/01/command", TMqttRoute::BadDevice, 0},
        {"site/a/mast/x/move", TMqttRoute::BadDevice, 0},
        {"site/a/mast/1/preset/run", TMqttRoute::Unknown, 0},
        {"site/a/mast/1/position", TMqttRoute::Unknown, 0},
        {"site/a/mast/status", TMqttRoute::Unknown, 0},
        {"site/a/other/1/command", TMqttRoute::Unknown, 0},
        {"site/a/mast/1/command/x", TMqttRoute::Unknown, 0},
    };
    for (const TRouteCase& c : cases) {
        const TMqttTopicRoute route = topics.RouteOf(c.Topic);
        // Streaming the topic names the failing row, since all rows run inside one test.
        EXPECT_EQ(route.Route, c.Route) << c.Topic;
        EXPECT_EQ(route.DeviceID, c.DeviceID) << c.Topic;
    }
}

TEST(MqttTopics, NamesTheServedTopics)
{
    const TMqttTopics topics("tarvik", "mast");
    // Status, Line and Error sit directly under root and station with no device level. Position
    // puts the device number between the station and its last level.
    EXPECT_EQ(topics.Status(), "tarvik/mast/status");
    EXPECT_EQ(topics.Line(), "tarvik/mast/line");
    EXPECT_EQ(topics.Error(), "tarvik/mast/error");
    EXPECT_EQ(topics.Position(3), "tarvik/mast/3/position");
    // Every command topic it names routes back to its device.
    EXPECT_EQ(topics.RouteOf(topics.Command(7)).Route, TMqttRoute::Command);
    // Move is checked by the device ID it routes back to, and the other two by their route.
    EXPECT_EQ(topics.RouteOf(topics.Move(7)).DeviceID, 7);
    EXPECT_EQ(topics.RouteOf(topics.PresetGoto(7)).Route, TMqttRoute::PresetGoto);
}

TEST(MqttTopics, ChecksTopicLevelsAndMakesNamesSafe)
{
    EXPECT_TRUE(ValidTopicLevels("tarvik"));
    EXPECT_TRUE(ValidTopicLevels("site/north"));
    // Rejected: empty, a leading or trailing slash, an empty level, the wildcards + and #, and a
    // tab.
    for (const char* bad : {"", "/tarvik", "tarvik/", "a//b", "a+b", "a/#", "a\tb"})
        EXPECT_FALSE(ValidTopicLevels(bad)) << bad;
    // Going by these examples, '.', '/', '+' and '#' each become '_', while letters, digits and
    // '-' stay.
    EXPECT_EQ(TopicSafeName("box-1.local"), "box-1_local");
    EXPECT_EQ(TopicSafeName("a/b+c#"), "a_b_c_");
}

} // namespace
