// The menu key reader over the BIOS keyboard: the keys of the menu shell and of the select list
// (select_list.h).
//
// A key is its character with bit 7 cleared; an extended key (character 0) is 80h + its scan code
// with bit 7 cleared.
#pragma once

namespace toolkit {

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

// A whole key: its character, or 80h + scan code for an extended key.
int menuKey();

// Reads one whole key and drops it (both halves of an extended key).
void discardKey();

}  // namespace toolkit
