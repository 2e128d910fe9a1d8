/*
 * Turns a chosen menu position into one run of a child program. A constant table maps each
 * position to step letters, a program name and argument patterns; commandHandler walks the letters
 * in order, gathering the store and the history mode, then fills in the patterns and starts the
 * program. An abandoned question closes the frame if one is open and returns 0, so the menu goes
 * on. Quitting and changing the store names have handlers of their own, since they can end the
 * menu or the shell.
 */
#include "shell/dispatch.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/order_file.h"
#include "common/sales_file.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "shell/launch.h"
#include "shell/menu_tables.h"
#include "shell/printed_report.h"
#include "shell/printer_check.h"
#include "shell/shell_state.h"
#include "shell/titles_load.h"
#include "shell/windows.h"
#include "toolkit/screen_module.h"

namespace shell {

namespace {

// One row of the command table.
struct Command {
  int bar, item;  // menu position, 1-based
  // Steps in order: P printer check (Escape abandons), F full-screen frame, C clear screen,
  // B banner, S store choice, H history mode choice (Escape abandons either), 2 second banner,
  // L loading notice. The program runs after the last step.
  const char* steps;
  const char* program;
  // "{store}" the chosen store "1".."5", "{title}" its title (trailing blanks removed), "{mode}"
  // the history mode "r" or "a", "{filter}" "#" + store + "."; other texts as they are.
  std::vector<const char*> args;
  int banner_blanks = 0;
  const char* banner = nullptr;
  // Width of the whole banner line, leading blanks included, not of the text alone.
  int banner_length = 78;
  int banner2_blanks = 0;
  const char* banner2 = nullptr;
};

constexpr char kCountingForms[] = "<<     PRINTING - COUNTING FORMS...    >>";
constexpr char kInventorySummary[] = "<<PRINTING COMPLETE INVENTORY REPORT...>>";
constexpr char kPriceLabels[] = "<<PRINTING - PURCHASE ORDER-PRICE LABEL>>";
constexpr char kNotCurrentItem[] = "<<Receiving [X] Not Current Item by Stock Number>>";
constexpr char kExtract[] = "<< Extract Current Sales to History File >>";  // banner 77 long
constexpr char kSelectToPrint[] = "<< Select Location to Print ...>>";
constexpr char kPrinting[] = "<<PRINTING - Press <ESC>ape key to Terminate>>";
constexpr char kResetting[] = "<<RESETTING CURRENT SALES INFORMATION..>>";
constexpr char kLoading[] = "\aLoading Program, One Moment Please...";
constexpr const char* kOrders = common::kAllOrderFilesPattern;

// The order of the letters decides what the user sees: FBS shows the banner while the store is
// being asked for, FSB shows it after the choice, and SF asks before the frame is opened. A row
// that uses {store}, {title} or {filter} needs S among its steps, and one that uses {mode} needs
// H. B needs a banner and 2 a second one, as printBanner uses the pointer unchecked.
const std::vector<Command> kCommands = {
    // Add/Chan
    {1, 1, "F", "itemedit", {}},
    {1, 2, "PFBS", "cntform", {"{store}", "C"}, 15, kCountingForms},
    {1, 3, "PFB", "invsumm", {"C"}, 15, kInventorySummary},
    {1, 4, "PFBS", "cntform", {"{store}", "S"}, 15, kCountingForms},
    {1, 5, "PFB", "invsumm", {"S"}, 15, kInventorySummary},
    // Purchase
    {2, 1, "FS", "sugorder", {"{store}"}},
    {2, 2, "PFSB", "ordprint", {"C", "{store}"}, 15, "<<PRINTING - PURCHASE ORDER EDIT LIST..>>"},
    {2, 3, "PFSB", "shelflbl", {"C", "{store}"}, 15, kPriceLabels},
    {2, 4, "PFSB", "shelflbl", {"S", "{store}"}, 15, kPriceLabels},
    {2, 5, "FS", "ordentry", {"{store}"}},
    {2, 6, "PFSB", "rcvorder", {"P", "{store}"}, 17, "<< POSTING - Suggested P.O. On Order...>>"},
    {2, 7, "FS", "ordentry", {"{store}"}},
    {2, 8, "F", "openlist", {kOrders, "1", "0"}},
    {2, 9, "SF", "openlist", {kOrders, "3", "{filter}"}},
    // Receive
    {3, 1, "PFSB", "rcvorder", {"R", "{store}"}, 19, "<<Receiving [P]OSTED Items...>>"},
    {3, 2, "PFSB", "rcvorder", {"B", "{store}"}, 21, "<< Receiving [B]ACK  Orders...>>"},
    {3, 3, "PFSB", "rcvorder", {"?", "{store}"}, 17, "<< Receiving [?]MISSING Back Orders...>>"},
    {3, 4, "PFSB", "rcvorder", {"D", "{store}"}, 20, "<< Reversing [D]ELETED items...>>"},
    {3, 5, "PFSB", "rcvitem", {"X", "{store}"}, 19, kNotCurrentItem},
    {3, 6, "F", "openlist", {kOrders, "1", "0"}},
    {3, 7, "SF", "openlist", {kOrders, "3", "{filter}"}},
    // Sales
    {4, 1, "FS", "tillin", {"{store}"}},
    {4, 2, "PFS", "tillpost", {"{store}", "E"}},
    {4, 3, "PFS", "tillpost", {"{store}", "P"}},
    {4, 4, "F", "openlist", {common::kSalesFilePattern, "2", "0"}},
    // E.O.P.
    {5, 1, "FBS", "rankcode", {"{store}"}, 15, "<<    SORTING CURRENT SALES DATA...    >>"},
    {5, 2, "PFBS", "stocklvl", {"{store}"}, 20, "<<CHANGING MIN/MAX LEVELS...>>"},
    {5, 3, "FBSH", "histxfer", {"{store}", "{mode}"}, 20, kExtract, 77},
    {5, 4, "FBS", "histgraf", {"{store}", "{title}"}, 20, "<< Select Location to Graph ...>>"},
    {5, 5, "PFBS2", "histlist", {"{store}", "{title}"}, 20, kSelectToPrint, 78, 13, kPrinting},
    {5, 6, "FH", "histxfer", {"ALL", "{mode}"}},
    {5, 7, "F", "histgraf", {"ALL", "Combined"}},
    {5, 8, "PFB", "histlist", {"ALL", "Combined"}, 13, kPrinting},
    {5, 9, "FBS", "perreset", {"C", "O", "{store}"}, 15, kResetting},
    {5, 10, "FB", "perreset", {"C", "A", "ALL"}, 15, kResetting},
    {5, 11, "FBSL", "perreset", {"Y", "O", "{store}"}, 15, kResetting},
    {5, 12, "FB", "perreset", {"Y", "A", "ALL"}, 15, kResetting},
    // Maint (STORE NAME and DOS SHELL have handlers of their own)
    {6, 1, "FC", "savedisk", {"*.dat", "*.ndx", "*.stx"}},
    {6, 2, "FC", "loaddisk", {}},
    {6, 3, "F", "fixfiles", {}},
    {6, 4, "F", "firminfo", {}},
};

// Gives a pointer into kCommands, which stays valid because the table is constant, or null for a
// position without a row. Were two rows to share a position, the first would win.
const Command* findCommand(int bar, int item) {
  for (const Command& c : kCommands) {
    if (c.bar == bar && c.item == item) return &c;
  }
  return nullptr;
}

// The banner line at column 1, row 22 (zero-based): blanks, the text, blanks up to the length.
void printBanner(int blanks, const char* text, int length) {
  std::string line(static_cast<size_t>(blanks), ' ');
  line += text;
  // The padding wipes what an earlier, longer banner left on the row; a line over the length is
  // cut. With 15 blanks and the 41 characters of kCountingForms the line is 56 long and gets 22
  // more blanks to reach 78.
  line.resize(static_cast<size_t>(length), ' ');
  toolkit::scr::setCursor(1, 22);
  platform::conWrite(line);
}

// The store has to be a number in text form, as std::stoi throws on an empty string; the rows with
// {title} and a store choice rely on S having run first.
std::string titleArgument(const std::string& store) {
  std::string title = common::storeTitle(shellState().titles, std::stoi(store));
  size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

// The command line of `command`, with the store, its title and the history mode filled in.
std::vector<std::string> commandArguments(const Command& command, const std::string& store,
                                          const std::string& mode) {
  std::vector<std::string> args;
  // A pattern is replaced when it is the whole argument, not when it is part of a longer text. For
  // store "3", the row at 2, 9 passes the order file pattern, "3" and "#3.".
  for (std::string_view arg : command.args) {
    if (arg == "{store}") {
      args.push_back(store);
    } else if (arg == "{title}") {
      args.push_back(titleArgument(store));
    } else if (arg == "{mode}") {
      args.push_back(mode);
    } else if (arg == "{filter}") {
      args.push_back("#" + store + ".");
    } else {
      args.emplace_back(arg);
    }
  }
  return args;
}

}  // namespace

int commandHandler(int bar, int item) {
  const Command* command = findCommand(bar, item);
  if (command == nullptr) return 0;
  std::string store, mode;
  bool framed = false;
  for (std::string_view steps = command->steps; char step : steps) {
    bool abandoned = false;
    switch (step) {
      case 'P':
        // Returning without closing a frame works because P is the first letter wherever the table
        // uses it. Keep it ahead of F, or the frame would stay open.
        if (!checkPrinter()) return 0;
        break;
      case 'F':
        openFrame(1, 1, 80, 25, colour::kBrightWhite, colour::kBlack, true);
        framed = true;
        break;
      case 'C':
        clearScreen();
        break;
      case 'B':
        printBanner(command->banner_blanks, command->banner, command->banner_length);
        break;
      case '2':
        printBanner(command->banner2_blanks, command->banner2, 78);
        break;
      case 'S':
        chooseStore(&store);
        // An empty string is the sign of Escape, which is why store and mode start out empty and
        // are tested right after the question.
        abandoned = store.empty();
        break;
      case 'H':
        chooseHistoryMode(&mode);
        abandoned = mode.empty();
        break;
      case 'L':
        toolkit::scr::setCursor(20, 20);
        platform::conWrite(kLoading);
        break;
    }
    if (abandoned) {
      if (framed) closeFrame();
      return 0;
    }
  }
  // Dropped before the start, so that the offer after the run does not rest on a report remembered
  // from an earlier command.
  forgetPrintedReport();
  runProgram(command->program, commandArguments(*command, store, mode));
  offerPrintedReport();
  // The frame closes after the offer, so the menu screen under it comes back last.
  if (framed) closeFrame();
  return 0;
}

// A nonzero result is what makes runMenu leave its loop.
int quitHandler(int, int) { return 1; }

int storeNameHandler(int, int) {
  // The titles are read again only after storenam has been started and has ended; a failure to
  // load them ends the shell just as a failed start does.
  if (!runProgram("storenam", {}) || !loadStoreTitles(&shellState().titles)) {
    platform::exitProgram(1);
  }
  return 0;
}

}  // namespace shell
