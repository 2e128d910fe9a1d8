// The commands of the main menu: each prepares the screen, asks for what it needs (a ready
// printer, a store, a history mode), shows its banner, starts one program with a fixed command
// line, waits for it and gives the screen back to the menu as it was.
#pragma once

namespace shell {

// Menu handler of every command of the table: runs it and returns 0.
int commandHandler(int bar, int item);

// "To Quit-Use the <ESC>ape key Anytime": returns 1, leaving the main menu.
int quitHandler(int bar, int item);

// STORE NAME: runs storenam without a frame, then loads the store titles again. Ends the shell
// with status 1 when storenam cannot be started.
int storeNameHandler(int bar, int item);

}  // namespace shell
