#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// How to reach the broker and what to leave there.
struct TMqttClientConfig {
    std::string Host;
    int Port = 1883;
    std::string User;
    std::string Password;
    // TLS when set; the certificate and key are the client's own, for
    // brokers that require one.
    std::string CAFile;
    std::string CertFile;
    std::string KeyFile;
    std::string ClientId;
    // Retained, QoS 1: what the broker says for us when we vanish.
    std::string WillTopic;
    std::string WillPayload;
    // Subscribed (QoS 1) on every connection, before Connected is told.
    std::vector<std::string> Subscriptions;
    int KeepAliveSeconds = 10;
};

// One libmosquitto client with its network loop on a thread of its own.
// The loop connects, keeps the connection, and after a failure or a drop
// tries again after 1 s, doubling the wait up to 60 s. The events are
// called on that thread: a listener hands them over to its own thread and
// never acts on them there. No Qt.
class TMqttClient {
public:
    struct TEvents {
        // The broker accepted us and the subscriptions are on their way.
        std::function<void()> Connected;
        // A connection attempt failed, or the connection that was up dropped
        // (`wasConnected`); `reason` says why in a few words.
        std::function<void(const std::string& reason, bool wasConnected, int retrySeconds)> Failed;
        std::function<void(const std::string& topic, const std::string& payload)> Message;
    };

    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 60;

    TMqttClient(TMqttClientConfig config, TEvents events);
    // Stops as Stop does, without a farewell message.
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    // Sets the client up and starts the loop; false, with `error` one
    // phrase, when the settings cannot work (a TLS file that is missing).
    [[nodiscard]] bool Start(std::string& error);
    // Any thread. Queued for the loop to write; dropped while not connected.
    void Publish(const std::string& topic, const std::string& payload, bool retain, int qos = 1);
    // Publishes `topic` = `payload` (retained) if connected, disconnects
    // cleanly and ends the loop; the will is then not sent, so the farewell
    // takes its place. Waits for the loop's thread.
    void Stop(const std::string& topic = {}, const std::string& payload = {});

private:
    void Run();
    // One connection's life, from the attempt to its end; its failure's reason.
    [[nodiscard]] std::string Session(bool& connected);
    // False when Stop came during the wait.
    [[nodiscard]] bool WaitToRetry(int seconds);

    static void OnConnect(mosquitto* client, void* self, int result);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message);

    TMqttClientConfig Config;
    TEvents Events;
    mosquitto* Client = nullptr;

    std::mutex Lock;
    std::condition_variable Wake;
    bool Stopping = false;     // under Lock
    bool IsConnected = false;  // under Lock
    // Set by OnConnect on the loop's thread, read there.
    std::string RefusedReason;
    bool Accepted = false;
    // Last: the thread uses everything above and is joined first.
    std::thread Loop;
};
