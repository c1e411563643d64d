#pragma once

#include <QString>

// How the station joins an MQTT broker, as the settings file has it. The
// bridge (src/mqtt) reads these; the engine only keeps them with its keys.
struct TMqttSettings {
    bool Enabled = false;
    QString Host;
    QString Port = QStringLiteral("1883");
    QString User;
    QString Password;
    // TLS when CAFile is set; the certificate and key only for brokers that
    // ask clients for one.
    QString CAFile;
    QString CertFile;
    QString KeyFile;
    QString BaseTopic = QStringLiteral("tarvik");
    // Empty: the host name.
    QString StationName;
    // The device IDs announced and obeyed, e.g. "1,2,5" or "1-4".
    QString Devices = QStringLiteral("1");
    bool Discovery = false;
    // Frames given byte by byte reach the line only when this allows them.
    bool RawFrames = false;

    bool operator==(const TMqttSettings&) const = default;
};
