/*
 * Checks ParseDeviceList, which reads a comma list of device IDs and ranges into sorted IDs
 * without repeats. On anything else it returns an empty list along with an error.
 */
#include <gtest/gtest.h>

#include "mqtt/mqtt_device_list.h"

namespace {

TEST(MqttDeviceList, ReadsNumbersAndRanges)
{
    const struct {
        const char* Text;
        std::vector<uint8_t> IDs;
    } cases[] = {
        {"1", {1}},
        {"1,2,5", {1, 2, 5}},
        {" 5 , 1-3 ,2", {1, 2, 3, 5}},
        {"255", {255}},
        {"7-7", {7}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ParseDeviceList(c.Text, error), c.IDs) << c.Text;
        EXPECT_EQ(error, "") << c.Text;
    }
}

TEST(MqttDeviceList, RefusesWhatIsNoList)
{
    // Zero, 256, empty items, reversed or open ranges, decimals and spaces inside an item are all
    // refused.
    for (const char* text : {"", "0", "256", "1,,2", "a", "3-1", "1-", "1.5", "1 2"}) {
        std::string error;
        EXPECT_TRUE(ParseDeviceList(text, error).empty()) << text;
        EXPECT_NE(error.find("is not a device ID"), std::string::npos) << text << ": " << error;
    }
}

} // namespace
