// Console and keys of the toolkit: cursor, screen clearing, keys, pauses, number input and the
// fatal error that ends a program.
//
// Coordinates are zero-based and absolute, column first. Keys come back as small codes: the
// function keys as the screen module gives them (F1-F7 = 1-7, F8 = 12h, F9 = 1Dh, F10 = 14h),
// Escape 1Bh, Enter 0Dh, Tab 09h, Backspace 7Fh, and the cursor keys the forms use as the control
// codes that move a text cursor (Left 08h, Down 0Ah, Up 0Bh, Right 0Ch, Ins 16h, Del 17h). Every
// other extended key - Home, End, PgUp, PgDn, Shift+Tab, Alt+letters, F11... - is 100h plus its
// scan code, so it never collides with a typed character. A typed control character that means
// nothing here (Ctrl+A ...) is reported as 0 (kNoKey), so it cannot pass for a function key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/status.h"

namespace toolkit {

namespace key {
constexpr int kNoKey = 0x00;
constexpr int kF1 = 0x01;
constexpr int kF2 = 0x02;
constexpr int kF3 = 0x03;
constexpr int kF4 = 0x04;
constexpr int kF5 = 0x05;
constexpr int kF6 = 0x06;
constexpr int kF7 = 0x07;
constexpr int kF8 = 0x12;
constexpr int kF9 = 0x1D;
constexpr int kF10 = 0x14;
constexpr int kLeft = 0x08;
constexpr int kTab = 0x09;
constexpr int kDown = 0x0A;
constexpr int kUp = 0x0B;
constexpr int kRight = 0x0C;
constexpr int kEnter = 0x0D;
constexpr int kIns = 0x16;
constexpr int kDel = 0x17;
constexpr int kEscape = 0x1B;
constexpr int kBackspace = 0x7F;
constexpr int kExtended = 0x100;  // + scan code of an extended key not listed above
constexpr int kShiftTab = kExtended + platform::scan::kTab;
constexpr int kHome = kExtended + platform::scan::kHome;
constexpr int kEnd = kExtended + platform::scan::kEnd;
constexpr int kPgUp = kExtended + platform::scan::kPgUp;
constexpr int kPgDn = kExtended + platform::scan::kPgDn;
}  // namespace key

// The code of a BIOS key pair (see above). Pure: the table the reads below use.
int translateKey(platform::Key key);

// True for the ten function keys (F1..F10 codes).
bool isFunctionKey(int code);

// True for a code that is a character to show: 20h..7Eh and the code page 437 bytes 80h..FFh.
bool isPrintable(int code);

void cursorTo(int column, int row);

// Blanks the screen (attribute 07h), cursor to (0, 0).
void clearScreen();

// One key without echo.
int readKey();

// Is a key waiting? Never blocks.
bool keyWaiting();

// One key; a printable one is echoed at the cursor through console output.
int readKeyEcho();

// Waits for any key.
void pause();

// Line input of a whole number from the keyboard, as a "%4d" read of the console: up to
// `max_chars` characters (a leading "-" or "+" and digits) echoed at the cursor, Backspace takes
// the last one back, Enter ends the input once a digit has been typed and moves the cursor to
// the start of the next line, as the console echoes a typed line's end. Escape gives up the
// input: no number (nothing more is echoed). Other keys are ignored.
std::optional<int> inputNumber(int max_chars);

// The text of fatal error `code` (1..10), or "Unknown error".
std::string_view fatalErrorText(int code);

// "\nError ts%03d: %s\n" with the code and its text.
std::string fatalErrorMessage(int code);

// Shows fatalErrorMessage(code) on the standard error and ends the program with status 1. Code 6
// is used when the item master cannot be opened.
[[noreturn]] void fatalError(int code);

// Shows the failure's text as it stands on the standard error (the cursor shape back to normal,
// as fatalError does) and returns exit status 1: for a main that ends on a failure its library
// calls returned.
int showFailure(const platform::Status& failure);

// Ends the program with `status`, running the exit arrangements of the platform.
[[noreturn]] void endProgram(int status);

}  // namespace toolkit
