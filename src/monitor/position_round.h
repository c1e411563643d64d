#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/frame_decoder.h"
#include "protocol/frame_description.h"

// Asking a dome where it points: one round is the three position queries
// (pan, tilt, zoom) to one device and the replies that answer them. The
// round keeps no clock; its owner ends it when the wait is over.
class TPositionRound {
public:
    // A new round for `deviceId` (as EditID numbers devices), whose queries
    // went out in `protocol`; what an earlier round read is forgotten.
    void Start(uint8_t deviceId, TProtocol protocol);
    // Takes a received frame; true when it is a valid reply of this round's
    // device, in its protocol, to a query not yet answered.
    bool Take(const TFrameDescription& frame);
    // The wait is over: replies that come later are not taken.
    void End() { Waiting = false; }

    [[nodiscard]] bool Pending() const { return Waiting && !Complete(); }
    [[nodiscard]] bool Complete() const { return Pan && Tilt && Zoom; }
    [[nodiscard]] uint8_t DeviceID() const { return Device; }

    // Pan and tilt in hundredths of a degree, zoom as a fraction of 65535,
    // as they came; empty until their reply came.
    std::optional<uint16_t> Pan;
    std::optional<uint16_t> Tilt;
    std::optional<uint16_t> Zoom;

    // "No position reply from device 1." when nothing came, otherwise the
    // replies missing: "No tilt and zoom position reply from device 1.";
    // empty when all came.
    [[nodiscard]] std::string MissingRepliesLine() const;

private:
    bool Waiting = false;
    uint8_t Device = 0;
    TProtocol Protocol = TProtocol::None;
};

// "123.45°", with " (out of range)" beyond 359.99 degrees. UTF-8.
[[nodiscard]] std::string DegreesText(uint16_t hundredths);
// "50.0 %".
[[nodiscard]] std::string ZoomPercentText(uint16_t position);

// Degrees as typed, 0 to 359.99, with a point or a comma before at most two
// decimals, into hundredths of a degree. False for anything else.
[[nodiscard]] bool ParseDegrees(std::string_view text, uint16_t& hundredths);
// A percentage of the zoom travel as typed, 0 to 100, written as degrees
// are, into a fraction of 65535. False for anything else.
[[nodiscard]] bool ParseZoomPercent(std::string_view text, uint16_t& position);
