// ordprint: prints one purchase order - a page heading with the date, the order's name, the store
// title and the page number, a line per order line with its extension, the order total and a
// legend of the status codes.
//
//   ordprint C|S STORE                       the order chosen in the selection dialog
//   ordprint C|S STORE DISPLAY INDEX RECORD  the order of those names (as the receiving programs
//                                            pass them)
//
// C (or c) prints in control-number order, walking the order's index; S (or s) in stock-number
// order, reading the record file in file order through the sort engine. Escape between two lines
// ends the printout. Nothing is written to the order's files, and no file is made.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/money32.h"
#include "common/order_chooser.h"
#include "common/order_file.h"
#include "common/order_line.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "storage/external_sort.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/print_stream.h"
#include "toolkit/text_values.h"

namespace {

// The program's texts.
constexpr char kUsage[] =
    "\nUsage: ordprint [C or S] [store] [display name] [index file] [record file] ";
constexpr char kProgress[] = "     PRINTING Purchase Order: %s   [Press <ESC> to quit] ";
constexpr char kCantFindControl[] = "\b    Can't find P.O. File named: %s, Press <ENTER>";
constexpr char kCantFindStock[] = "\b     Can't find P.O. File named: %s, Press <ENTER>";
constexpr char kNoSortMemory[] = "\n\nInsufficient memory to sort!....press any key ";
constexpr char kSortFailed[] = "\n\nCan't sort the purchase order: %s....press any key ";
constexpr char kReadFailed[] = "\n\nCan't read the purchase order: %s....press any key ";
constexpr char kNoIndex[] =
    "\n\nThe index %s of the purchase order is missing: run fixfiles (REPAIR)....press any key ";
constexpr char kAborted[] = "\r\nPrintout Terminated by Operator \r\n\f";

constexpr char kPageBreak[] = "\r\n\f";
constexpr char kHeading[] =
    "\r%2d/%2d/%4d  Purchase Order Number:%9s  For: %15s    Page %d \r\n"
    "\r\nControl   D e s c r i p t i o n     Stock#   Status Quantity   Cost   Extension   Vendor"
    "\r\n=======   =====================     ======   ====== ========   ====   =========   ======";
// A line: "\r\n%5s %-29s %11s [%1.1s]%5s%-10.10s%12s%12s" (lineText builds it as printf would).
constexpr char kTotalControl[] =
    "\r\n                                                   ORDER TOTAL  = %13s";
constexpr char kTotalStock[] =
    "\r\n                                                        ORDER TOTAL  = %13s";
constexpr char kLegendControl[] =
    "\r\nStatus=: [ ]=Suggested, [P]=Posted, [B]=B/O, [?]=Missing, [D]=Del, [X]=Cancel \r\n\f";
constexpr char kLegendStock[] =
    "\r\nStatus Code: [ ]=Suggested Order, [P]=Posted Order, [B]=Back Order, [?]=Missing Back "
    "Order, [D]=Deleted, [X]=Not Current\r\n\f";

constexpr int kProgressColumn = 1, kProgressRow = 22;
constexpr int kMessageColumn = 6, kMessageRow = 22, kMessageBlanks = 68;
constexpr int kLastLine = 57;  // a line printed past this starts a page
constexpr int kHeadingLines = 4;

using common::kStatusOk;
using common::kStatusFailed;
constexpr int kStatusNoSort = 9;

// The sort of the order lines by stock number.
storage::SortDescription stockNumberOrder() {
  storage::SortDescription d;
  d.record_length = common::order_line::kSize;
  d.keys[0] = {static_cast<uint16_t>(common::order_line::kStock + 1), 12, 'A'};
  return d;
}

// The printed line of an order line (32,767 of them in an order): built directly, not through
// a printf.
void lineText(const common::OrderLine& line, int32_t extension, std::string* out) {
  out->assign("\r\n");
  toolkit::appendPadded(out, line.control_number.view(), 5, false);
  out->push_back(' ');
  toolkit::appendPadded(out, line.description.view(), 29, true);
  out->push_back(' ');
  toolkit::appendPadded(out, line.stock_number.view(), 11, false);
  out->append(" [");
  toolkit::appendPadded(out, line.status.view(), 1, false, 1);
  out->push_back(']');
  toolkit::appendPadded(out, line.quantity.view(), 5, false);
  // Money texts are exactly their width: %-10.10s and %12s of them are the texts themselves.
  toolkit::appendMoney(out, line.costValue(), 10, toolkit::kMoneyPlain);
  toolkit::appendMoney(out, extension, 12, toolkit::kMoneyPlain);
  toolkit::appendPadded(out, line.vendor_name.view(), 12, false);
}

enum class Order { kControl, kStock };

struct Texts {
  const char* cant_find;
  const char* total;
  const char* legend;
};
constexpr Texts kControlTexts = {kCantFindControl, kTotalControl, kLegendControl};
constexpr Texts kStockTexts = {kCantFindStock, kTotalStock, kLegendStock};

// What stopped a printout before its total.
enum class Stop { kNone, kOperator, kPrinter };

class Printout {
 public:
  Printout(const common::OrderNames& names, std::string title)
      : names_(names), title_(std::move(title)), date_(toolkit::today()) {}

