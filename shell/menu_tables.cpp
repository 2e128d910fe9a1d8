/*
 * Builds three menu tables and runs two of them as one-question selections. The main menu is
 * handed out for its caller to run, and its items carry the handlers that do the work. The store
 * and history mode selections go through runSelection, which lends the caller's string to the
 * small handlers through a file-wide pointer while runMenu is active. All three tables are static,
 * so the current item stored in them outlives each run.
 */
#include "shell/menu_tables.h"

#include <initializer_list>
#include <utility>

#include "common/store_titles.h"
#include "shell/dispatch.h"
#include "shell/dos_shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// An entry whose items are all padded with blanks to `length`.
MenuEntry entry(const char* title, const char* prompt, size_t length,
                std::initializer_list<std::pair<const char*, MenuHandler>> items) {
  MenuEntry e{title, prompt, {}, "", 0};
  for (const auto& [text, handler] : items) {
    std::string padded = text;
    // Resizing also cuts: a text longer than `length` loses its end, so `length` must be at least
    // that of the longest item.
    padded.resize(length, ' ');
    e.items.push_back({padded, handler});
  }
  return e;
}

// Widths are bounded by the screen: the fifth pull-down starts in column 12 * 5 - 7 = 53 and, with
// 26-character items, ends in column 53 + 26 + 1 = 80, the last one.
MenuTable makeMainMenu() {
  // Most items share this handler, which is told just the bar and item numbers. Reordering entries
  // or items therefore changes what it receives: "POST  Sales Data" arrives as (4, 3).
  constexpr MenuHandler run = commandHandler;
  return {
      entry("Add/Chan", "Use the Arrow Keys to Highlight a Menu Selection, then Press <Enter> Key",
            36,
            {{"ADD/CHANGE/VIEW Datafile on Screen", run},
             {"Print Inventory Form [Control# Sort]", run},
             {"Complete Inv Summary [Control# Sort]", run},
             {"Print Inventory Form [Stock #  Sort]", run},
             {"Complete Inv Summary [Stock #  Sort]", run},
             {"To Quit-Use the <ESC>ape key Anytime", quitHandler}}),
      entry("Purchase", "Process purchase orders", 35,
            {{"CREATE Suggested Purchase Order", run},
             {"PRINT  Purchase Order Edit List", run},
             {"PRINT  Price Labels [Control# Sort]", run},
             {"PRINT  Price Labels [Stock #  Sort]", run},
             {"CHANGE/VIEW Suggested P.O.", run},
             {"POST - Suggested P.O. On Order", run},
             {"CREATE Manual Entry Purchase Order", run},
             {"LIST - All Open Purchase Orders", run},
             {"LIST - One Store's Purchase Orders", run}}),
      entry("Receive", "Receive stock from on order to on hand", 23,
            {{"[P]OSTED Items", run},
             {"[B]ACK  Orders", run},
             {"[?]MISSING Back Orders", run},
             {"Reverse [D]ELETED items", run},
             {"[X] items by Stock Numb", run},
             {"LIST All Open P.O.#", run},
             {"LIST One Store's P.O.'s", run}}),
      entry("Sales", "Sales posting from inventories ", 17,
            {{"ENTER/EDIT Data", run},
             {"PRINT Edit List", run},
             {"POST  Sales Data", run},
             {"LIST  Open  Files", run}}),
      entry("E.O.P.", "End of period Transactions", 26,
            {{"SORT -  Sales Status Code", run},
             {"CHANGE  Min/Max Stocklevel", run},
             {"EXTRACT Current Sales[One]", run},
             {"GRAPH - Sales History[One]", run},
             {"PRINT - Sales History[One]", run},
             {"EXTRACT Current Sales[All]", run},
             {"GRAPH - Sales History[All]", run},
             {"PRINT - Sales History[All]", run},
             {"RESET - Current Sales[One]", run},
             {"RESET - Current Sales[All]", run},
             {"RESET - Yr-T-Dt Sales[One]", run},
             {"RESET - Yr-T-Dt Sales[All]", run}}),
      entry("Maint", "Datafile Maintenance ", 10,
            {{"BACK-UP", run},
             {"RESTORE", run},
             {"REPAIR", run},
             {"SET-UP", run},
             {"STORE NAME", storeNameHandler},
             {"DOS SHELL", dosShellHandler}}),
  };
}

// Where the selection handlers put their answer while a selection runs.
std::string* selection_target = nullptr;

// The item number doubles as the store number because chooseStore adds the titles in store order.
// Returning 1 ends the menu.
int storeChosen(int, int item) {
  *selection_target = std::to_string(item);
  return 1;
}

int replaceChosen(int, int) {
  *selection_target = "r";
  return 1;
}

int addChosen(int, int) {
  *selection_target = "a";
  return 1;
}

// A MenuHandler is a plain function pointer and cannot carry the target, hence the shared pointer.
// Clearing the target first is what makes Escape yield an empty string, as no handler runs then.
// Selections must not be nested, since the inner one would leave the pointer null for the outer.
void runSelection(MenuTable& table, std::string* target) {
  target->clear();
  selection_target = target;
  runMenu(table, 1);
  selection_target = nullptr;
}

}  // namespace

MenuTable& mainMenu() {
  // Built on the first call; returning a reference lets runMenu update the one lasting table.
  static MenuTable table = makeMainMenu();
  return table;
}

void chooseStore(std::string* store) {
  static MenuTable table = {
      {"Select", "Choose a specific location to process or <ESC>", {}, "", 0}};
  // The titles may have changed since the last run (STORE NAME); the current item stays.
  std::vector<MenuItem>& items = table[0].items;
  // Without this, a second run would append the stores again as items 6 to 10.
  items.clear();
  for (int n = 1; n <= common::kStoreCount; ++n) {
    std::string title = common::storeTitle(shellState().titles, n);
    title.resize(common::kStoreTitleMaxLength, ' ');
    items.push_back({title, storeChosen});
  }
  runSelection(table, store);
}

void chooseHistoryMode(std::string* mode) {
  static MenuTable table = {entry("Select",
                                  "Transfer Data From Data File to History File or Press <ESC>", 30,
                                  {{"Replace Previous Sales History", replaceChosen},
                                   {"Add to Previous Sales History ", addChosen}})};
  runSelection(table, mode);
}

}  // namespace shell
