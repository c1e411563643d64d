/*
 * Reads a device list such as "1-4, 9" into sorted, distinct IDs, going item by item between
 * commas and rejecting the whole text at the first bad item.
 */
#include "mqtt/mqtt_device_list.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool ParseID(std::string_view text, unsigned& id)
{
    // Surrounding spaces and tabs are allowed, and leading zeros are too ("007" gives 7). A sign
    // or any other trailing text fails the end check.
    text = Trimmed(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && id >= 1 && id <= 255;
}

} // namespace

std::vector<uint8_t> ParseDeviceList(std::string_view text, std::string& error)
{
    std::vector<uint8_t> ids;
    size_t start = 0;
    // Using <= lets the item after the last comma be read. Empty text or a trailing comma
    // therefore yields an empty item, which is refused.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        unsigned first = 0;
        unsigned last = 0;
        // A single number fills both ends, so "5" is the range 5-5. "-3" has an empty first part
        // and fails.
        const bool parsed = dash == std::string_view::npos
                                ? ParseID(item, first) && ParseID(item, last)
                                : ParseID(item.substr(0, dash), first) && ParseID(item.substr(dash + 1), last);
        // A reversed range such as "4-1" is refused rather than swapped.
        if (!parsed || first > last) {
            error = "\"" + std::string(Trimmed(item)) + "\" is not a device ID from 1 to 255 or a range of them";
            return {};
        }
        for (unsigned id = first; id <= last; ++id)
            ids.push_back(static_cast<uint8_t>(id));
        start = comma + 1;
    }
    // Items may overlap or come in any order; for example, "5,1-3,2" gives 1, 2, 3, 5.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