  // Polls the keyboard once, then prints the line. kOperator when Escape was waiting (the abort
  // line is printed), kPrinter when the printer stream failed.
  Stop line(const common::OrderLine& line) {
    if (toolkit::keyWaiting() && toolkit::readKey() == toolkit::key::kEscape) {
      return toolkit::printText(kAborted) ? Stop::kOperator : Stop::kPrinter;
    }
    if (lines_ > kLastLine) {
      lines_ = 0;
      if (page_ != 0 && !toolkit::printText(kPageBreak)) return Stop::kPrinter;
      ++page_;
      if (!toolkit::printFormatted(kHeading, date_.month, date_.day, date_.year,
                                   names_.display.c_str(), title_.c_str(), page_)) {
        return Stop::kPrinter;
      }
      lines_ += kHeadingLines;
    }
    const int32_t extension = line.extension();
    total_ = common::plus32(total_, extension);
    lineText(line, extension, &text_);
    const bool printed = toolkit::printText(text_);
    ++lines_;
    return printed ? Stop::kNone : Stop::kPrinter;
  }

  bool total(const Texts& texts) const {
    return toolkit::printFormatted(
               texts.total, toolkit::moneyText(total_, 12, toolkit::kMoneyGrouped).c_str()) &&
           toolkit::printText(texts.legend);
  }

 private:
  const common::OrderNames& names_;
  std::string title_;
  toolkit::CalendarDate date_;
  int lines_ = kLastLine + 1;  // the first line starts page 1
  int page_ = 0;
  int32_t total_ = 0;
  std::string text_;  // the line being printed (its room kept from line to line)
};

[[noreturn]] void cantFind(const Texts& texts, const common::OrderNames& names) {
  toolkit::cursorTo(kMessageColumn, kMessageRow);
  platform::conWrite(std::string(kMessageBlanks, ' '));
  toolkit::cursorTo(kMessageColumn, kMessageRow);
  platform::conPrintf(texts.cant_find, names.display.c_str());
  toolkit::readKey();
  toolkit::endProgram(kStatusOk);
}

[[noreturn]] void tellAndEnd(const char* format, const std::string& why, int status) {
  platform::conPrintf(format, why.c_str());
  toolkit::pause();
  toolkit::endProgram(status);
}

// The end of a printout that stopped early: an operator's abort is a normal end.
[[noreturn]] void stopped(Stop stop) {
  if (stop == Stop::kPrinter) toolkit::endProgram(toolkit::printFailed());
  toolkit::endProgram(kStatusOk);
}

// Control-number order: the lines of the order's index, in its order.
[[noreturn]] void printByControlNumber(const common::OrderNames& names, Printout& printout) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  // A printout only reads: opening an order without its index would build one, under whatever
  // name the command line gave.
  if (!dir.exists(names.records)) cantFind(kControlTexts, names);
  if (!dir.exists(names.index)) tellAndEnd(kNoIndex, names.index, kStatusFailed);
  platform::Status status;
  std::unique_ptr<common::OrderFile> order = common::OrderFile::open(dir, names, &status);
  // An order that is there but damaged is told as it is, never as a missing one.
  if (!order && status.code != ENOENT) tellAndEnd(kReadFailed, status.message, kStatusFailed);
  if (!order) cantFind(kControlTexts, names);
  // The whole order (at most 32,767 lines) as one committed state, under one hold of the
  // directory's lock: not a lock taken and given back for each index step and each line.
  // A line that cannot be read ends the printing: a part order is never printed as a whole.
  std::vector<uint8_t> records;
  status = order->recordsInControlOrder(&records);
  if (!status) tellAndEnd(kReadFailed, status.message, kStatusFailed);
  for (size_t at = 0; at < records.size(); at += common::order_line::kSize) {
    const common::OrderLine line = common::decodeOrderLine(records.data() + at);
    if (const Stop stop = printout.line(line); stop != Stop::kNone) stopped(stop);
  }
  order.reset();
  if (!printout.total(kControlTexts)) toolkit::endProgram(toolkit::printFailed());
  toolkit::endProgram(kStatusOk);
}

