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
constexpr char kItemLine[] = "\r\n%-29s%12s";
constexpr char kStockFigures[] = "%5u%5u/%5u%5u";
constexpr char kMonth[] = "%5u";
constexpr char kYearTotal[] = "%5d%5d";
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

  // The block of one history record; it goes to the printer as a whole.
  void printBlock(const HistoryRecord& r) {
    countLine();
    out_ +=
        toolkit::formatText(kItemLine, r.description.str().c_str(), r.stock_number.str().c_str());
    out_ +=
        toolkit::formatText(kStockFigures, r.on_hand, r.reorder_point, r.stock_level, r.on_order);
    for (int slot = 1; slot <= common::history_record::kYearSlots; ++slot) {
      uint16_t total = 0;
      for (int month = 1; month <= common::history_record::kMonths; ++month) {
        total = static_cast<uint16_t>(total + r.sales(slot, month));
      }
      if (total == 0) continue;
      for (int month = 1; month <= common::history_record::kMonths; ++month) {
        out_ += toolkit::formatText(kMonth, unsigned{r.sales(slot, month)});
      }
      out_ +=
          toolkit::formatText(kYearTotal, first_year_ + slot - 1, int{static_cast<int16_t>(total)});
      countLine();
      out_ += "\r\n" + std::string(kIndent, ' ');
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
    platform::conWrite(kNoSettings);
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
  uint32_t n = 0;
  for (status = index.first(&n); status && n != 0; status = index.next(&n)) {
    HistoryRecord record;
    if (status = history->read(n, &record); !status) break;
    listing.printBlock(record);
    if (toolkit::keyWaiting() && toolkit::readKey() == toolkit::key::kEscape) {
      listing.print(kTerminated);
      break;
    }
  }
  listing.print(kNewPage);
  if (!status) {
    platform::errPrintf("%s: %s\n", kFseekFailed, status.message.c_str());
    toolkit::endProgram(kStatusFailed);
  }
  toolkit::endProgram(kStatusOk);
}
