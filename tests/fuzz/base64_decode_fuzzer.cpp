// The Base64 decoder of the "Authorization: Basic" header, fed any text, and
// fed the encoding of any bytes (made here with a plain RFC 4648 encoder).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/base64.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(std::string_view bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0U);
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    return text;
}

bool IsCanonicalText(std::string_view text)
{
    return text.size() % 4 == 0 && text.find_first_not_of(kAlphabet) == std::string_view::npos;
}

void DecodeAnyText(const std::string& text)
{
    const std::optional<std::string> decoded = Base64Decode(text);
    std::string inPlace = text;
    const bool ok = Base64DecodeString(inPlace);
    FUZZ_CHECK(ok == decoded.has_value(), "both forms agree on success");
    FUZZ_CHECK(ok ? inPlace == *decoded : inPlace == text, "a failed decode leaves the text unchanged");
    if (!decoded)
        return;
    FUZZ_CHECK(decoded->size() <= text.size() / 4 * 3, "at most three bytes per four characters");
    // Without padding each group of four alphabet characters is three bytes
    // and back, so the text comes round unchanged.
    if (IsCanonicalText(text))
        FUZZ_CHECK(Encode(*decoded) == text, "whole groups of the alphabet decode exactly");
}

void DecodeEncodedBytes(const std::string& bytes)
{
    std::string text = Encode(bytes);
    const bool ok = Base64DecodeString(text);
    FUZZ_CHECK(ok == !bytes.empty(), "every encoding of at least one byte decodes");
    if (ok)
        FUZZ_CHECK(text == bytes, "decoding gives back the encoded bytes, zero bytes included");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    DecodeAnyText(input);
    DecodeEncodedBytes(input);
    return 0;
}
