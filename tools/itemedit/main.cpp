// itemedit: the item editor (the ADD/CHANGE/VIEW command), run in the vendor directory.
//
//   itemedit                   the full-screen editor (item_editor.h)
//   itemedit --export FILE     writes every item to a CSV file
//   itemedit --import FILE     adds and changes items from a CSV file (item_transfer.h)
//
// Export and import need no screen: their messages go to the console, which passes them through
// to the standard output. Status 0 when done, 1 on any failure (nothing of a failed import is
// written). The editor, started from the menu shell, waits for a key after a failure to open the
// item master, so that its message is read before the shell's screen comes back.
//
// A vendor directory that holds none of the item master's three files (one the menu shell has
// just made) gets an empty item master from the editor and the import, so that its items can be
// keyed or imported; a directory holding any of them is opened as it is.
//
// An index that is empty while datafile.dat holds live items (an index file lost and created
// anew) would hide every item and let a control number in use be added again: the editor and
// the import refuse to work then and name fixfiles, which rebuilds the indexes. Export reads
// the records alone and works.
#include <memory>
#include <string>
#include <vector>

#include "common/item_master.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "tools/itemedit/item_editor.h"
#include "tools/itemedit/item_transfer.h"

namespace {

constexpr char kUsage[] = "Usage: itemedit [--export FILE | --import FILE]\n";
constexpr char kCannotOpen[] = "\aCannot open the item master: %s\n";
constexpr char kIndexEmpty[] =
    "\aThe index %s is empty but datafile.dat is not: run fixfiles (REPAIR)\n";
constexpr char kExported[] = "Exported %d %s to %s\n";
constexpr char kCannotExport[] = "\aCannot export to %s: %s\n";
constexpr char kCannotRead[] = "\aCannot read %s: %s\n";
constexpr char kProblem[] = "%s: %s\n";
constexpr char kMoreProblems[] = "... and %d more\n";
constexpr char kNothingImported[] = "\aNothing was imported: %s\n";
constexpr char kImported[] = "Imported %s: %d %s added, %d changed\n";
constexpr char kPressAnyKey[] = "\nPress any key to continue...";

const char* items(int count) { return count == 1 ? "item" : "items"; }

bool noItemMaster(storage::DataDirectory& dir) {
  return !dir.exists(common::kItemDataName) && !dir.exists(common::kItemControlIndexName) &&
         !dir.exists(common::kItemStockIndexName);
}

// The item master of `dir`; in a directory without any of its files, a new empty one first.
// Whether there is none is asked again inside the unit that makes it: another program started
// at the same moment may have made it (and filled it) meanwhile.
std::unique_ptr<common::ItemMaster> openItemMaster(storage::DataDirectory& dir, bool may_start,
                                                   platform::Status* status) {
  if (may_start && noItemMaster(dir)) {
    if (!(*status = dir.begin())) return nullptr;
    if (noItemMaster(dir)) {
      std::unique_ptr<common::ItemMaster> fresh = common::ItemMaster::create(dir, status);
      fresh.reset();
      if (!*status) {
        dir.rollback();
        return nullptr;
      }
    }
    if (!(*status = dir.commit())) return nullptr;
  }
  return common::ItemMaster::open(dir, status);
}

// An export reads the items in file order: it relies on datafile.dat alone.
std::unique_ptr<common::ItemMaster> openToExport(storage::DataDirectory& dir,
                                                 platform::Status* status) {
  if (!dir.exists(common::kItemDataName)) return openItemMaster(dir, false, status);
  return common::ItemMaster::openForFileOrder(dir, status);
}

int exportTo(storage::DataDirectory& dir, common::ItemMaster& master, const std::string& path) {
  int count = 0;
  const platform::Status status = itemedit::exportItems(dir, master, path, &count);
  if (!status) {
    platform::conPrintf(kCannotExport, path.c_str(), status.message.c_str());
    return 1;
  }
  platform::conPrintf(kExported, count, items(count), path.c_str());
  return 0;
}

int importFrom(storage::DataDirectory& dir, common::ItemMaster& master, const std::string& path) {
  platform::Status status;
  std::unique_ptr<platform::File> file =
      platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) {
    platform::conPrintf(kCannotRead, path.c_str(), status.message.c_str());
    return 1;
  }
  toolkit::CsvReader reader(std::move(file));
  itemedit::ImportReport report;
  status = itemedit::importItems(dir, master, reader, &report);
  if (report.unreadable) {
    platform::conPrintf(kCannotRead, path.c_str(), status.message.c_str());
    return 1;
  }
  for (const std::string& problem : report.problems) {
    platform::conPrintf(kProblem, path.c_str(), problem.c_str());
  }
  if (report.problem_count > report.problems.size()) {
    platform::conPrintf(kMoreProblems,
                        static_cast<int>(report.problem_count - report.problems.size()));
  }
  if (!status) {
    platform::conPrintf(kNothingImported, status.message.c_str());
    return 1;
  }
  platform::conPrintf(kImported, path.c_str(), report.added, items(report.added), report.updated);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("itemedit");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool transfer = args.size() == 2 && (args[0] == "--export" || args[0] == "--import");
  if (!args.empty() && !transfer) {
    platform::conWrite(kUsage);
    return 1;
  }
  const bool exporting = transfer && args[0] == "--export";
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status;
  std::unique_ptr<common::ItemMaster> master =
      exporting ? openToExport(dir, &status) : openItemMaster(dir, true, &status);
  std::string empty_index;
  if (master) status = exporting ? platform::Status::Ok() : master->findEmptyIndex(&empty_index);
  if (!master || !status || !empty_index.empty()) {
    // The editor tells it on a screen of its own, not over the one it was started on.
    if (!transfer) toolkit::clearScreen();
    if (!status) {
      platform::conPrintf(kCannotOpen, status.message.c_str());
    } else {
      platform::conPrintf(kIndexEmpty, empty_index.c_str());
    }
    if (!transfer) {
      platform::conWrite(kPressAnyKey);
      toolkit::pause();
    }
    return 1;
  }
  if (!transfer) {
    const platform::Status run = itemedit::ItemEditor(*master).run();
    return run ? 0 : toolkit::showFailure(run);
  }
  return exporting ? exportTo(dir, *master, args[1]) : importFrom(dir, *master, args[1]);
}
