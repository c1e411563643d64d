#pragma once

#include <string>
#include <string_view>
#include <vector>

// One CSV record as RFC 4180 has it: fields separated by commas, a field
// with a comma, a double quote or a line break in double quotes (its double
// quotes doubled), the record ended by CR LF.
[[nodiscard]] std::string CsvField(std::string_view field);
[[nodiscard]] std::string CsvRecord(const std::vector<std::string>& fields);