// Hands the live lines of the record file to the sort, in file order: record k only while k is
// below the header's value at offset 4, up to the first short read.
storage::SortStatus sortLines(platform::File& file, storage::ExternalSort& sort,
                              platform::Status* read_status) {
  uint8_t header[storage::kRecordHeaderSize] = {};
  size_t got = 0;
  *read_status = file.readAt(0, header, sizeof header, &got);
  if (!*read_status || got < sizeof header) return sort.finish();
  const uint32_t next = storage::getU32(header + storage::kRecordNextOffset);
  // A block of records a read (not one read a line).
  constexpr size_t kRecord = common::order_line::kSize;
  constexpr size_t kBlockRecords = 65536 / kRecord;
  std::vector<uint8_t> block(kBlockRecords * kRecord);
  for (uint32_t k = 1;;) {
    const uint64_t at = storage::kRecordHeaderSize + uint64_t{k - 1} * kRecord;
    *read_status = file.readAt(at, block.data(), block.size(), &got);
    if (!*read_status) break;
    const size_t whole = got / kRecord;
    for (size_t r = 0; r < whole; ++r, ++k) {
      const uint8_t* record = block.data() + r * kRecord;
      if (k >= next || storage::isDeletedRecord(record)) continue;
      if (storage::SortStatus sorted = sort.add(record); !sorted) return sorted;
    }
    if (whole < kBlockRecords) break;
  }
  return sort.finish();
}

// Stock-number order: the live lines in file order, through the sort engine. The sort's work
// files go when it does, at every end.
[[noreturn]] void printByStockNumber(const common::OrderNames& names, Printout& printout) {
  storage::SortStatus sorted;
  std::unique_ptr<storage::ExternalSort> sort =
      storage::ExternalSort::start(stockNumberOrder(), ".", &sorted);
  if (!sort) {
    platform::conWrite(kNoSortMemory);
    toolkit::pause();
    toolkit::endProgram(kStatusNoSort);
  }
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status;
  // The record file's header and size checked first: a cut order is never printed in part.
  if (!storage::IndexedFile::open(dir, common::orderLayout(), names.records,
                                  storage::IndexedFile::Access::kReadRecords, &status)) {
    sort.reset();
    if (status.code != ENOENT) tellAndEnd(kReadFailed, status.message, kStatusFailed);
    cantFind(kStockTexts, names);
  }
  std::unique_ptr<platform::File> file =
      dir.openFile(names.records, platform::OpenMode::kRead, &status);
  if (!file) {
    sort.reset();
    cantFind(kStockTexts, names);
  }
  {
    // The whole file as one committed state, under one hold of the directory's lock.
    storage::ReadScope scope(dir);
    status = scope.status();
    if (status) sorted = sortLines(*file, *sort, &status);
  }
  file.reset();
  if (!status || !sorted) {
    sort.reset();
    if (!status) tellAndEnd(kReadFailed, status.message, kStatusFailed);
    tellAndEnd(kSortFailed, sorted.message, kStatusNoSort);
  }
  for (;;) {
    const uint8_t* record = nullptr;
    sorted = sort->next(&record);
    if (!sorted) {
      // No total: a printout short of lines must not look complete.
      sort.reset();
      toolkit::printText(kPageBreak);
      tellAndEnd(kSortFailed, sorted.message, kStatusNoSort);
    }
    if (record == nullptr) break;
    if (const Stop stop = printout.line(common::decodeOrderLine(record)); stop != Stop::kNone) {
      sort.reset();
      stopped(stop);
    }
  }
  sort.reset();
  if (!printout.total(kStockTexts)) toolkit::endProgram(toolkit::printFailed());
  toolkit::endProgram(kStatusOk);
}

// The three names: from the command line, or from the selection dialog (which may end the
// program).
common::OrderNames orderNames(int argc, char** argv) {
  if (argc > 3) return {argv[3], argv[4], argv[5]};
  common::OrderNames names;
  for (;;) {
    const int chosen = common::choosePurchaseOrder(argv[2], &names);
    if (chosen == common::kChooseAgain) continue;
    if (chosen == common::kChooseGaveUp) toolkit::endProgram(kStatusOk);
    return names;
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("ordprint");
  if (argc < 2) return kStatusFailed;
  // The store, and with a display name both file names, must be there to be read.
  if (argc == 2 || (argc > 3 && argc < 6)) {
    platform::conWrite(kUsage);
    toolkit::pause();
    return kStatusFailed;
  }
  const common::OrderNames names = orderNames(argc, argv);
  const platform::Result<std::string> title =
      common::requiredStoreTitle(toolkit::decimalValue(argv[2]));
  if (!title) return kStatusFailed;
  toolkit::cursorTo(kProgressColumn, kProgressRow);
  platform::conPrintf(kProgress, names.display.c_str());
  Printout printout(names, *title);
  switch (argv[1][0]) {
    case 'C':
    case 'c':
      printByControlNumber(names, printout);
    case 'S':
    case 's':
      printByStockNumber(names, printout);
    default:
      return kStatusOk;
  }
}
