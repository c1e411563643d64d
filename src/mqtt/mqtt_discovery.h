#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

#include "mqtt/mqtt_topics.h"

// Home Assistant's device-based discovery: one retained message per dome
// that makes it a device with its buttons, preset select, position sensors
// and line sensor, every one available while the station's status is online.

struct TDiscoveryMessage {
    std::string Topic;
    QByteArray Payload;
};

constexpr int kDiscoveryPresetButtons = 8;
// How long a nudge button's movement lasts.
constexpr double kNudgeSeconds = 0.5;
constexpr int kNudgeSpeed = 32;

[[nodiscard]] TDiscoveryMessage DiscoveryMessage(const TMqttTopics& topics, uint8_t id);
