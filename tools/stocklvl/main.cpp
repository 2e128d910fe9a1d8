// stocklvl: CHANGE Min/Max Stocklevel. The reorder point (minimum) and stock level (maximum) of
// one store's items, changed in a full-screen list (tools/stocklvl/level_list.h).
//
//   stocklvl store       store 1-5
//
// Exit status 0 when the user leaves the list; 1 without an argument, with a store outside 1-5,
// or when the item master cannot be opened.
#include <memory>
#include <string>

#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/store_argument.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "tools/stocklvl/level_list.h"

namespace {

// The program's texts.
constexpr char kUsage[] = "\nUsage: stocklvl [store number 1 thru 5]\n";
constexpr char kBadStore[] = "\a\ainvalid store code -- use [store number 1 thru 5]\n";
constexpr char kCannotOpen[] = "\a\nCannot open the item master: %s\n";
constexpr char kNoItems[] = "\a\nThe item master holds no items yet.\n";
constexpr char kPressKey[] = "\nPress any key to continue...";

using common::kStatusOk;
using common::kStatusFailed;

// Ends with a message the user reads first.
[[noreturn]] void stop(const std::string& text, int status) {
  toolkit::clearScreen();
  platform::conWrite(text);
  if (platform::startedBySuite()) {
    platform::conWrite(kPressKey);
    toolkit::pause();
  }
  toolkit::endProgram(status);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("stocklvl");
  if (argc < 2) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  const int store = common::storeFromArgument(argv[1]);
  if (store == 0) stop(kBadStore, kStatusFailed);
  platform::Status status;
  std::unique_ptr<common::ItemMaster> master =
      common::ItemMaster::open(storage::currentDataDirectory(), &status);
  if (!master) {
    char text[300];
    std::snprintf(text, sizeof text, kCannotOpen, status.message.c_str());
    stop(text, kStatusFailed);
  }
  common::StoreTitles titles = common::blankStoreTitles();
  common::readStoreTitles(common::kStoreTitlesPath, &titles);
  stocklvl::LevelList list(*master, store, common::storeTitle(titles, store));
  std::string problem;
  if (!list.load(&problem)) {
    stop(std::string("\a\n") + problem + "\n", kStatusFailed);
  }
  if (list.empty()) stop(kNoItems, kStatusOk);
  list.run();
  toolkit::clearScreen();
  return kStatusOk;
}
