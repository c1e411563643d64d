#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct mosquitto;

// The outside world publishing to a broker: one libmosquitto client with its
// loop on libmosquitto's own thread, QoS 1, counting the broker's
// acknowledgements.
class TMqttPublisher {
public:
    // Connects to 127.0.0.1:`port`; throws std::runtime_error when it cannot.
    explicit TMqttPublisher(uint16_t port);
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // Queues one message; throws when libmosquitto refuses it.
    void Publish(const std::string& topic, const std::string& payload);
    // Messages the broker acknowledged (PUBACK) so far.
    [[nodiscard]] long Acknowledged() const { return Acks.load(); }

private:
    static void OnPublish(mosquitto* client, void* self, int messageId);

    mosquitto* Client = nullptr;
    std::atomic<long> Acks{0};
};
