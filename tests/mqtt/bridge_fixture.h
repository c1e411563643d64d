#pragma once

// The engine on a pseudo-terminal with its MQTT bridge, a real mosquitto,
// and mosquitto_sub watching what the station publishes.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "mqtt/mqtt_bridge.h"
#include "station/station.h"
#include "support/bytes.h"
#include "support/mosquitto_broker.h"
#include "support/pty_pair.h"

class TBridgeTest : public ::testing::Test {
protected:
    static constexpr const char* kPrefix = "tarvik/mast/";
    static constexpr const char* kStop1 = "FF 01 00 00 00 00 01";

    TBridgeTest()
    {
        QObject::connect(Station.get(), &TStation::LinesLogged, Station.get(),
                         [this](const QStringList& lines) { Log.append(lines); });
    }

    void TearDown() override
    {
        Bridge.reset();
        Station->TimerCommandRepeater->stop();
    }

    // Settings for the test's broker: station "mast", devices 1, 2 and 5.
    [[nodiscard]] TMqttSettings Settings() const
    {
        TMqttSettings settings;
        settings.Enabled = true;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = QString::number(Broker->Port());
        settings.StationName = QStringLiteral("mast");
        settings.Devices = QStringLiteral("1,2,5");
        return settings;
    }

    void StartBroker(TBrokerOptions options = {}) { Broker = std::make_unique<TMosquittoBroker>(std::move(options)); }

    // The line on the pseudo-terminal, ticking, then the bridge connected.
    void StartStation(const TMqttSettings& settings)
    {
        TLineSettings line;
        line.Port = QString::fromStdString(Pty.SlavePath());
        line.BaudRate = QStringLiteral("9600");
        Station->SetLineSettings(line);
        Station->SetConnected(true);
        ASSERT_TRUE(Station->IsConnected());
        Bridge->Apply(settings);
        ASSERT_TRUE(WaitForLog("MQTT: connected to")) << Log.join('\n').toStdString();
    }

    [[nodiscard]] bool WaitForLog(const QString& text, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return LogCount(text) > 0; }, timeoutMs);
    }
    [[nodiscard]] int LogCount(const QString& text) const
    {
        return static_cast<int>(std::count_if(Log.begin(), Log.end(), [&](const QString& l) { return l.contains(text); }));
    }

    // `count` bytes from the line while the engine runs; fewer only when
    // they never come.
    [[nodiscard]] std::string Received(size_t count, int timeoutMs = 10000)
    {
        std::vector<uint8_t> bytes;
        (void)QTest::qWaitFor(
            [&] {
                const std::vector<uint8_t> more = Pty.ReadMaster(count - bytes.size(), 0);
                bytes.insert(bytes.end(), more.begin(), more.end());
                return bytes.size() >= count;
            },
            timeoutMs);
        return Hex(bytes);
    }

    // Reads the line until it ends with `tail` (frames in hex); what came.
    [[nodiscard]] std::string ReceivedUntil(const std::string& tail, int timeoutMs = 10000)
    {
        std::string text;
        (void)QTest::qWaitFor(
            [&] {
                const std::vector<uint8_t> more = Pty.ReadMaster(256, 0);
                if (!more.empty())
                    text += (text.empty() ? "" : " ") + Hex(more);
                return text.ends_with(tail);
            },
            timeoutMs);
        return text;
    }

    // Whatever the line holds now, without waiting.
    [[nodiscard]] std::string Pending() const { return Hex(Pty.ReadMaster(4096, 0)); }

    [[nodiscard]] bool Publish(const std::string& topic, const std::string& payload, bool retain = false) const
    {
        return Broker->Publish(kPrefix + topic, payload, retain);
    }

    // Waits until `watcher` saw `count` messages on `topic`, running the engine.
    [[nodiscard]] std::vector<std::string> WaitForPayloads(TMqttWatcher& watcher, const std::string& topic,
                                                           size_t count, int timeoutMs = 20000)
    {
        std::vector<std::string> payloads;
        (void)QTest::qWaitFor(
            [&] {
                payloads = watcher.PayloadsOn(topic);
                return payloads.size() >= count;
            },
            timeoutMs);
        return payloads;
    }

    // Declared before the engine, which closes its port before the line goes.
    TPtyPair Pty;
    std::unique_ptr<TMosquittoBroker> Broker;
    std::unique_ptr<TStation> Station = std::make_unique<TStation>();
    std::unique_ptr<TMqttBridge> Bridge = std::make_unique<TMqttBridge>(*Station);
    QStringList Log;
};
