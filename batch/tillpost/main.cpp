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
// A posting first tries the claim of the store's sales file (common/entry_claims.h): while
// sales entry for the store is open on another terminal it says so and ends with status 1,
// having written nothing. The edit list takes no claim.
//
// A sales index that is lost or out of step is made anew from the lines first, so that no line
// goes unposted and is then removed with the file; an item master whose index was lost is
// refused (its lines would not be found and would go unposted).
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/tillpost/sales_posting.h"
#include "batch/tillpost/sales_report.h"
#include "common/entry_claims.h"
#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/sales_file.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/hand_over.h"
#include "toolkit/print_stream.h"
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
constexpr char kNotStarted[] = "\a\n%s";
constexpr char kNotSaved[] = "\a\nThe posting could not be saved: %s";
constexpr char kNothingPosted[] = "\nNothing was posted; the sales data are kept.";

constexpr int kBannerColumn = 3, kNoSalesColumn = 2, kStateColumn = 1, kStateRow = 22;
using common::kStatusOk;
using common::kStatusFailed;
constexpr char kPostMode = 'P';

struct Job {
  common::SalesFileNames names;
  bool posting = false;
  std::string date;   // today, long form
  std::string title;  // the store's title
};

// Ends a job that cannot go on, after its message (a pattern of the texts above and its
// values): the unit is discarded, so nothing of it reaches the disk.
template <typename... Values>
[[noreturn]] void abandon(storage::DataDirectory& dir, const Job& job, const char* why,
                          const Values&... values) {
  dir.rollback();
  if constexpr (sizeof...(Values) == 0) {
    platform::conWrite(why);  // a text with no values is shown as it is
  } else {
    platform::conPrintf(why, values.c_str()...);
  }
  if (job.posting) platform::conWrite(kNothingPosted);
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// Posting, steps 1-2: the sales file (missing: the key wait and status 0), then the item master.
std::unique_ptr<common::SalesFile> openSalesFile(storage::DataDirectory& dir, const Job& job) {
  Status status;
  std::unique_ptr<common::SalesFile> sales =
      common::SalesFile::open(dir, job.names, false, common::SalesIndexCheck::kEveryLine, &status);
  if (sales) return sales;
  if (status.code == ENOENT && job.posting) {
    dir.rollback();
    toolkit::cursorTo(kNoSalesColumn, kStateRow);
    platform::conWrite(kNoSalesData);
    toolkit::readKey();
    toolkit::endProgram(kStatusOk);
  }
  if (status.code != ENOENT) {
    abandon(dir, job, kCannotReadSales, job.names.records, status.message);
  }
  return nullptr;  // the edit list of a store without sales: only the total line
}

std::unique_ptr<common::ItemMaster> openItemMaster(storage::DataDirectory& dir, const Job& job) {
  Status status;
  std::unique_ptr<common::ItemMaster> master;
  const bool exists = dir.exists(common::kItemDataName);
  if (exists) master = common::ItemMaster::open(dir, &status);
  // A damaged item master is told as it is, never as a missing one.
  if (!master && exists) abandon(dir, job, kItemMasterFailed, status.message);
  if (!master) {
    dir.rollback();
    platform::conWrite(kNoItemMaster);
    toolkit::pause();
    toolkit::endProgram(kStatusOk);
  }
  std::string empty_index;
  if (!(status = master->findEmptyIndex(&empty_index))) {
    abandon(dir, job, kItemMasterFailed, status.message);
  }
  if (!empty_index.empty()) abandon(dir, job, kEmptyItemIndex, empty_index);
  return master;
}

// The sales lines in the order of their index, read once for the posting and the report.
struct SalesLines {
  platform::LargeVector<common::SalesLine> by_number;  // line n at [n - 1]
  std::vector<uint32_t> order;               // record numbers in index order
};

Status readLines(common::SalesFile* sales, SalesLines* lines) {
  if (sales == nullptr) return Status::Ok();
  return sales->readInIndexOrder(&lines->by_number, &lines->order);
}

// The line at record n, or null when the file has no such line (it is then neither posted nor
// printed).
const common::SalesLine* lineAt(const SalesLines& lines, uint32_t n) {
  return n >= 1 && n <= lines.by_number.size() ? &lines.by_number[n - 1] : nullptr;
}

// Posting, step 4: every line in index order into store n of its item. A line whose item is not
// in the item master is not posted (it is printed all the same). The items are read and
// rewritten in file order, a block at a time; lines of one item are posted in index order.
Status postLines(const SalesLines& lines, common::ItemMaster& master, int store) {
  std::vector<const common::SalesLine*> posted;
  std::vector<std::string> keys;
  posted.reserve(lines.order.size());
  keys.reserve(lines.order.size());
  for (uint32_t n : lines.order) {
    const common::SalesLine* line = lineAt(lines, n);
    if (line == nullptr) continue;
    posted.push_back(line);
    keys.push_back(line->controlKey());
  }
  return master.updateMany(common::ItemMaster::kControlIndex, keys,
                           [&](size_t k, common::ItemRecord* item) {
                             tillpost::postSale(store, posted[k]->unitsSold(), item);
                           });
}

// Report, steps 2-3: every line in index order, then the total line. The pages are made on a
// thread of their own from the start of the posting (a line of the report for every sales line
// costs about a quarter of the run), held until it is done, and each goes to the printer once
// the posting has gone through, in order. At most kHeldPages wait; beyond them the making waits
// for the printing.
class ReportPages {
 public:
  ReportPages(const SalesLines& lines, const Job& job)
      : pages_(kHeldPages), making_([this, &lines, &job] { make(lines, job); }) {}
  ~ReportPages() {
    pages_.stop();
    making_.join();
  }
  ReportPages(const ReportPages&) = delete;
  ReportPages& operator=(const ReportPages&) = delete;

  // Every page to the printer; false when the printer could not be written.
  bool print() {
    toolkit::PrintBlock page;
    while (pages_.take(&page.text())) {
      if (!page.print()) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kHeldPages = 512;  // about 3 MB of report at most

  void make(const SalesLines& lines, const Job& job) {
    tillpost::SalesReport report(job.posting ? ReportKind::kPosting : ReportKind::kEditList,
                                 job.date, job.title);
    toolkit::PrintBlock page;
    int on_page = 0;
    for (uint32_t n : lines.order) {
      const common::SalesLine* line = lineAt(lines, n);
      if (line == nullptr) continue;
      report.line(*line, &page);
      if (++on_page == tillpost::kReportPageLines) {
        if (!pages_.put(std::move(page.text()))) return;
        page.text().clear();
        on_page = 0;
      }
    }
    report.total(&page);
    if (pages_.put(std::move(page.text()))) pages_.close();
  }

  toolkit::HandOver<std::string> pages_;
  std::thread making_;
};

void showState(const char* pattern, int store) {
  toolkit::cursorTo(kStateColumn, kStateRow);
  platform::conPrintf(pattern, store);
}

[[noreturn]] void run(const Job& job) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  // Held until the program ends, past the commit.
  std::unique_ptr<storage::FileSetClaim> claim;
  if (job.posting) {
    Status status;
    claim = common::claimForReplacing(dir, {common::salesClaimName(job.names.store)}, "post",
                                      &status);
    if (!claim) abandon(dir, job, kNotStarted, status.message);
  }
  // The edit list works in a unit too, discarded at the end: an index made anew for it stays in
  // memory.
  // A directory another program holds (busy) stops the job before anything is read or written.
  if (Status status = dir.begin(); !status) abandon(dir, job, kNotStarted, status.message);
  std::unique_ptr<common::SalesFile> sales = openSalesFile(dir, job);
  SalesLines lines;
  if (Status status = readLines(sales.get(), &lines); !status) {
    abandon(dir, job, kCannotReadSales, job.names.records, status.message);
  }
  std::unique_ptr<ReportPages> report;
  if (job.posting) {
    std::unique_ptr<common::ItemMaster> master = openItemMaster(dir, job);
    report = std::make_unique<ReportPages>(lines, job);  // made while the posting runs
    showState(kPosting, job.names.store);
    if (Status status = postLines(lines, *master, job.names.store); !status) {
      report.reset();
      abandon(dir, job, kItemMasterFailed, status.message);
    }
  }
  showState(kPrinting, job.names.store);
  if (!report) report = std::make_unique<ReportPages>(lines, job);
  const bool printed = report->print();
  report.reset();
  if (!printed) abandon(dir, job, kPrinterFailed);
  sales.reset();
  if (!job.posting) {
    dir.rollback();
    toolkit::endProgram(kStatusOk);
  }
  Status status = common::removeSalesFiles(dir, job.names);
  if (!status) abandon(dir, job, kNotSaved, status.message);
  // A failed commit has rolled the unit back already.
  if (!(status = dir.commit())) abandon(dir, job, kNotSaved, status.message);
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
  const platform::Result<std::string> title = common::requiredStoreTitle(job.names.store);
  if (!title) return kStatusFailed;
  job.title = *title;
  run(job);
}
