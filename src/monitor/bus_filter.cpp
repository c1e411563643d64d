#include "monitor/bus_filter.h"

#include <algorithm>
#include <cctype>

#include "common/str_to_int.h"

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool IsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

} // namespace

bool TBusFilter::Matches(const TBusRow& row) const
{
    if (Direction == TDirectionFilter::Sent && row.Direction != TBusDirection::Sent)
        return false;
    if (Direction == TDirectionFilter::Received && row.Direction != TBusDirection::Received)
        return false;
    if (DeviceID && (!row.IsFrame || row.DeviceID != *DeviceID))
        return false;
    if (Command.empty())
        return true;
    // The failed write's mark is part of the command column, so it can be
    // searched for; only those rows pay for the longer text.
    return row.WriteFailed ? ContainsIgnoringCase(CommandText(row), Command) : ContainsIgnoringCase(row.Command, Command);
}

bool ParseIDFilter(std::string_view text, std::optional<uint8_t>& id)
{
    if (IsBlank(text)) {
        id.reset();
        return true;
    }
    // Blanks after the number are the typist's, not part of the number.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    const int32_t value = StrToIntDef(text, -1);
    if (value < 0 || value > 255)
        return false;
    id = static_cast<uint8_t>(value);
    return true;
}
