#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "mqtt/mqtt_topics.h"

// What a message over MQTT asks of one device, checked in full before
// anything reaches the line: a message that is refused sends nothing.

enum class TMqttAction : uint8_t { Move, Stop, Preset, Lens, Position, Query, Raw };

struct TMqttCommand {
    TMqttAction Action = TMqttAction::Stop;
    // Move: speeds, pan negative left, tilt positive up, zoom -1 wide, 1 tele.
    int Pan = 0;
    int Tilt = 0;
    int Zoom = 0;
    // Move and Lens: how long the movement lasts unless the message comes again.
    int TimeToLiveMs = 0;
    // Preset and Lens: the engine's command code; Preset's number.
    uint8_t Code = 0;
    uint8_t Number = 0;
    // Position: degrees (pan, tilt up positive) and zoom 0..1, each optional.
    std::optional<double> PanDegrees;
    std::optional<double> TiltDegrees;
    std::optional<double> ZoomFraction;
    // Raw: the bytes as they go out.
    std::vector<uint8_t> Bytes;
};

struct TMqttParsed {
    std::optional<TMqttCommand> Command;
    // Why the message was refused, one short English phrase.
    QString Error;
};

constexpr int kDefaultTimeToLiveMs = 1000;
constexpr int kMaxTimeToLiveMs = 10000;
constexpr int kMaxSpeed = 63;
// A command is a few dozen bytes; anything far larger is refused unread.
constexpr qsizetype kMaxPayloadBytes = 1024;
constexpr size_t kMaxRawBytes = 32;

// The message on a device's topic `route` (Command, Move or a preset verb).
[[nodiscard]] TMqttParsed ParseMqttCommand(TMqttRoute route, const QByteArray& payload);
