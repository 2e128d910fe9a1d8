// tillpost: prints a store's sales transaction file as the sales edit list, or posts it into the
// item master, prints the posting report and removes the file.
//
//   tillpost store mode      store 1-5; mode "P" posts, any other mode (or none) lists only
//
// The posting is one unit of work of the vendor directory: every item master write and the
// removal of both sales files commit together, after the report is printed. A posting that is
// killed or fails leaves the item master and the sales files as they were, so running it again
// posts every line exactly once. The edit list changes no file.
//
// A sales index that is lost or out of step is made anew from the lines first, so that no line
// goes unposted and is then removed with the file; an item master whose index was lost is
// refused (its lines would not be found and would go unposted).
#include <memory>
#include <string>
#include <vector>

#include "batch/sales_posting.h"
#include "batch/sales_report.h"
#include "common/item_master.h"
#include "common/sales_file.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace {

using platform::Status;
using tillpost::ReportKind;

// The program's texts.
constexpr char kBanner[] = "       Post Sales Data                              ";
constexpr char kNoSalesData[] = "      No sales data for this store. Press any key...";
constexpr char kNoItemMaster[] = "\nERROR: file DATAFILE.DAT not present";
constexpr char kPosting[] = "POSTING Sales Data for Store: # %d        ";
constexpr char kPrinting[] = "PRINTING Report for Store: # %d               ";
constexpr char kCannotReadSales[] = "\a\nCannot read %s: %s\nRun fixfiles (REPAIR).";
constexpr char kEmptyItemIndex[] =
    "\a\nThe index %s is empty but datafile.dat is not: run fixfiles (REPAIR).";
constexpr char kItemMasterFailed[] = "\a\nThe item master cannot be read: %s";
constexpr char kPrinterFailed[] = "\a\nThe report could not be printed.";
constexpr char kNotSaved[] = "\a\nThe posting could not be saved: %s";
constexpr char kNothingPosted[] = "\nNothing was posted; the sales data are kept.";

constexpr int kBannerColumn = 3, kNoSalesColumn = 2, kStateColumn = 1, kStateRow = 22;
constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;
constexpr char kPostMode = 'P';

struct Job {
  common::SalesFileNames names;
  bool posting = false;
  std::string date;   // today, long form
  std::string title;  // the store's title
};

// Ends a posting that cannot go on: the unit is discarded, so nothing of it reaches the disk.
[[noreturn]] void abandon(storage::DataDirectory& dir, const Job& job, const std::string& why) {
  dir.rollback();
  platform::conWrite(why);
  if (job.posting) platform::conWrite(kNothingPosted);
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

std::string formatted(const char* pattern, const std::string& a, const std::string& b = "") {
  const int n = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str());
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, a.c_str(), b.c_str());
  text.pop_back();
  return text;
}

// Posting, steps 1-2: the sales file (missing: the key wait and status 0), then the item master.
std::unique_ptr<common::SalesFile> openSalesFile(storage::DataDirectory& dir, const Job& job) {
  Status status;
  std::unique_ptr<common::SalesFile> sales =
      common::SalesFile::open(dir, job.names, false, &status);
  if (sales) return sales;
  if (status.code == ENOENT && job.posting) {
    dir.rollback();
    toolkit::cursorTo(kNoSalesColumn, kStateRow);
    platform::conWrite(kNoSalesData);
    toolkit::readKey();
    toolkit::endProgram(kStatusOk);
  }
  if (status.code != ENOENT) {
    abandon(dir, job, formatted(kCannotReadSales, job.names.records, status.message));
  }
  return nullptr;  // the edit list of a store without sales: only the total line
}

