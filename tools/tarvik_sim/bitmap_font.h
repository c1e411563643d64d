#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// A 5x7 pixel font of the digits and the capitals, enough to label a
// synthetic scene without a font library.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// One column between glyphs.
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Seven rows, top first; bit 4 is the leftmost column.
using TGlyph = std::array<uint8_t, kGlyphHeight>;

// The glyph of a digit or capital; nothing (a blank) for anything else.
[[nodiscard]] const TGlyph* GlyphOf(char c);

// The width of `text` in font pixels.
[[nodiscard]] int TextWidth(std::string_view text);
