// tillin: sales entry for one store, run in the vendor directory.
//
//   tillin store      store 1-5
//
// The store's sales transaction file is made when it is missing (empty, with its index), so an
// entry left at once still leaves the two files. Each saved line is one unit of work: the line
// and its index entry reach the disk together. The item master is only read.
//
// For its whole run it holds the entry claim on the store's sales file (common/entry_claims.h),
// so the store is not posted, nor its file restored, under the screen.
#include <memory>

#include "common/entry_claims.h"
#include "common/item_master.h"
#include "common/sales_file.h"
#include "platform/console.h"
#include "platform/program.h"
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

constexpr int kBannerColumn = 1, kBannerRow = 22;
constexpr int kItemMasterMissing = 6;  // the toolkit's fatal error
constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;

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
  if (dir.exists(common::kItemDataName)) master = common::ItemMaster::open(dir, &status);
  if (!master) {
    dir.rollback();
    toolkit::fatalError(kItemMasterMissing);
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

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("tillin");
  if (argc < 2) return kStatusFailed;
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
  std::unique_ptr<common::SalesFile> sales = common::SalesFile::open(dir, names, true, &status);
  if (!sales) {
    platform::conPrintf(kCannotOpen, names.records.c_str(), status.message.c_str());
    stop();
  }
  toolkit::Form form;
  form.loadTemplate(kTemplate);
  tillin::SalesEntry(dir, *master, *sales, names.store, form).run();
  toolkit::clearScreen();
  form.end();
  return kStatusOk;
}
