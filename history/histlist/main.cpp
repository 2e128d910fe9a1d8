// histlist: the history listing. Prints the sales history of one store (or of the combined
// stores) on the printer, item by item in control-number order: description, stock number and
// stock figures, then one line of twelve monthly unit sales with the year and its total for each
// year slot that has sales. Escape between two items stops the printout.
//
//   histlist store [name]    store "1".."5" or "ALL"; name printed in the page title
//
// The history files are only read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/history_file.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace {

using common::HistoryRecord;
using platform::Status;

// The program's texts.
constexpr char kUsage[] = "Usage: histlist [store_code] [store_name]";
constexpr char kNoSettings[] = "\n\n\n\aXtract Sales data first\n";
constexpr char kNoData[] = "Sorry, no data in file...Transfer data first";
constexpr char kFseekFailed[] = "Fseek failed";
constexpr char kPageTitle[] = "\r%-s         SALES HISTORY LISTING -- For: %s         Page %d";
constexpr char kColumns[] =
    "\r\nD e s c r i p t i o n         Stock#     OnHnd MnSk/MaxSk OnOrd Jan  Feb  Mar  Apr  May  "
    "Jun  Jul  Aug  Sep  Oct  Nov  Dec Year Totl";
constexpr char kRule[] =
    "\r\n=====================         ======     ===== ==== ===== ===== ===  ===  ===  ===  ===  "
    "===  ===  ===  ===  ===  ===  === ==== ====";
// An item's block (Listing::printBlock builds these pieces as printf would):
//   "\r\n%-29s%12s"    description, stock number
//   "%5u%5u/%5u%5u"    on hand, reorder point / stock level, on order
//   "%5u"              a month's unit sales, twelve of them a year slot with sales
//   "%5d%5d"           the slot's year and its total
constexpr int kIndent = 62;  // the item's first 62 characters: the next slot lines up under them
constexpr char kTerminated[] = "\r\nPrintout Terminated by Operator \r\n";
constexpr char kNewPage[] = "\r\n\f";
// What the title shows for the combined stores when no name was passed.
constexpr char kCombined[] = "Combined";
constexpr char kBusy[] = "\n\a%s\n";

constexpr int kStoreNameMax = 21;
constexpr int kLinesPerPage = 58;  // a line counted above this starts a new page
constexpr int kFirstLineCount = 59;

using common::kStatusOk;
using common::kStatusFailed;

// The name in the page title: the second argument, or without one the store's title (the
// combined stores: "Combined"), or else the store argument itself.
std::string storeName(int argc, char** argv) {
  std::string name;
  if (argc >= 3) {
    name = argv[2];
  } else if (std::string(argv[1]) == "ALL") {
    name = kCombined;
  } else if (const int store = common::historyStoreNumber(argv[1]); store != 0) {
    common::StoreTitles titles = common::emptyStoreTitles();
    if (common::readStoreTitles(common::kStoreTitlesPath, &titles)) {
      name = std::string(toolkit::trimBlanks(common::storeTitle(titles, store)));
    }
  }
  if (name.empty()) name = argv[1];
  return name.substr(0, kStoreNameMax);
}

class Listing {
 public:
  Listing(int first_year, std::string date, std::string store_name)
      : first_year_(first_year), date_(std::move(date)), store_name_(std::move(store_name)) {}

  // The block of one history record; it goes to the printer as a whole. Its pieces are built
  // as the formats above give them (kItemLine, kStockFigures, kMonth, kYearTotal), not through
  // a printf: a listing prints one block an item.
  void printBlock(const HistoryRecord& r) {
    countLine();
    out_ += "\r\n";
    toolkit::appendPadded(&out_, r.description.view(), 29, true);
    toolkit::appendPadded(&out_, r.stock_number.view(), 12, false);
    toolkit::appendNumber(&out_, r.on_hand, 5);
    toolkit::appendNumber(&out_, r.reorder_point, 5);
    out_ += '/';
    toolkit::appendNumber(&out_, r.stock_level, 5);
    toolkit::appendNumber(&out_, r.on_order, 5);
    for (int slot = 1; slot <= common::history_record::kYearSlots; ++slot) {
      uint16_t total = 0;
      for (int month = 1; month <= common::history_record::kMonths; ++month) {
        total = static_cast<uint16_t>(total + r.sales(slot, month));
      }
      if (total == 0) continue;
      for (int month = 1; month <= common::history_record::kMonths; ++month) {
        toolkit::appendNumber(&out_, r.sales(slot, month), 5);
      }
      toolkit::appendNumber(&out_, first_year_ + slot - 1, 5);
      toolkit::appendNumber(&out_, static_cast<int16_t>(total), 5);
      countLine();
      out_ += "\r\n";
      out_.append(kIndent, ' ');
    }
    flush();
  }

