// The shell's two key readers over the BIOS keyboard.
//
// The raw reader returns the character of a key with bit 7 cleared; for an extended key (character
// 0) it returns 0 and keeps the scan code, which the next call returns (bit 7 cleared) instead of
// reading the keyboard. The menu reader turns an extended key into 80h + scan code.
#pragma once

namespace shell {

namespace menu_key {
constexpr int kEnter = 0x0D;
constexpr int kEscape = 0x1B;
constexpr int kHome = 0xC7;
constexpr int kUp = 0xC8;
constexpr int kPgUp = 0xC9;
constexpr int kLeft = 0xCB;
constexpr int kRight = 0xCD;
constexpr int kEnd = 0xCF;
constexpr int kDown = 0xD0;
constexpr int kPgDn = 0xD1;
constexpr int kCtrlEnd = 0xF5;
constexpr int kCtrlHome = 0xF7;
}  // namespace menu_key

// Next key character (0 first for an extended key, then its scan code).
int rawKey();

// A whole key: the raw reader, read twice for an extended key (80h + scan code).
int menuKey();

// Reads one whole key and drops it (both halves of an extended key).
void discardKey();

}  // namespace shell
