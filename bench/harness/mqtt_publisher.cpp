/*
 * Wraps one libmosquitto client for the benches. The constructor connects to a local broker and
 * starts the library's network thread. Publish queues QoS 1 messages from the caller's thread, and
 * the library thread calls OnPublish with this object as user data to count acknowledgements. The
 * destructor stops that thread before it frees the client.
 */
#include "harness/mqtt_publisher.h"

#include <mosquitto.h>

#include <stdexcept>

TMqttPublisher::TMqttPublisher(uint16_t port)
{
    mosquitto_lib_init();
    // No client ID and a clean session; `this` becomes the user data that OnPublish receives as
    // `self`.
    Client = mosquitto_new(nullptr, true, this);
    if (Client == nullptr)
        throw std::runtime_error("mosquitto_new failed");
    mosquitto_publish_callback_set(Client, &TMqttPublisher::OnPublish);
    // A burst is queued whole; the broker's own limit decides the pace.
    mosquitto_max_inflight_messages_set(Client, 0);
    int result = mosquitto_connect(Client, "127.0.0.1", port, 30);
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_loop_start(Client);
    if (result != MOSQ_ERR_SUCCESS) {
        // The destructor does not run when the constructor throws, so the client is freed here.
        mosquitto_destroy(Client);
        throw std::runtime_error(std::string("the publisher cannot reach the broker: ") + mosquitto_strerror(result));
    }
}

TMqttPublisher::~TMqttPublisher()
{
    mosquitto_disconnect(Client);
    // Waits, without forcing, for the network thread to end after the disconnect, so OnPublish
    // cannot touch this object once it is gone.
    mosquitto_loop_stop(Client, false);
    mosquitto_destroy(Client);
}

void TMqttPublisher::Publish(const std::string& topic, const std::string& payload)
{
    const int result = mosquitto_publish(Client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                         payload.data(), 1, false);
    if (result != MOSQ_ERR_SUCCESS)
        throw std::runtime_error(std::string("publish failed: ") + mosquitto_strerror(result));
}

void TMqttPublisher::OnPublish(mosquitto*, void* self, int)
{
    // libmosquitto's thread.
    ++static_cast<TMqttPublisher*>(self)->Acks;
}
