// The 8 x 8 glyphs of the code page 437 characters in the graphics modes, read at run time from
// the Linux console fonts of the console-setup package (PC Screen Font, .psf or .psf.gz).
//
// A PC Screen Font holds glyph bitmaps and a table of the Unicode characters each glyph shows.
// Version 1 (magic 36h 04h):
//   offset  size             field
//   0       2                magic 36h 04h
//   2       1                mode: bit 0 = 512 glyphs (else 256), bits 1-2 = a Unicode table
//   follows 3       1                glyph height in pixel rows (width 8, one byte a row) 4 count x
//   height   glyphs then    2 x ...          per glyph: 16-bit code points, FFFEh starts sequences,
//   FFFFh ends it
// Version 2 (magic 72h B5h 4Ah 86h), little-endian 32-bit fields:
//   0 magic, 4 version, 8 header size, 12 flags (bit 0 = Unicode table), 16 glyph count,
//   20 bytes per glyph, 24 height, 28 width; glyphs at the header size, rows of (width + 7) / 8
//   bytes; then per glyph UTF-8 characters, FEh starts sequences, FFh ends it.
//
// Each code page 437 character takes the glyph of its Unicode character (cp437.h) from the 8-row
// font; a character that font lacks comes from the 16-row font of the same family, two rows
// squeezed into one. A character neither has, or a machine without the fonts, shows a blank cell.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::graphics {

// Eight rows; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<uint8_t, 8>;

struct ConsoleFont {
  int width = 0;
  int height = 0;
  int row_bytes = 0;
  std::vector<uint8_t> bitmaps;           // glyph g at g * height * row_bytes
  std::map<char32_t, uint32_t> glyph_of;  // Unicode character -> glyph number
};

// A font from the bytes of a .psf file (already unpacked); nothing when they are not one.
std::optional<ConsoleFont> parseConsoleFont(std::string_view bytes);

// The glyph of `code_point` in the font, brought to 8 rows of its 8 leftmost columns; nothing when
// the font has no glyph for it.
std::optional<Glyph> fontGlyph(const ConsoleFont& font, char32_t code_point);

// The glyph of a code page 437 byte (fonts read on first use).
const Glyph& glyph(uint8_t ch);

}  // namespace platform::graphics
