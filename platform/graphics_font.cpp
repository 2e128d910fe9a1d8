/*
 * Unpacks console fonts, parses them into bitmaps and a map from character to glyph number, and
 * builds the 256 glyphs of code page 437 from them. The first call of glyph() sets this off:
 * loadGlyphs() loads the font files, parseConsoleFont() picks a parser by the magic bytes, and
 * fontGlyph() brings a bitmap to 8 rows. A file that cannot be read or parsed yields an empty
 * optional, so missing fonts end as blank glyphs, not as an error.
 */
#include "platform/graphics_font.h"

#include <zlib.h>

#include <string>

#include "platform/cp437.h"

namespace platform::graphics {
namespace {

constexpr const char* kFontDirectories[] = {"/usr/share/consolefonts/",
                                            "/usr/share/kbd/consolefonts/"};
// The 8-row font first; the 16-row one for the characters it lacks.
constexpr const char* kFontFiles[] = {"Uni2-VGA8.psf.gz", "Uni2-VGA16.psf.gz"};

// Characters the fonts draw under a sibling code point.
struct Equivalent {
  char32_t wanted, drawn;
};
constexpr Equivalent kEquivalents[] = {{U'\u25BA', U'\u25B6'}, {U'\u25C4', U'\u25C0'}};

uint32_t le16(std::string_view b, size_t at) {
  // The casts to unsigned come first, since a negative char would spread its sign over the higher
  // bits. Callers make sure that both bytes exist.
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

std::optional<ConsoleFont> parseVersion1(std::string_view b) {
  if (b.size() < 4) return std::nullopt;
  uint8_t mode = static_cast<uint8_t>(b[2]);
  ConsoleFont font;
  font.width = 8;
  font.row_bytes = 1;
  font.height = static_cast<uint8_t>(b[3]);
  uint32_t count = (mode & 1) ? 512 : 256;
  size_t glyph_bytes = static_cast<size_t>(font.height) * count;
  // With height 8 and 256 glyphs the bitmaps take 2048 bytes, so the file needs at least 2052.
  if (font.height == 0 || b.size() < 4 + glyph_bytes) return std::nullopt;
  font.bitmaps.assign(b.begin() + 4, b.begin() + 4 + static_cast<ptrdiff_t>(glyph_bytes));
  if ((mode & 6) == 0) {
    // Without a Unicode table the glyph number itself serves as the character.
    for (uint32_t g = 0; g < count; ++g) font.glyph_of.emplace(g, g);
    return font;
  }
  bool in_sequence = false;
  uint32_t g = 0;
  // A table that is cut short is accepted with the entries read so far; an odd last byte is
  // ignored.
  for (size_t at = 4 + glyph_bytes; g < count && at + 1 < b.size(); at += 2) {
    uint32_t u = le16(b, at);
    if (u == 0xFFFF) {
      ++g;
      in_sequence = false;
    } else if (u == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      // emplace() keeps the first glyph when a character is listed more than once.
      font.glyph_of.emplace(u, g);
    }
  }
  return font;
}

std::optional<ConsoleFont> parseVersion2(std::string_view b) {
  if (b.size() < 32) return std::nullopt;
  uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16), size = le32(b, 20);
  ConsoleFont font;
  font.height = static_cast<int>(le32(b, 24));
  font.width = static_cast<int>(le32(b, 28));
  font.row_bytes = (font.width + 7) / 8;
  // The size field must agree with the dimensions: 8 x 16 needs 16 bytes a glyph, 9 x 16 needs 32.
  // The limits keep a glyph within 512 bytes.
  if (font.width <= 0 || font.height <= 0 || font.width > 64 || font.height > 64 ||
      size != static_cast<uint32_t>(font.row_bytes * font.height) || count > 65536 ||
      b.size() < header + static_cast<size_t>(count) * size) {
    return std::nullopt;
  }
  size_t end = header + static_cast<size_t>(count) * size;
  font.bitmaps.assign(b.begin() + header, b.begin() + static_cast<ptrdiff_t>(end));
  if ((flags & 1) == 0) {
    for (uint32_t g = 0; g < count; ++g) font.glyph_of.emplace(g, g);
    return font;
  }
  std::string table(b.substr(end));
  bool in_sequence = false;
  uint32_t g = 0;
  for (size_t at = 0; g < count && at < table.size();) {
    uint8_t c = static_cast<uint8_t>(table[at]);
    // The bytes FEh and FFh never occur in UTF-8, so they can be tested before decoding.
    if (c == 0xFF) {
      ++g;
      ++at;
      in_sequence = false;
    } else if (c == 0xFE) {
      ++at;
      in_sequence = true;
    } else {
      // nextUtf8() has to move `at` forward, as this branch does not do so itself.
      char32_t u = nextUtf8(table, &at);
      if (!in_sequence) font.glyph_of.emplace(u, g);
    }
  }
  return font;
}

// gzread() also passes through files that are not compressed. A file that cannot be opened gives
// an empty string, which the parser refuses.
std::string readPacked(const std::string& path) {
  std::string bytes;
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[16384];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  gzclose(f);
  return bytes;
}

std::optional<ConsoleFont> loadFont(const char* file) {
  for (const char* dir : kFontDirectories) {
    std::string bytes = readPacked(std::string(dir) + file);
    if (auto font = parseConsoleFont(bytes)) return font;
  }
  return std::nullopt;
}

std::array<Glyph, 256> loadGlyphs() {
  std::vector<ConsoleFont> fonts;
  for (const char* file : kFontFiles) {
    if (auto font = loadFont(file)) fonts.push_back(std::move(*font));
  }
  std::array<Glyph, 256> glyphs{};
  // Character 0 marks an empty grid cell, so its glyph stays blank.
  for (int ch = 1; ch < 256; ++ch) {
    char32_t u = cp437ToUnicode(static_cast<uint8_t>(ch));
    char32_t drawn = u;
    for (const Equivalent& e : kEquivalents) {
      if (e.wanted == u) drawn = e.drawn;
    }
    for (const ConsoleFont& font : fonts) {
      auto g = fontGlyph(font, u);
      // The sibling is tried before the next font, so a triangle from the 8-row font wins over an
      // exact match in the 16-row one.
      if (!g && drawn != u) g = fontGlyph(font, drawn);
      if (g) {
        glyphs[ch] = *g;
        break;
      }
    }
  }
  return glyphs;
}

}  // namespace

std::optional<ConsoleFont> parseConsoleFont(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x36 &&
      static_cast<uint8_t>(bytes[1]) == 0x04) {
    return parseVersion1(bytes);
  }
  if (bytes.size() >= 4 && le32(bytes, 0) == 0x864AB572) return parseVersion2(bytes);
  return std::nullopt;
}

std::optional<Glyph> fontGlyph(const ConsoleFont& font, char32_t code_point) {
  auto it = font.glyph_of.find(code_point);
  if (it == font.glyph_of.end()) return std::nullopt;
  size_t glyph_size = static_cast<size_t>(font.height) * font.row_bytes;
  size_t start = it->second * glyph_size;
  if (start + glyph_size > font.bitmaps.size()) return std::nullopt;
  // Rows of the font fold into the 8 rows: each glyph row takes the rows that fall on it.
  Glyph g{};
  for (int r = 0; r < font.height; ++r) {
    // Rows are joined with OR so that thin strokes survive: at height 16, rows 0 and 1 fall on row
    // 0, and 14 and 15 on row 7. The first byte of a font row holds its 8 leftmost pixels.
    g[r * 8 / font.height] |= font.bitmaps[start + static_cast<size_t>(r) * font.row_bytes];
  }
  return g;
}

const Glyph& glyph(uint8_t ch) {
  static const std::array<Glyph, 256> glyphs = loadGlyphs();
  return glyphs[ch];
}

}  // namespace platform::graphics
