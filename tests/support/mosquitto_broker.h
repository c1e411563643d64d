#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/spawned_process.h"
#include "support/temp_folder.h"

// A real mosquitto broker for one test, on a free loopback port, with a
// configuration the test chooses; and the mosquitto clients as the outside
// world. No Qt and no Tarvik code.

struct TBrokerOptions {
    // "user:password" pairs; none: anonymous clients are allowed.
    std::vector<std::string> Users;
    // TLS on the listener with a self-signed certificate for 127.0.0.1,
    // which also serves as the CA file clients trust (CAFile()).
    bool TLS = false;
};

class TMosquittoBroker {
public:
    // Throws std::runtime_error when the broker cannot be set up or started.
    explicit TMosquittoBroker(TBrokerOptions options = {});

    [[nodiscard]] uint16_t Port() const { return PortValue; }
    [[nodiscard]] std::string CAFile() const { return Folder.Path("broker.crt"); }
    [[nodiscard]] bool IsRunning() const { return Process.IsRunning(); }
    // SIGKILL: connections drop as in a crash, the will is sent by nobody.
    void Kill();
    // Starts again on the same port, retained messages forgotten.
    void Restart();
    // The arguments of mosquitto_pub / mosquitto_sub that reach this broker
    // (port, TLS, and the first user when there are users).
    [[nodiscard]] std::vector<std::string> ClientArgs() const;
    // mosquitto_pub, QoS 1; true when it delivered. Payloads longer than the
    // command line likes go through a file.
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false) const;

private:
    void WriteConfig();
    void StartProcess();

    TBrokerOptions Options;
    TTempFolder Folder;
    uint16_t PortValue = 0;
    TSpawnedProcess Process;
};

// mosquitto_sub on some topic filters, printing "topic payload" lines.
// Poll() reads what came without waiting, so a test can keep its own event
// loop running between looks.
class TMqttWatcher {
public:
    // Returns once the subscriptions are on (a probe message came back);
    // retained messages that came first are kept.
    // Throws std::runtime_error when it cannot start.
    TMqttWatcher(const TMosquittoBroker& broker, const std::vector<std::string>& filters);

    // Reads the lines that arrived; returns all lines so far.
    const std::vector<std::string>& Poll();
    // The payloads that arrived on `topic`, in order.
    [[nodiscard]] std::vector<std::string> PayloadsOn(const std::string& topic);
    void Clear();

private:
    TSpawnedProcess Process;
    std::string Probe;
    size_t Seen = 0;
    std::vector<std::string> Lines;
};
