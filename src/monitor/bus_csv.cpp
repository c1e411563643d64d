/*
 * A field is quoted only when it holds a comma, a double quote, CR or LF: a"b becomes "a""b".
 * CsvRecord joins the fields with commas and ends with CR LF, so an empty list gives just CR LF.
 */
#include "monitor/bus_csv.h"

std::string CsvField(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRecord(const std::vector<std::string>& fields)
{
    std::string record;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += ',';
        record += CsvField(fields[i]);
    }
    record += "\r\n";
    return record;
}
