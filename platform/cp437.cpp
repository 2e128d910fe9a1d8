/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8. Two tables indexed by
 * byte serve the way to Unicode, and a sorted copy of them, built at the first lookup, serves the
 * way back. The text functions work through code points one character at a time: cp437ToUtf8 has a
 * character for every byte, while utf8ToCp437 stops at the first character without a byte and
 * reports it.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

// 00h-1Fh and 7Fh-FFh; 20h-7Eh are ASCII.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by byte - 7Fh: 7Fh takes entry 0, 80h entry 1 (U+00C7), FFh entry 128.
constexpr char32_t kHigh[129] = {
    U'\u2302',  // 7Fh
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// (code point, byte) pairs of the non-ASCII characters, sorted for lookup.
const std::array<std::pair<char32_t, uint8_t>, 160>& reverseTable() {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 160> t{};
    size_t n = 0;
    // Byte 00h is left out: it shows as a blank too, and U+0020 must go back to 20h. That leaves
    // 31 pairs here and 129 below, which fill the 160 places exactly.
    for (int b = 1; b < 32; ++b) t[n++] = {kLow[b], static_cast<uint8_t>(b)};
    for (int b = 0x7F; b <= 0xFF; ++b) t[n++] = {kHigh[b - 0x7F], static_cast<uint8_t>(b)};
    std::sort(t.begin(), t.begin() + n);
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  return kHigh[byte - 0x7F];
}

int unicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  const auto& table = reverseTable();
  auto end = table.begin() + 31 + 129;
  // Pairs compare by code point first, and byte 0 is the lowest second part, so the search lands
  // on the pair of this code point if there is one: (U+00C7, 0) sorts just before (U+00C7, 80h).
  auto it = std::lower_bound(table.begin(), end, std::make_pair(code_point, uint8_t{0}));
  if (it != end && it->first == code_point) return it->second;
  return -1;
}

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The caller keeps *pos below text.size(). At least one byte is consumed at each call, so a loop
// over malformed text still ends.
char32_t nextUtf8(const std::string& text, size_t* pos) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t b = byte((*pos)++);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return U'\uFFFD';
  // Keeps the payload bits of the lead byte: 1Fh, 0Fh or 07h for one, two or three bytes to
  // follow.
  char32_t c = b & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The byte that breaks the sequence is not consumed: C3 41 gives U+FFFD, then "A".
    if (*pos >= text.size() || (byte(*pos) & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (byte((*pos)++) & 0x3F);
  }
  return c;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::optional<std::string> utf8ToCp437(const std::string& utf8, std::string* problem) {
  // Printable ASCII is the same bytes in both.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return utf8;
  }
  std::string out;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t code_point = nextUtf8(utf8, &pos);
    // The lookup has no byte for these either; the flag selects the message.
    const bool control = code_point < 0x20 || code_point == 0x7F;
    const int byte = control ? -1 : unicodeToCp437(code_point);
    // Malformed UTF-8 ends here too, since U+FFFD is not in the table.
    if (byte < 0) {
      char text[64];
      std::snprintf(text, sizeof text,
                    control ? "control character U+%04X in a text"
                            : "character U+%04X has no code page 437 form",
                    static_cast<unsigned>(code_point));
      *problem = text;
      return std::nullopt;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

}  // namespace platform
