/*
 * Holds the defaults and plain data handling for the 17 custom command buttons, and maps a
 * preset-type button to the standard preset code it sends.
 */
#include "protocol/custom_command.h"

#include "protocol/frame_builder.h"

#include <algorithm>

// Indexed by button number, parallel to kDefaultPresetNumbers.
const std::array<const char*, kCustomCommandCount> kDefaultCommandCaptions = {
    "Menu",     "PTZ 1",    "PTZ 2",    "PTZ 3",    "Speed",    "Vector 1", "Vector 2", "Vector 3", "Start",
    "Vector 4", "Vector 5", "Vector 6", "End",      "Pattern1", "Pattern2", "Pattern3", "Pattern4",
};

const std::array<uint8_t, kCustomCommandCount> kDefaultPresetNumbers = {
    90, 80, 81, 82, 51, 83, 84, 85, 52, 86, 87, 88, 53, 131, 132, 133, 134,
};

void TCustomCommand::SetDefaults()
{
    Caption.clear();
    CommandType = ccPresetGoto;
    Bytes.fill(0);
    // ByteCount starts at the maximum of 12, all of them zero.
    ByteCount = kCustomCommandMaxBytes;
    PresetNumber = 1;
}

void TCustomCommand::Assign(const TCustomCommand& other)
{
    Caption = other.Caption;
    CommandType = other.CommandType;
    Bytes = other.Bytes;
    ByteCount = other.ByteCount;
    PresetNumber = other.PresetNumber;
}

void SetCustomCommandBytes(TCustomCommand& command, std::span<const uint8_t> bytes)
{
    // Extra input is dropped; for example, 15 decoded bytes keep the first 12 and set ByteCount to
    // 12.
    const size_t count = std::min<size_t>(bytes.size(), kCustomCommandMaxBytes);
    // Cleared first, so a shorter value leaves no bytes from the previous one behind ByteCount.
    command.Bytes.fill(0);
    std::copy_n(bytes.begin(), count, command.Bytes.begin());
    command.ByteCount = static_cast<uint8_t>(count);
}

int PresetCommandCodeOf(int8_t commandType)
{
    switch (commandType) {
    case ccPresetGoto: return cmdPresetGoto;
    case ccPresetSet: return cmdPresetSet;
    case ccPresetClear: return cmdPresetClear;
    // ccUser and any out-of-range value give -1, meaning no preset code is sent.
    default: return -1;
    }
}
