// The keyboard as the BIOS gives it: a key is a (character, scan code) pair.
//
// Printable keys carry their character and scan code; extended keys (function and cursor keys,
// Alt+letters, Shift+Tab) carry character 0 and their scan code. Each layer above applies its own
// translation. In a headless run (CORVASEL_KEYS) the keys come from the key script alone, shared in
// order by a parent and all its children.
#pragma once

#include <cstdint>

namespace platform {

struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

namespace scan {
constexpr uint8_t kEscape = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;  // also Shift+Tab, with character 0
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 3Bh..44h
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
constexpr uint8_t kCtrlLeft = 0x73;
constexpr uint8_t kCtrlRight = 0x74;
constexpr uint8_t kCtrlEnd = 0x75;
constexpr uint8_t kCtrlHome = 0x77;
}  // namespace scan

// Scan code the BIOS gives with an ASCII character typed on a US keyboard (shifted or not; control
// characters Ctrl+A..Ctrl+Z give their letter's key), 0 when there is none.
uint8_t asciiScan(uint8_t ch);

// Scan code of Alt+letter (letter 'A'..'Z' or 'a'..'z'), as the BIOS gives it (Alt+X = 2Dh).
uint8_t altScan(char letter);

// Waits for the next key (flushing the screen first). Headless: the next key of the script; when
// the script is used up the screen files are written, "key script exhausted" goes to the standard
// error and the program ends with status 99.
Key readKey();

// Is a key waiting? Never blocks (flushes the screen first). Headless: true while script keys
// remain, except that an <Idle> entry makes one poll answer false.
bool keyWaiting();

// Drops the keys typed ahead on the real keyboard: those the terminal holds and one a status poll
// kept. A key script is not a type-ahead buffer: nothing of it is ever dropped.
void discardTypeAhead();

// Sleeps a few milliseconds: for loops that poll keyWaiting() "without pause".
void pollPause();

}  // namespace platform
