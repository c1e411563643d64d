#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_command.h"
#include "mqtt/mqtt_topics.h"
#include "station/mqtt_settings.h"
#include "station/station.h"

// The station on an MQTT broker: commands from the broker go to the engine's
// calls, the line's state and the domes' positions go to the broker, and
// Home Assistant is told what the domes offer. A client of the engine like
// a window: it lives on the engine's thread and acts only there; the
// network loop's thread only hands over what arrived.
class TMqttBridge : public QObject {
    Q_OBJECT
public:
    enum class TState { Off, Connecting, Connected, Retrying };

    explicit TMqttBridge(TStation& station, QObject* parent = nullptr);
    // Moving domes get their stop and the broker hears "offline".
    ~TMqttBridge() override;
    TMqttBridge(const TMqttBridge&) = delete;
    TMqttBridge& operator=(const TMqttBridge&) = delete;

    // Starts, restarts or stops the bridge as `settings` say; unchanged
    // settings leave a running bridge alone unless `restart`. Settings that
    // cannot work are said in the log in one line and leave the bridge off.
    void Apply(const TMqttSettings& settings, bool restart = false);

    [[nodiscard]] TState State() const { return StateValue; }
    // The state as the window shows it, e.g. "Connected to 127.0.0.1:1883."
    [[nodiscard]] QString StateText() const { return StateTextValue; }
    // Where the running bridge publishes; empty while off.
    [[nodiscard]] std::string TopicPrefix() const { return Topics ? Topics->Prefix() : std::string(); }

signals:
    void StateChanged(TState state);

private:
    void Start(const TMqttSettings& settings);
    void StopClient();
    [[nodiscard]] bool CheckSettings(const TMqttSettings& settings, TMqttClientConfig& config, std::string& station);
    void SetState(TState state, const QString& text);

    // Handed over from the network loop, run here.
    void BrokerConnected(unsigned generation);
    void BrokerFailed(unsigned generation, const QString& reason, bool wasConnected, int retrySeconds);
    void MessageArrived(unsigned generation, const std::string& topic, const QByteArray& payload);
    // From the network loop's thread: `work` is done on the engine's thread.
    void HandOver(std::function<void()> work);
    // Invoked by name: nothing of the wake-up is made on the network thread
    // and freed on the engine's, out of ThreadSanitizer's sight.
    Q_INVOKABLE void DoHandedOverWork();

    void Execute(uint8_t id, const TMqttCommand& command);
    void StartMovement(uint8_t id, int timeToLiveMs);
    void EndMovement(uint8_t id);
    void StopMovements(bool sendStops);
    // The stop that ends an MQTT movement of `id`, Double STOP included.
    void SendStop(uint8_t id);
    void Refuse(const std::string& topic, const QByteArray& payload, const QString& reason);

    void PublishState();
    void PublishLine();
    void PublishPosition(uint8_t id);
    void PublishDiscovery();
    void Publish(const std::string& topic, const QByteArray& payload, bool retain);
    [[nodiscard]] bool Announced(uint8_t id) const;
    [[nodiscard]] QString Broker() const;

    TStation& Station;
    TMqttSettings Running;
    bool RawFramesAllowed = false;
    std::vector<uint8_t> Devices;
    std::optional<TMqttTopics> Topics;
    std::string Host;
    int Port = 0;
    TState StateValue = TState::Off;
    QString StateTextValue = QStringLiteral("Off.");
    // Events of a client already replaced are ignored.
    unsigned Generation = 0;
    // While the broker stays away, its failures are said once.
    bool InOutage = false;
    // The movements started over MQTT, each ended by its timer unless renewed.
    std::map<uint8_t, std::unique_ptr<QTimer>> Movements;
    // What the network loop handed over, under a lock of the standard
    // library's so that the hand-over is plain to see (also to
    // ThreadSanitizer, which cannot see into Qt's event queue).
    std::mutex InboxLock;
    std::deque<std::function<void()>> Inbox;
    // Last: its thread is stopped first, before what its events use goes.
    std::unique_ptr<TMqttClient> Client;
};
