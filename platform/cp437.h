// Code page 437, the PC's character set, as Unicode: screen files, the terminal, key scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Code page 437 text (a text field of a record) as UTF-8, for files read by other programs.
std::string cp437ToUtf8(std::string_view text);

// The code page 437 form of UTF-8 text, or nothing with *problem naming the character that has
// none ("character U+20AC has no code page 437 form"). Control characters (a line break or a tab
// inside a quoted CSV field) are refused; the PC's glyphs for bytes 01h-1Fh (U+263A ...) are
// taken, as cp437ToUtf8 writes them.
std::optional<std::string> utf8ToCp437(const std::string& utf8, std::string* problem);

}  // namespace platform