std::unique_ptr<common::ItemMaster> openItemMaster(storage::DataDirectory& dir, const Job& job) {
  Status status;
  std::unique_ptr<common::ItemMaster> master;
  if (dir.exists(common::kItemDataName)) master = common::ItemMaster::open(dir, &status);
  if (!master) {
    dir.rollback();
    platform::conWrite(kNoItemMaster);
    toolkit::pause();
    toolkit::endProgram(kStatusOk);
  }
  std::string empty_index;
  if (!(status = master->findEmptyIndex(&empty_index))) {
    abandon(dir, job, formatted(kItemMasterFailed, status.message));
  }
  if (!empty_index.empty()) abandon(dir, job, formatted(kEmptyItemIndex, empty_index));
  return master;
}

// Posting, step 4: every line in index order into store n of its item. A line that cannot be
// read, or whose item is not in the item master, is not posted (it is printed all the same).
Status postLines(common::SalesFile& sales, common::ItemMaster& master, int store) {
  uint32_t n = 0;
  Status status = sales.index().first(&n);
  for (; status && n != 0; status = sales.index().next(&n)) {
    common::SalesLine line;
    if (!sales.read(n, &line)) continue;
    uint32_t item_number = 0;
    common::ItemRecord item;
    if (!(status = master.findByControl(line.controlKey(), &item_number, &item))) break;
    if (item_number == 0) continue;
    tillpost::postSale(store, line.unitsSold(), &item);
    if (!(status = master.records().write(item_number, common::encodeItem(item).data()))) break;
  }
  return status;
}

// Report, steps 2-3: every line in index order, then the total line. False when the printer
// could not be written.
bool printReport(common::SalesFile* sales, const Job& job) {
  tillpost::SalesReport report(job.posting ? ReportKind::kPosting : ReportKind::kEditList, job.date,
                               job.title);
  uint32_t n = 0;
  Status status = sales ? sales->index().first(&n) : Status::Ok();
  for (; status && n != 0; status = sales->index().next(&n)) {
    common::SalesLine line;
    if (!sales->read(n, &line)) continue;
    if (!platform::printerWrite(report.line(line))) return false;
  }
  return platform::printerWrite(report.total());
}

void showState(const char* pattern, int store) {
  toolkit::cursorTo(kStateColumn, kStateRow);
  platform::conPrintf(pattern, store);
}

[[noreturn]] void run(const Job& job) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  // The edit list works in a unit too, discarded at the end: an index made anew for it stays in
  // memory.
  if (Status status = dir.begin(); !status) abandon(dir, job, formatted(kNotSaved, status.message));
  std::unique_ptr<common::SalesFile> sales = openSalesFile(dir, job);
  if (job.posting) {
    std::unique_ptr<common::ItemMaster> master = openItemMaster(dir, job);
    showState(kPosting, job.names.store);
    if (Status status = postLines(*sales, *master, job.names.store); !status) {
      abandon(dir, job, formatted(kItemMasterFailed, status.message));
    }
  }
  showState(kPrinting, job.names.store);
  if (!printReport(sales.get(), job)) abandon(dir, job, kPrinterFailed);
  sales.reset();
  if (!job.posting) {
    dir.rollback();
    toolkit::endProgram(kStatusOk);
  }
  Status status = common::removeSalesFiles(dir, job.names);
  if (!status) abandon(dir, job, formatted(kNotSaved, status.message));
  if (!(status = dir.commit())) {
    platform::conWrite(formatted(kNotSaved, status.message));
    platform::conWrite(kNothingPosted);
    toolkit::pause();
    toolkit::endProgram(kStatusFailed);
  }
  toolkit::endProgram(kStatusOk);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("tillpost");
  if (argc < 2) return kStatusFailed;
  Job job;
  // A missing mode is the edit list: only "P" posts.
  job.posting = argc >= 3 && argv[2][0] == kPostMode;
  job.date = toolkit::dateText(toolkit::todayValue(), toolkit::DateForm::kLong);
  toolkit::cursorTo(kBannerColumn, kStateRow);
  platform::conWrite(kBanner);
  if (common::chooseSalesFile(argv[1], &job.names) == 0) return kStatusOk;
  job.title = common::requiredStoreTitle(job.names.store);
  run(job);
}
