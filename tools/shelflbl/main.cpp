// shelflbl: PRINT Price Labels. Asks for the purchase order through the selection dialog and
// prints one price label per unit ordered of each of its live lines (tools/shelflbl/
// label_sheet.h), in control-number order (C: the order's index) or stock-number order (S: the
// lines sorted by the external sort engine).
//
//   shelflbl C|S store       store 1-5
//
// The menu has checked the printer already. Exit status 0 after printing or when the user gives
// up in the dialog; 1 without the two arguments, for a missing order, or when the printer or the
// sort failed. Nothing is written to the vendor directory but the sort's work files.
#include <memory>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/order_chooser.h"
#include "common/order_file.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "storage/external_sort.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"
#include "tools/shelflbl/label_sheet.h"

namespace {

// The program's texts.
constexpr char kUsage[] = "\nUsage: shelflbl [C or S] [store number 1 thru 5]\n";
constexpr char kNoOrder[] = "\aPurchase order %s does not exist.";
constexpr char kCannotRead[] = "\aPurchase order %s cannot be read: %s";
constexpr char kSortFailed[] = "\aThe lines could not be sorted: %s";
constexpr char kPrinting[] = "Printing price labels for %s: %llu labels, %d pages";
constexpr char kPrinted[] = "%llu price labels printed for purchase order %s (%d %s).";
constexpr char kNothing[] = "Purchase order %s has no units ordered: no labels printed.";
constexpr char kTooMany[] =
    "\aItem %s orders %d units, more than 32767 labels for one line: no labels printed.";
constexpr char kPrinterFailed[] =
    "\aThe printer could not be written: %llu labels printed before it stopped.";
constexpr char kPressKey[] = "Press any key to continue...";

constexpr int kColumn = 6;
constexpr int kProgressRow = 19, kResultRow = 20, kKeyRow = 24;

using common::kStatusOk;
using common::kStatusFailed;

// The order line as the sort sees it: the stock number is the key (bytes 9-20, 1-based).
constexpr storage::SortDescription kByStockNumber{
    .record_length = common::order_line::kSize,
    .keys = {{{common::order_line::kStock + 1, 12, 'A'}}}};

void showAt(int row, const std::string& text) {
  for (int x = 0; x < platform::kColumns; ++x) platform::putCell(x, row, ' ', 0x07);
  toolkit::cursorTo(kColumn, row);
  platform::conWrite(text);
}

// Ends after a message the user reads first when started from the menu.
[[noreturn]] void finish(int row, const std::string& text, int status) {
  showAt(row, text);
  if (platform::startedBySuite()) {
    showAt(kKeyRow, kPressKey);
    toolkit::pause();
  }
  toolkit::endProgram(status);
}

// The live lines in stock-number order.
storage::SortStatus sortByStockNumber(std::vector<common::NumberedLine>* lines) {
  storage::SortStatus status;
  std::unique_ptr<storage::ExternalSort> sort =
      storage::ExternalSort::start(kByStockNumber, ".", &status);
  for (size_t i = 0; status && i < lines->size(); ++i) {
    status = sort->add(common::encodeOrderLine((*lines)[i].line).data());
  }
  if (status) status = sort->finish();
  std::vector<common::NumberedLine> sorted;
  for (const uint8_t* record = nullptr; status && (status = sort->next(&record)) && record;) {
    sorted.push_back({0, common::decodeOrderLine(record)});
  }
  if (status) *lines = std::move(sorted);
  return status;
}

// The live lines of the order, as one committed state of its files: in control-number order, or
// in file order to be sorted. The problem to tell, or "".
std::string readLines(const common::OrderNames& names, bool file_order,
                      std::vector<common::NumberedLine>* lines) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  storage::ReadScope scope(dir);
  if (!scope.status()) return "\a" + scope.status().message;
  if (!dir.exists(names.records)) return toolkit::formatText(kNoOrder, names.display.c_str());
  platform::Status status;
  std::unique_ptr<common::OrderFile> order = common::OrderFile::open(dir, names, &status);
  if (order) {
    status = file_order ? order->linesInFileOrder(lines) : order->linesInControlOrder(lines);
  }
  if (!status)
    return toolkit::formatText(kCannotRead, names.display.c_str(), status.message.c_str());
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("shelflbl");
  const std::string order_letter = argc >= 2 ? argv[1] : "";
  const bool by_stock = order_letter == "S" || order_letter == "s";
  if (argc < 3 || !(by_stock || order_letter == "C" || order_letter == "c")) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  common::OrderNames names;
  int store = common::kChooseAgain;
  while (store == common::kChooseAgain) store = common::choosePurchaseOrder(argv[2], &names);
  if (store == common::kChooseGaveUp) return kStatusOk;

  std::vector<common::NumberedLine> lines;
  if (const std::string problem = readLines(names, by_stock, &lines); !problem.empty()) {
    finish(kResultRow, problem, kStatusFailed);
  }
  if (by_stock) {
    const storage::SortStatus sorted = sortByStockNumber(&lines);
    if (!sorted)
      finish(kResultRow, toolkit::formatText(kSortFailed, sorted.message.c_str()), kStatusFailed);
  }

  // An order line never orders more than 32767 units; a larger quantity (a damaged line) would
  // print labels without end.
  for (const common::NumberedLine& l : lines) {
    if (l.line.quantityValue() > common::OrderLine::kMaxQuantity) {
      finish(kResultRow,
             toolkit::formatText(kTooMany, l.line.control_number.str().c_str(),
                                 l.line.quantityValue()),
             kStatusFailed);
    }
  }
  uint64_t total = 0;
  for (const common::NumberedLine& l : lines) total += std::max(0, l.line.quantityValue());
  if (total == 0)
    finish(kResultRow, toolkit::formatText(kNothing, names.display.c_str()), kStatusOk);
  const int pages =
      static_cast<int>((total + shelflbl::kLabelsAcross * shelflbl::kRowsPerPage - 1) /
                       (shelflbl::kLabelsAcross * shelflbl::kRowsPerPage));
  showAt(kProgressRow, toolkit::formatText(kPrinting, names.display.c_str(),
                                           static_cast<unsigned long long>(total), pages));
  platform::flush();

  shelflbl::LabelSheet sheet(platform::printerWrite);
  bool printed = true;
  for (const common::NumberedLine& l : lines) {
    const shelflbl::Label label{l.line.description.str(), l.line.stock_number.str(),
                                l.line.control_number.str(), l.line.retailValue()};
    for (int32_t unit = 0; printed && unit < l.line.quantityValue(); ++unit) {
      printed = sheet.add(label);
    }
  }
  printed = printed && sheet.finish();
  platform::printerClose();
  if (!printed) {
    finish(kResultRow,
           toolkit::formatText(kPrinterFailed, static_cast<unsigned long long>(sheet.printed())),
           kStatusFailed);
  }
  finish(kResultRow,
         toolkit::formatText(kPrinted, static_cast<unsigned long long>(sheet.printed()),
                             names.display.c_str(), sheet.pages(),
                             sheet.pages() == 1 ? "page" : "pages"),
         kStatusOk);
}
