#pragma once

#include <QString>

// The web panel's settings as the operator set them: where it listens, who
// may log in, and what its port speaks.
struct TWebPanelSettings {
    QString Address = QStringLiteral("0.0.0.0");
    QString Port = QStringLiteral("80"); // as typed; anything that is no port lets the system choose
    bool Authenticate = false;
    QString User;
    QString Password;

    bool operator==(const TWebPanelSettings&) const = default;
};

// What the port speaks and which host names besides loopback it answers to.
struct TWebSecuritySettings {
    bool HTTPS = false;
    QString Certificate; // PEM file paths
    QString Key;
    QString AllowedHosts; // comma-separated, as the settings file keeps it

    bool operator==(const TWebSecuritySettings&) const = default;
};
