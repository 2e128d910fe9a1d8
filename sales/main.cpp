// tillin: sales entry for one store, run in the vendor directory.
//
//   tillin store                                       store 1-5: the entry screen
//   tillin store --counts FILE [--accept-negative]     the counts of a CSV file (count_import.h)
//   tillin --help
//
// The store's sales transaction file is made when it is missing (empty, with its index), so an
// entry left at once still leaves the two files. The entry screen reads of it only what its
// lookups need, so it starts as fast over any file; a count file, a pass over many lines, has the
// index checked against every line first. Each saved line is one unit of work: the line
// and its index entry reach the disk together; a count file is one unit of work as a whole. The
// item master is only read.
//
// A count file needs no screen: its messages go to the console, which passes them through to the
// standard output. Status 0 when every count was entered, 1 when none was (a refused row, a
// count above the stock on hand not accepted, a file that cannot be read, the files busy).
//
// The entry screen and a count load hold the entry claim on the store's sales file
// (common/entry_claims.h) for their whole run, so the store is not posted, nor its file
// restored, under them.
#include <memory>
#include <string>
#include <vector>

#include "common/entry_claims.h"
#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/sales_file.h"
#include "common/store_argument.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "sales/count_import.h"
#include "sales/sales_entry.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/forms.h"

namespace {

// The program's texts.
constexpr char kBanner[] = "             <<   ENTER Sales Data  >>                ";
constexpr char kEmptyItemIndex[] =
    "\a\nThe index %s is empty but datafile.dat is not: run fixfiles (REPAIR).";
constexpr char kCannotOpen[] = "\a\nCannot open %s: %s";
constexpr char kBusy[] = "\a\n%s";
constexpr char kTemplate[] = "../salescrn.crt";

constexpr char kHelp[] =
    "Usage: tillin STORE                                    sales entry for store 1-5\n"
    "       tillin STORE --counts FILE [--accept-negative]  counts from a CSV file\n"
    "\n"
    "FILE has a header row naming the item column, control_number or stock_number, and\n"
    "count: the stock counted on the shelf. Each count is entered as if typed into the\n"
    "entry screen's New On Hand field (units sold = previous on hand - count; a line of\n"
    "the item already in the store's sales file is updated). All rows or none: a row\n"
    "naming an unknown item, a count that is not 0 to 32767, or an item named twice is\n"
    "refused with its line, and nothing is written. Counts above the stock on hand\n"
    "(returns) are listed and stop the load unless --accept-negative is given.\n";
constexpr char kUsage[] =
    "Usage: tillin STORE [--counts FILE [--accept-negative]] (tillin --help)\n";
constexpr char kNoStore[] = "\aThere is no store \"%s\": stores are 1 to 5\n";
constexpr char kCannotRead[] = "\aCannot read %s: %s\n";
constexpr char kProblem[] = "%s: %s\n";
constexpr char kMoreProblems[] = "... and %d more\n";
constexpr char kQuestioned[] = "Counts above the stock on hand:\n";
constexpr char kNothingEntered[] = "\aNo count was entered: %s\n";
constexpr char kEntered[] = "%d %s entered";
constexpr char kEnteredAbove[] = ", %d %s with a count above the stock on hand";
constexpr size_t kProblemsShown = tillin::ProblemList::kKept;

constexpr int kBannerColumn = 1, kBannerRow = 22;
constexpr int kItemMasterMissing = 6;  // the toolkit's fatal error
using common::kStatusOk;
using common::kStatusFailed;

[[noreturn]] void stop() {
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// The item master, read only; an index lost and made anew empty would hide every item.
std::unique_ptr<common::ItemMaster> openItemMaster(storage::DataDirectory& dir) {
  // In a unit of its own, so that an index it had to make is dropped again when refused.
  platform::Status status = dir.begin();
  if (storage::isDirectoryBusy(status)) {
    platform::conPrintf(kBusy, status.message.c_str());
    stop();
  }
  if (!status) {
    platform::conPrintf(kCannotOpen, common::kItemDataName, status.message.c_str());
    stop();
  }
  std::unique_ptr<common::ItemMaster> master;
  const bool exists = dir.exists(common::kItemDataName);
  if (exists) master = common::ItemMaster::open(dir, &status);
  if (!master) {
    dir.rollback();
    // A damaged item master is told as it is, never as a missing one.
    if (!exists) toolkit::fatalError(kItemMasterMissing);
    platform::conPrintf(kCannotOpen, common::kItemDataName, status.message.c_str());
    stop();
  }
  std::string empty_index;
  if (!(status = master->findEmptyIndex(&empty_index)) || !empty_index.empty()) {
    dir.rollback();
    if (status) {
      platform::conPrintf(kEmptyItemIndex, empty_index.c_str());
    } else {
      platform::conPrintf(kCannotOpen, common::kItemDataName, status.message.c_str());
    }
    stop();
  }
  // Opened again, so that the first step in either index gives its first entry.
  master.reset();
  if ((status = dir.commit())) master = common::ItemMaster::open(dir, &status);
  if (!master) {
    platform::conPrintf(kCannotOpen, common::kItemDataName, status.message.c_str());
    stop();
  }
  return master;
}

void listProblems(const std::string& path, const tillin::ProblemList& problems) {
  for (size_t i = 0; i < problems.first.size() && i < kProblemsShown; ++i) {
    platform::conPrintf(kProblem, path.c_str(), problems.first[i].c_str());
  }
  if (problems.count > kProblemsShown) {
    platform::conPrintf(kMoreProblems, static_cast<int>(problems.count - kProblemsShown));
  }
}

// tillin STORE --counts FILE [--accept-negative]
int loadCounts(const std::string& store_argument, const std::string& path, bool accept_above) {
  const int store = common::storeFromArgument(store_argument);
  if (store == 0) {
    platform::conPrintf(kNoStore, store_argument.c_str());
    return kStatusFailed;
  }
  platform::Status status;
  std::unique_ptr<platform::File> file =
      platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) {
    platform::conPrintf(kCannotRead, path.c_str(), status.message.c_str());
    return kStatusFailed;
  }
  toolkit::CsvReader reader(std::move(file));
  storage::DataDirectory& dir = storage::currentDataDirectory();
  const std::unique_ptr<storage::FileSetClaim> claim =
      common::holdEntryClaim(dir, common::salesClaimName(store), &status);
  if (!claim) {
    platform::conPrintf(kNothingEntered, status.message.c_str());
    return kStatusFailed;
  }
  tillin::CountReport report;
  status = tillin::importCounts(dir, common::salesFileNames(store), reader, accept_above, &report);
  if (report.unreadable) {
    platform::conPrintf(kCannotRead, path.c_str(), status.message.c_str());
    return kStatusFailed;
  }
  listProblems(path, report.refused);
  if (!report.above.empty() && (!accept_above || !report.refused.empty() || !status)) {
    platform::conWrite(kQuestioned);
    listProblems(path, report.above);
  }
  if (!status) {
    platform::conPrintf(kNothingEntered, status.message.c_str());
    return kStatusFailed;
  }
  platform::conPrintf(kEntered, report.entered, report.entered == 1 ? "count" : "counts");
  if (report.entered_above > 0) {
    platform::conPrintf(kEnteredAbove, report.entered_above,
                        report.entered_above == 1 ? "item" : "items");
  }
  platform::conWrite("\n");
  return kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("tillin");
  if (argc < 2) return kStatusFailed;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args[0] == "--help") {
    platform::conWrite(kHelp);
    return kStatusOk;
  }
  // Other words after the store are let be, as they always were.
  if (args.size() > 1 && args[1] == "--counts") {
    if (args.size() < 3 || args.size() > 4 ||
        (args.size() == 4 && args[3] != "--accept-negative")) {
      platform::conWrite(kUsage);
      return kStatusFailed;
    }
    return loadCounts(args[0], args[2], args.size() == 4);
  }
  toolkit::cursorTo(kBannerColumn, kBannerRow);
  platform::conWrite(kBanner);
  common::SalesFileNames names;
  if (common::chooseSalesFile(argv[1], &names) == 0) return kStatusOk;

  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status;
  const std::unique_ptr<storage::FileSetClaim> claim =
      common::holdEntryClaim(dir, common::salesClaimName(names.store), &status);
  if (!claim) {
    platform::conPrintf(kBusy, status.message.c_str());
    stop();
  }
  std::unique_ptr<common::ItemMaster> master = openItemMaster(dir);
  std::unique_ptr<common::SalesFile> sales =
      common::SalesFile::open(dir, names, true, common::SalesIndexCheck::kAtLookup, &status);
  if (!sales) {
    platform::conPrintf(kCannotOpen, names.records.c_str(), status.message.c_str());
    stop();
  }
  toolkit::Form form;
  if (platform::Status s = form.load(kTemplate); !s) return toolkit::showFailure(s);
  tillin::SalesEntry(dir, *master, *sales, names.store, form).run();
  toolkit::clearScreen();
  form.end();
  return kStatusOk;
}
