#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

// The device IDs a station announces, as the setting gives them: numbers
// from 1 to 255 and ranges, separated by commas ("1,2,5", "1-4, 9").
// Sorted, each once. Empty, with `error` saying what is wrong, when the text
// is not such a list.
[[nodiscard]] std::vector<uint8_t> ParseDeviceList(std::string_view text, std::string& error);
