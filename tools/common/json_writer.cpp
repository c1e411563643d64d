/*
 * Escapes text into JSON string literals, and builds an object by appending members to a text that
 * starts as "{". Bytes from 0x80 up are checked as UTF-8 sequences and copied whole when valid, or
 * else escaped one byte at a time. ASCII controls, DEL, quotes and backslashes are escaped too.
 * Text closes the object on a copy, so members can still be added after it.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at `text[pos]`, or 0.
size_t Utf8SequenceLength(std::string_view text, size_t pos)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned codePoint = 0;
    // Leads C0, C1 and above F4 are refused outright, since they can only start overlong or
    // out-of-range sequences.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() - pos < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum catches overlong forms such as E0 80 80, which decodes to 0, below 0x800;
    // surrogates and values past 0x10FFFF are not Unicode scalar values.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
    out += buffer;
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, pos);
            if (length == 0) {
                AppendEscaped(out, c);
                ++pos;
            } else {
                out.append(text.substr(pos, length));
                pos += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendEscaped(out, c);
            else
                out += static_cast<char>(c);
        }
        ++pos;
    }
    out += '"';
    return out;
}

void TJsonObject::Key(std::string_view key)
{
    // More than the opening brace means a member is already there, so a comma separates them.
    if (Body.size() > 1)
        Body += ',';
    Body += JsonString(key);
    Body += ':';
}

TJsonObject& TJsonObject::String(std::string_view key, std::string_view value)
{
    Key(key);
    Body += JsonString(value);
    return *this;
}

TJsonObject& TJsonObject::Integer(std::string_view key, int64_t value)
{
    Key(key);
    Body += std::to_string(value);
    return *this;
}

TJsonObject& TJsonObject::Unsigned(std::string_view key, uint64_t value)
{
    Key(key);
    Body += std::to_string(value);
    return *this;
}

TJsonObject& TJsonObject::Number(std::string_view key, double value, int decimals)
{
    Key(key);
    if (!std::isfinite(value)) {
        Body += "null";
        return *this;
    }
    // With decimals 2, to_chars writes 3.14159 as 3.14.
    char text[400]; // enough for any finite double in fixed notation
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    Body.append(text, result.ptr);
    return *this;
}

TJsonObject& TJsonObject::Boolean(std::string_view key, bool value)
{
    Key(key);
    Body += value ? "true" : "false";
    return *this;
}

TJsonObject& TJsonObject::Null(std::string_view key)
{
    Key(key);
    Body += "null";
    return *this;
}

TJsonObject& TJsonObject::Raw(std::string_view key, std::string_view json)
{
    Key(key);
    Body += json;
    return *this;
}
