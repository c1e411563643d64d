#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/bus_row.h"

enum class TDirectionFilter : uint8_t { Both, Sent, Received };

// Which rows the monitor shows. A row without a frame has no device ID, so
// an ID filter hides it.
struct TBusFilter {
    std::optional<uint8_t> DeviceID;
    TDirectionFilter Direction = TDirectionFilter::Both;
    // Shown when the row's command contains it, whatever the case; empty: all.
    std::string Command;

    [[nodiscard]] bool Matches(const TBusRow& row) const;
    [[nodiscard]] bool ShowsAll() const
    {
        return !DeviceID && Direction == TDirectionFilter::Both && Command.empty();
    }

    friend bool operator==(const TBusFilter&, const TBusFilter&) = default;
};

// The ID filter as typed: blank for every device, or a device ID of 0 to 255
// in any form StrToIntDef reads. False for anything else.
[[nodiscard]] bool ParseIDFilter(std::string_view text, std::optional<uint8_t>& id);
