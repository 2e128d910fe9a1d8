// rankcode: the sales status codes of one store. The live items are ranked by the store's
// current sales, largest first, through the sort engine; the running sum against the company's
// A, B and C limits gives each item "A", "B" or "C", an item without sales "Z". Only the store's
// sort code field of datafile.dat is written; the indexes and the header are never touched.
//
//   rankcode STORE      STORE 1-5
//
// The whole run is one unit of work of the vendor directory, holding its lock from the load pass
// to the commit: a run that is killed or fails leaves datafile.dat as it was, and a finished run
// has coded every live item. Items without sales are coded without going through the sort (they
// would come last and leave the running sum as it is), so only the items that sold count
// against the sort's limit of 32,767 records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/company_file.h"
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
#include "storage/transaction.h"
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

constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 1;
constexpr int kStatusNoUnit = 1;  // the unit of work could not start (another program holds the
                                  // vendor directory): nothing written
constexpr int kStatusNoCompanyFile = 2;

// Records read at a time in the load pass.
constexpr uint32_t kBlockRecords = 512;

// Where the sort code of store `store` lies in datafile.dat for record `number` (from 1).
uint64_t sortCodeOffset(uint32_t number, int store) {
  return storage::kRecordHeaderSize + uint64_t{number - 1} * kSize +
         common::item_record::storeOffset(store) + common::store_block::kSortCode;
}

void showAt(int column, const std::string& text) {
  scr::set_cursor(column, kRow);
  platform::conWrite(text);
}

std::string format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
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
  scr::wait_for_enter();
  platform::exitProgram(status);
}

// Step 1: the store, 1-5.
int storeArgument(const char* text) {
  const int32_t store = toolkit::decimalValue(text);
  if (store < 1 || store > kStores) fail(format(kInvalidStore, kStores));
  return store;
}

// Step 2: the A, B and C limits of ../company.nfo.
common::company::Limits companyLimits() {
  std::string text;
  common::company::Limits limits;
  const bool found =
      static_cast<bool>(platform::readFile(common::company::kCompanyFilePath, &text));
  if (found && common::company::readLimits(text, &limits)) return limits;
  scr::clear_screen();
  platform::conWrite(found ? kNoLimits : kNoCompanyFile);
  scr::wait_for_enter();
  platform::exitProgram(kStatusNoCompanyFile);
}

struct Loaded {
  uint64_t store_total = 0;
  uint32_t ranked = 0;                  // items handed to the sort
  std::vector<uint32_t> without_sales;  // record numbers of live items that sold nothing
};

// Step 6: every live record's sales into the sort, and the store total.
Loaded loadPass(platform::File& file, int store, storage::ExternalSort& sort) {
  Loaded loaded;
  std::vector<uint8_t> block(kBlockRecords * kSize);
  uint32_t live = 0;
  for (uint32_t first = 1;; first += kBlockRecords) {
    size_t got = 0;
    const platform::Status status = file.readAt(
        storage::kRecordHeaderSize + uint64_t{first - 1} * kSize, block.data(), block.size(), &got);
    if (!status) fail(kReadError);
    const uint32_t records = static_cast<uint32_t>(got / kSize);  // a torn last record ends it
    for (uint32_t i = 0; i < records; ++i) {
      const uint8_t* record = block.data() + size_t{i} * kSize;
      if (storage::isDeletedRecord(record)) continue;
      showAt(kCounterColumn, format(kLoading, live++));
      const uint32_t sales = rankcode::rankedSales(storage::getI32(
          record + common::item_record::storeOffset(store) + common::store_block::kCurrentSales));
      loaded.store_total += sales;
      if (sales == 0) {
        loaded.without_sales.push_back(first + i);
        continue;
      }
      const rankcode::SortRecord sort_record = rankcode::makeSortRecord(sales, first + i);
      const storage::SortStatus added = sort.add(sort_record.data());
      if (added.fault == storage::SortFault::kTooManyRecords) fail(kTooMany);
      if (!added) fail(format(kSortFailed, added.message.c_str()));
      ++loaded.ranked;
    }
    if (got < block.size()) return loaded;
  }
}

void writeCode(platform::File& file, uint32_t number, int store, char code) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(code), 0};
  const platform::Status status = file.writeAt(sortCodeOffset(number, store), bytes, 2);
  if (!status) fail(format(kWriteError, status.message.c_str()));
}

// Step 8: the codes, largest sales first, then the items without sales.
void writePass(platform::File& file, int store, const common::company::Limits& limits,
               storage::ExternalSort& sort, const Loaded& loaded) {
  rankcode::StatusCoder coder(limits, loaded.store_total);
  uint32_t left = loaded.ranked + static_cast<uint32_t>(loaded.without_sales.size());
  for (;;) {
    const uint8_t* taken = nullptr;
    const storage::SortStatus status = sort.next(&taken);
    if (!status) fail(format(kSortFailed, status.message.c_str()));
    if (taken == nullptr) break;
    rankcode::SortRecord record;
    std::copy(taken, taken + record.size(), record.begin());
    showAt(kCounterColumn, format(kWriting, --left));
    const char code = coder.next(rankcode::sortedSales(record));
    if (code != 0) writeCode(file, rankcode::sortedRecordNumber(record), store, code);
  }
  for (uint32_t number : loaded.without_sales) {
    showAt(kCounterColumn, format(kWriting, --left));
    writeCode(file, number, store, coder.next(0));
  }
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
             : format(kSortFailed, sort_status.message.c_str()));
  }

  scr::double_box(19, 5, 21, 63, kBoxAttr);
  showAt(kMessageColumn, format(kSorting, static_cast<unsigned>(store)));
  platform::setCursorShape(platform::CursorShape::kHidden);

  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status;
  std::unique_ptr<platform::File> file =
      dir.openFile(common::kItemDataName, platform::OpenMode::kReadWrite, &status);
  if (!file) fail(kCannotOpen);
  if (!(status = dir.begin())) {
    scr::clear_screen();
    platform::conPrintf(kNoUnit, status.message.c_str());
    scr::wait_for_enter();
    platform::exitProgram(kStatusNoUnit);
  }
  unit_dir = &dir;

  const Loaded loaded = loadPass(*file, store, *sort_engine);
  const storage::SortStatus finished = sort_engine->finish();
  if (!finished) fail(format(kSortFailed, finished.message.c_str()));
  showAt(kMessageColumn, kSorted);
  writePass(*file, store, limits, *sort_engine, loaded);
  sort_engine.reset();

  file.reset();
  if (!(status = dir.commit())) fail(format(kWriteError, status.message.c_str()));
  platform::setCursorShape(platform::CursorShape::kNormal);
  return kStatusOk;
}
