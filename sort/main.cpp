// rankcode: the sales status codes of one store. The live items are ranked by the store's
// current sales, largest first, through the sort engine; the running sum against the company's
// A, B and C limits gives each item "A", "B" or "C", an item without sales "Z". Only the store's
// sort code field of datafile.dat is written; the indexes and the header are never touched.
//
//   rankcode STORE      STORE 1-5
//
// The whole run is one unit of work of the vendor directory, holding its lock from the load pass
// to the commit: a run that is killed or fails leaves datafile.dat as it was, and a finished run
// has written every code. Items without sales are coded without going through the sort (they
// would come last and leave the running sum as it is), so only the items that sold count
// against the sort's limit of 32,767 records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/company_file.h"
#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/item_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "sort/status_codes.h"
#include "storage/external_sort.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"
#include "storage/record_pass.h"
#include "storage/transaction.h"
#include "toolkit/progress_counter.h"
#include "toolkit/screen_module.h"
#include "toolkit/text_values.h"

namespace {

namespace scr = toolkit::scr;
using common::item_record::kSize;

// The program's texts.
constexpr char kInvalidStore[] = "\a\a\ainvalid store code -- use [store number 1 thru %2d]";
constexpr char kNoCompanyFile[] =
    "Could not find your Company File\n\n Go to \"Set-Up Company Information\" selection  ";
constexpr char kNoLimits[] =
    "\aYour Company File company.nfo holds no A, B and C limits\n\n Go to \"Set-Up Company "
    "Information\" (firminfo) and save them  ";
constexpr char kNoMemory[] = "\a\a\aInsufficient memory to sort!";
constexpr char kSorting[] = " Sorting Store # %u";
constexpr char kCannotOpen[] = "\aCan't open DATAFILE.DAT \n";
constexpr char kNoUnit[] = "\a%s\n";
constexpr char kReadError[] = "\a\a Computer ERROR: Error reading stream";
constexpr char kLoading[] = "Loading Data : %5u";
constexpr char kTooMany[] = "\a\aOver 32,767 items sold in this store: too many to sort";
constexpr char kSortFailed[] = "\a\aCannot sort: %s";
constexpr char kSorted[] = "  Sorted";
constexpr char kWriting[] = "Writing Data : %5u";
constexpr char kWriteError[] = "Computer ERROR: write error, Hardware Fault: %s";

constexpr int kStores = static_cast<int>(common::item_record::kStoreCount);
constexpr int kMessageColumn = 6, kCounterColumn = 35, kRow = 20;
constexpr uint8_t kBoxAttr = 0x0B;

using common::kStatusOk;
constexpr int kStatusUsage = 1;
constexpr int kStatusNoUnit = 1;  // the unit of work could not start (another program holds the
                                  // vendor directory): nothing written
constexpr int kStatusNoCompanyFile = 2;

void showAt(int column, const std::string& text) {
  scr::setCursor(column, kRow);
  platform::conWrite(text);
}

// The one sort of the run; its work files go with it.
std::unique_ptr<storage::ExternalSort> sort_engine;
// The vendor directory once the run's unit of work has begun.
storage::DataDirectory* unit_dir = nullptr;

// Shows a failure of the run, discards what it changed and the sort's work files, waits for
// ENTER and ends the program.
[[noreturn]] void fail(const std::string& message, int status = kStatusOk) {
  if (unit_dir != nullptr) unit_dir->rollback();
  sort_engine.reset();
  showAt(kMessageColumn, message);
  scr::waitForEnter();
  platform::exitProgram(status);
}

// Step 1: the store, 1-5.
int storeArgument(const char* text) {
  const int32_t store = toolkit::decimalValue(text);
  if (store < 1 || store > kStores) fail(toolkit::formatText(kInvalidStore, kStores));
  return store;
}

// Step 2: the A, B and C limits of ../company.nfo.
common::company::Limits companyLimits() {
  std::string text;
  common::company::Limits limits;
  const bool found =
      static_cast<bool>(platform::readFile(common::company::kCompanyFilePath, &text));
  if (found && common::company::readLimits(text, &limits)) return limits;
  scr::clearScreen();
  platform::conWrite(found ? kNoLimits : kNoCompanyFile);
  scr::waitForEnter();
  platform::exitProgram(kStatusNoCompanyFile);
}

struct Loaded {
  uint64_t store_total = 0;
  uint32_t ranked = 0;         // items handed to the sort
  uint32_t without_sales = 0;  // live items that sold nothing
  std::vector<char> codes;     // by record number - 1: the code to write, or 0
};

uint8_t* sortCode(uint8_t* record, int store) {
  return record + common::item_record::storeOffset(store) + common::store_block::kSortCode;
}

// Step 6: every live record's sales into the sort, and the store total. Items without sales
// are coded "Z" at once.
// The counter beside a pass's message, drawn as often as a person can read it.
toolkit::ProgressCounter counter(const char* format) {
  return toolkit::ProgressCounter(
      [format](uint32_t n) { showAt(kCounterColumn, toolkit::formatText(format, n)); });
}

Loaded loadPass(platform::File& file, int store, storage::ExternalSort& sort) {
  Loaded loaded;
  uint32_t live = 0;
  toolkit::ProgressCounter progress = counter(kLoading);
  storage::RecordPass pass(file, kSize);
  while (pass.next()) {
    const uint8_t* record = pass.record();
    loaded.codes.push_back(0);
    if (storage::isDeletedRecord(record)) continue;
    progress.show(live++);
    const uint32_t sales = rankcode::rankedSales(storage::getI32(
        record + common::item_record::storeOffset(store) + common::store_block::kCurrentSales));
    loaded.store_total += sales;
    if (sales == 0) {
      loaded.codes.back() = 'Z';
      ++loaded.without_sales;
      continue;
    }
    const rankcode::SortRecord sort_record = rankcode::makeSortRecord(sales, pass.number());
    const storage::SortStatus added = sort.add(sort_record.data());
    if (added.fault == storage::SortFault::kTooManyRecords) fail(kTooMany);
    if (!added) fail(toolkit::formatText(kSortFailed, added.message.c_str()));
    ++loaded.ranked;
  }
  progress.finish();
  if (!pass.status() || !pass.finish()) fail(kReadError);
  return loaded;
}

// Step 8, first half: the codes of the items that sold, largest sales first.
void codePass(const common::company::Limits& limits, storage::ExternalSort& sort, Loaded* loaded) {
  rankcode::StatusCoder coder(limits, loaded->store_total);
  uint32_t left = loaded->ranked + loaded->without_sales;
  toolkit::ProgressCounter progress = counter(kWriting);
  for (;;) {
    const uint8_t* taken = nullptr;
    const storage::SortStatus status = sort.next(&taken);
    if (!status) fail(toolkit::formatText(kSortFailed, status.message.c_str()));
    if (taken == nullptr) {
      progress.finish();
      return;
    }
    rankcode::SortRecord record;
    std::copy(taken, taken + record.size(), record.begin());
    progress.show(--left);
    loaded->codes[rankcode::sortedRecordNumber(record) - 1] =
        coder.next(rankcode::sortedSales(record));
  }
}

// Step 8, second half: the codes into the store's sort code field, in file order; a record
// whose code does not change is not written.
void writePass(platform::File& file, int store, const Loaded& loaded) {
  uint32_t left = loaded.without_sales;
  toolkit::ProgressCounter progress = counter(kWriting);
  storage::RecordPass pass(file, kSize);
  while (pass.next()) {
    const char code = pass.number() <= loaded.codes.size() ? loaded.codes[pass.number() - 1] : 0;
    if (code == 0) continue;
    if (code == 'Z') progress.show(--left);
    uint8_t* field = sortCode(pass.record(), store);
    if (field[0] == static_cast<uint8_t>(code) && field[1] == 0) continue;
    field[0] = static_cast<uint8_t>(code);
    field[1] = 0;
    pass.changed();
  }
  progress.finish();
  if (!pass.status()) {
    fail(pass.writeFailed() ? toolkit::formatText(kWriteError, pass.status().message.c_str())
                            : std::string(kReadError));
  }
  const platform::Status finished = pass.finish();
  if (!finished) fail(toolkit::formatText(kWriteError, finished.message.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("rankcode");
  if (argc < 2) return kStatusUsage;
  const int store = storeArgument(argv[1]);
  const common::company::Limits limits = companyLimits();

  storage::SortStatus sort_status;
  const storage::SortDescription description{
      .record_length = rankcode::sort_record::kSize,
      .keys = {{{1, rankcode::sort_record::kKeyLength, 'Z'}}}};
  sort_engine = storage::ExternalSort::start(description, ".", &sort_status);
  if (!sort_engine) {
    fail(sort_status.fault == storage::SortFault::kNoBuffer
             ? std::string(kNoMemory)
             : toolkit::formatText(kSortFailed, sort_status.message.c_str()));
  }

  scr::doubleBox({.left = 5, .top = 19, .right = 63, .bottom = 21}, kBoxAttr);
  showAt(kMessageColumn, toolkit::formatText(kSorting, static_cast<unsigned>(store)));
  platform::setCursorShape(platform::CursorShape::kHidden);

  // The unit begins before datafile.dat is opened, so the lock is held from the first read.
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status = dir.begin();
  if (!status) {
    scr::clearScreen();
    platform::conPrintf(kNoUnit, status.message.c_str());
    scr::waitForEnter();
    platform::exitProgram(kStatusNoUnit);
  }
  unit_dir = &dir;
  std::unique_ptr<platform::File> file =
      dir.openFile(common::kItemDataName, platform::OpenMode::kReadWrite, &status);
  if (!file) fail(kCannotOpen);

  Loaded loaded = loadPass(*file, store, *sort_engine);
  const storage::SortStatus finished = sort_engine->finish();
  if (!finished) fail(toolkit::formatText(kSortFailed, finished.message.c_str()));
  showAt(kMessageColumn, kSorted);
  codePass(limits, *sort_engine, &loaded);
  writePass(*file, store, loaded);
  sort_engine.reset();

  file.reset();
  if (!(status = dir.commit())) fail(toolkit::formatText(kWriteError, status.message.c_str()));
  platform::setCursorShape(platform::CursorShape::kNormal);
  return kStatusOk;
}
