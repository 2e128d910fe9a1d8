// Code page 437, the PC's character set, as Unicode: screen files, the terminal, key scripts.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Unicode code point of a code page 437 byte. 00h is a blank; 01h-1Fh and 7Fh are the PC's glyphs
// (☺ ☻ ♥ ... ⌂).
char32_t cp437ToUnicode(uint8_t byte);

// Code page 437 byte of a code point, or -1 when the code page has none. ASCII maps to itself.
int unicodeToCp437(char32_t code_point);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t code_point);

// Decodes one UTF-8 character at text[*pos], advancing *pos; malformed bytes give U+FFFD.
char32_t nextUtf8(const std::string& text, size_t* pos);

}  // namespace platform
