// The commands of the main menu: each prepares the screen, asks for what it needs (a ready
// printer, a store, a history mode), shows its banner, starts one program with a fixed command
// line, waits for it and gives the screen back to the menu as it was.
#pragma once

#include <string>
#include <vector>

namespace shell {

// One row of the command table.
struct Command {
  int bar, item;  // menu position, 1-based
  // Steps in order: P printer check (Escape abandons), F full-screen frame, C clear screen,
  // B banner, S store choice, H history mode choice (Escape abandons either), 2 second banner,
  // L loading notice. The program runs after the last step.
  const char* steps;
  const char* program;
  // "{store}" the chosen store "1".."5", "{title}" its title (trailing blanks removed),
  // "{mode}" the history mode "r" or "a", "{filter}" "#" + store + "."; other texts as they are.
  std::vector<const char*> args;
  int banner_blanks = 0;
  const char* banner = nullptr;
  int banner_length = 78;
  int banner2_blanks = 0;
  const char* banner2 = nullptr;
};

// Every command that starts a program of the suite, by menu position.
const std::vector<Command>& commandTable();

// The command line `command` passes, with the store, its title and the history mode filled in.
std::vector<std::string> commandArguments(const Command& command, const std::string& store,
                                          const std::string& mode);

// Menu handler of every command of the table: runs it and returns 0.
int commandHandler(int bar, int item);

// "To Quit-Use the <ESC>ape key Anytime": returns 1, leaving the main menu.
int quitHandler(int bar, int item);

// STORE NAME: runs storenam without a frame, then loads the store titles again. Ends the shell
// with status 1 when storenam cannot be started.
int storeNameHandler(int bar, int item);

}  // namespace shell
