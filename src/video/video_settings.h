#pragma once

#include <QRect>
#include <QString>

#include <map>
#include <optional>

#include "common/lens_model.h"

// What the video window keeps for one device ID.
struct TVideoDeviceSettings {
    QString Source;
    // The lens, when the operator set one; the defaults of TLens otherwise.
    std::optional<double> WideHorizontalFov;
    std::optional<double> ZoomRatio;

    [[nodiscard]] bool Empty() const { return Source.isEmpty() && !WideHorizontalFov && !ZoomRatio; }
    [[nodiscard]] TLens Lens() const
    {
        TLens lens;
        lens.WideHorizontalFov = WideHorizontalFov.value_or(lens.WideHorizontalFov);
        lens.ZoomRatio = ZoomRatio.value_or(lens.ZoomRatio);
        return lens.Sane();
    }
    bool operator==(const TVideoDeviceSettings&) const = default;
};

// The video window's place and sources, kept in the settings file.
struct TVideoSettings {
    // As the bus monitor's: the frame's left and top, the client size.
    std::optional<QRect> Geometry;
    bool Open = false;
    // rtspsrc's jitter buffer; 0 shows each frame as soon as it is whole.
    int LatencyMs = 0;
    // By device ID (0 to 255); IDs without anything are not kept.
    std::map<int, TVideoDeviceSettings> Devices;

    static constexpr int kMaxLatencyMs = 5000;
    bool operator==(const TVideoSettings&) const = default;
};