  void print(const char* text) {
    out_ += text;
    flush();
  }

 private:
  // Counting a line, and the page start when the page is full.
  void countLine() {
    if (++lines_ <= kLinesPerPage) return;
    lines_ = 0;
    if (page_ > 0) out_ += kNewPage;
    ++page_;
    out_ += toolkit::formatText(kPageTitle, date_.c_str(), store_name_.c_str(), page_);
    out_ += kColumns;
    out_ += kRule;
  }

  void flush() {
    platform::printerWrite(out_);
    out_.clear();
  }

  int first_year_;
  std::string date_;
  std::string store_name_;
  int lines_ = kFirstLineCount;
  int page_ = 0;
  std::string out_;
};

// Another program held the files for longer than the wait: told until a key is pressed
// (started from the menu, the menu's screen would come back over it at once).
[[noreturn]] void directoryBusy(const Status& status) {
  platform::conPrintf(kBusy, status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("histlist");
  if (argc < 2) {
    platform::conWrite(kUsage);
    toolkit::endProgram(kStatusFailed);
  }
  storage::DataDirectory& dir = storage::currentDataDirectory();
  int first_year = 0;
  Status status;
  const common::GraphSettings settings = common::readFirstYear(dir, &first_year, &status);
  if (storage::isDirectoryBusy(status)) directoryBusy(status);
  if (settings != common::GraphSettings::kRead) {
    toolkit::clearScreen();
    // A settings file that is there but holds no year is told as it is, not as a missing one.
    if (settings == common::GraphSettings::kUnreadable) {
      platform::conPrintf("\n\n\n\a%s\n", status.message.c_str());
    } else {
      platform::conWrite(kNoSettings);
    }
    toolkit::pause();
    toolkit::endProgram(kStatusFailed);
  }
  const std::string store = argv[1];
  const std::string date = toolkit::dateText(toolkit::todayValue(), toolkit::DateForm::kLong);
  // The whole listing sees one committed state of the history files: an extract run meanwhile
  // waits for its end (the keyboard is only polled).
  storage::ReadScope scope(dir);
  if (!scope.status()) directoryBusy(scope.status());
  // Only the stores the extract writes have history files; any other argument names none.
  bool missing = true;
  std::unique_ptr<common::HistoryFile> history;
  if (common::isHistoryStore(store)) {
    history = common::HistoryFile::openForReading(dir, store, &missing, &status);
  }
  if (!history) {
    if (missing) {
      platform::conWrite(kNoData);
    } else {
      platform::errPrintf("%s: %s\n", kFseekFailed, status.message.c_str());
    }
    toolkit::endProgram(kStatusFailed);
  }
  Listing listing(first_year, date, storeName(argc, argv));
  storage::BtreeIndex& index = history->byControl();
  // The index walked a batch of entries at a time, their records read together; printed item
  // by item, the keyboard polled after each, and a walk or read that fails told after the items
  // before it, as when each record is read on its own.
  constexpr size_t kBatch = 512;
  std::vector<uint32_t> numbers;
  std::vector<HistoryRecord> records;
  uint32_t n = 0;
  bool stopped = false;
  status = index.first(&n);
  while (status && n != 0 && !stopped) {
    numbers.clear();
    for (; status && n != 0 && numbers.size() < kBatch; status = index.next(&n)) {
      numbers.push_back(n);
    }
    const Status walked = status;  // told once the items before it are printed
    status = Status::Ok();
    const bool together = history->readMany(numbers, &records).ok;
    for (size_t k = 0; k < numbers.size() && !stopped; ++k) {
      HistoryRecord one;
      if (!together && !(status = history->read(numbers[k], &one))) break;
      listing.printBlock(together ? records[k] : one);
      if (toolkit::keyWaiting() && toolkit::readKey() == toolkit::key::kEscape) {
        listing.print(kTerminated);
        stopped = true;
      }
    }
    if (status && !stopped) status = walked;
  }
  listing.print(kNewPage);
  if (!status) {
    platform::errPrintf("%s: %s\n", kFseekFailed, status.message.c_str());
    toolkit::endProgram(kStatusFailed);
  }
  toolkit::endProgram(kStatusOk);
}
