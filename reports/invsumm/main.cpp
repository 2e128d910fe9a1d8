// invsumm: the complete inventory summary on the printer - one block per item of the item
// master (its line, a line per store with stock figures, its totals), then a summary page with
// grand totals and the inventory at cost and at retail.
//
//   invsumm C|S      C: control-number order, S: stock-number order (either case)
//
// Two questions on the screen first: all vendors or one (typed, upper-cased, matched anywhere in
// the item's vendor name), and a confirmation. Nothing is written to any file.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "common/item_record.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "reports/item_walk.h"
#include "reports/report_values.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/line_input.h"
#include "toolkit/print_stream.h"
#include "toolkit/text_values.h"

namespace {

// The program's texts.
constexpr char kAskVendors[] =
    "Print for <A>ll vendors or <S>elect a vendor: Press [A or S] [_]\b\b";
constexpr char kAskVendorName[] = "Type Vendor name = ____________ <ENTER> or <ESC>ape ";
constexpr char kAllVendors[] = "All";
constexpr char kConfirm[] = "Print Listing for Vendor: %12s? <Y>es or <N>o [_]\b\b";
constexpr char kPrinting[] = "              OK!    Printing in Progress...           ";

constexpr char kPageBreak[] = "\r\n\f";
constexpr char kPageHeader[] =
    "\r        %-s REPORT:    COMPLETE INVENTORY SUMMARY                        Page %d\r\n\n";
constexpr char kColumns[] =
    "Cntrl     D e s c r i p t i o n     Stock Number Cas FirstDay       Cost    Retail    "
    "Vendor   Code\r\n";
constexpr char kRules[] =
    "=====     =====================     ============ === ========       ====    ====== "
    "=========== ====\r\n";
constexpr char kStoreHeading[] =
    "\r\n\nLocation      |  Stock | Reorder|  Stock | Quanty|lastOrdr|#Orders| Period| Y-T-D | "
    "Sort |   Current  |          Y-T-D"
    "\r\n              |  OnHand|  Point |  Level |OnOrder|  Date  | Placed| Sales |  Sold | "
    "Code |     Sales  |          Sales\r\n";
constexpr char kSummaryTitle[] = "\r\n\f                 SUMMARY PAGE TOTALS\r\n";
constexpr char kSummaryColumns[] =
    "\r\n\n            |    Stock |    Reordr|    Stock |   Quanty|   Orders|   Period|   Y-T-D |"
    "        Current  |           Y-T-D"
    "\r\n            |    OnHand|    Point |    Level |   Onordr|   Placed|   Sales |    Sold |"
    "          Sales  |           Sales\r\n";
constexpr char kSummaryTotals[] =
    "ITEM TOTALS=> %9ld %9ld /%9ld %9ld %9ld %9ld %9ld    %16s%16s\r\n\n";
constexpr char kValues[] =
    "Inventory on Hand - Cost   = %16s     Inventory on Hand - Retail = %16s\r\n\n"
    "Minimum Inventory - Cost   = %16s     Minimum Inventory - Retail = %16s\r\n\n"
    "Maximum Inventory - Cost   = %16s     Maximum Inventory - Retail = %16s\r\n\n"
    "Purchase Orders at Cost    = %16s     Purchase Orders at Retail  = %16s\r\n\f";

constexpr int kVendorQuestionColumn = 4, kVendorQuestionRow = 18;
constexpr int kVendorColumn = 6, kVendorRow = 20;
constexpr int kVendorEntryColumn = 25;
constexpr int kVendorMaxLength = 12;
constexpr int kConfirmColumn = 4, kConfirmRow = 20, kConfirmBlanks = 67;
constexpr int kPrintingColumn = 6, kPrintingRow = 22;

constexpr int kLastLine = 61;    // a line counted past this starts a page
constexpr int kHeaderLines = 4;  // what a page header counts
constexpr int kStatusNoArgument = 1;
using common::kStatusOk;

using common::ItemRecord;
using common::StoreBlock;

using reports::money;
using reports::plus32;
using reports::times32;

// The seven counts the item totals and the grand totals add up.
struct Counts {
  int32_t on_hand = 0, reorder_point = 0, stock_level = 0, on_order = 0;
  int32_t orders_placed = 0, period_sales = 0, ytd_sold = 0;

  void add(const Counts& c) {
    on_hand = plus32(on_hand, c.on_hand);
    reorder_point = plus32(reorder_point, c.reorder_point);
    stock_level = plus32(stock_level, c.stock_level);
    on_order = plus32(on_order, c.on_order);
    orders_placed = plus32(orders_placed, c.orders_placed);
    period_sales = plus32(period_sales, c.period_sales);
    ytd_sold = plus32(ytd_sold, c.ytd_sold);
  }
};

Counts countsOf(const StoreBlock& s) {
  return {s.on_hand,       s.reorder_point, s.stock_level, s.on_order,
          s.orders_placed, s.period_sales,  s.ytd_sold};
}

// Inventory values: a quantity at cost and at retail.
struct Value {
  int32_t cost = 0, retail = 0;
  void add(int32_t quantity, const ItemRecord& item) {
    cost = plus32(cost, times32(quantity, item.cost));
    retail = plus32(retail, times32(quantity, item.retail_price));
  }
};

struct GrandTotals {
  Counts counts;
  int32_t current_sales = 0, ytd_sales = 0;
  Value on_hand, minimum, maximum, on_order;
};

class Report {
 public:
  Report(const common::StoreTitles& titles, std::string date, std::string vendor)
      : date_(std::move(date)), vendor_(std::move(vendor)) {
    for (int store = 1; store <= common::kStoreCount; ++store) {
      titles_[store - 1] = common::storeTitle(titles, store);
    }
  }

  // The vendor filter: every item for "All", else those whose vendor name holds the selection.
  bool selected(const ItemRecord& item) const {
    return vendor_ == kAllVendors || item.vendor_name.str().find(vendor_) != std::string::npos;
  }

  // Prints the item's block; false when the printer stream refused it.
  bool item(const ItemRecord& item) {
    countLines(1);
    itemLine(item);
    countLines(4);
    block_.add(kStoreHeading);
    Counts totals;
    for (int store = 1; store <= common::kStoreCount; ++store) {
      const StoreBlock& s = item.store(store);
      if (s.ytd_sold == 0 && s.on_hand == 0 && s.reorder_point == 0 && s.stock_level == 0 &&
          s.on_order == 0) {
        continue;
      }
      countLines(1);
      storeLine(store, s);
      totals.add(countsOf(s));
    }
    countLines(2);
    itemTotals(item, totals);
    grand_.counts.add(totals);
    grand_.current_sales = plus32(grand_.current_sales, item.current_sales);
    grand_.ytd_sales = plus32(grand_.ytd_sales, item.ytd_sales);
    grand_.on_hand.add(totals.on_hand, item);
    grand_.minimum.add(totals.reorder_point, item);
    grand_.maximum.add(totals.stock_level, item);
    grand_.on_order.add(totals.on_order, item);
    return block_.print();
  }

  // Printed once after the last item, without line counting; false as for item().
  bool summaryPage() {
    const Counts& c = grand_.counts;
    block_.add(kSummaryTitle);
    block_.add(kSummaryColumns);
    block_.addFormatted(kSummaryTotals, long{c.on_hand}, long{c.reorder_point}, long{c.stock_level},
                        long{c.on_order}, long{c.orders_placed}, long{c.period_sales},
                        long{c.ytd_sold}, money(grand_.current_sales, 16).c_str(),
                        money(grand_.ytd_sales, 16).c_str());
    block_.addFormatted(
        kValues, money(grand_.on_hand.cost, 16).c_str(), money(grand_.on_hand.retail, 16).c_str(),
        money(grand_.minimum.cost, 16).c_str(), money(grand_.minimum.retail, 16).c_str(),
        money(grand_.maximum.cost, 16).c_str(), money(grand_.maximum.retail, 16).c_str(),
        money(grand_.on_order.cost, 16).c_str(), money(grand_.on_order.retail, 16).c_str());
    return block_.print();
  }

 private:
  // The lines of an item block, built piece by piece (a report of the whole master prints a
  // hundred thousand of each); the printf form each one prints is above it.
  //   "\r\n%5s %-30s%12s %3u%9s  %9s %9s%12s  %3s"
  void itemLine(const ItemRecord& item) {
    text_.assign("\r\n");
    right(item.control_number.view(), 5);
    text_ += ' ';
    toolkit::appendPadded(&text_, item.description.view(), 30, true);
    right(item.stock_number.view(), 12);
    text_ += ' ';
    toolkit::appendNumber(&text_, item.case_quantity, 3);
    right(toolkit::dateText(item.first_day, toolkit::DateForm::kShort), 9);
    text_ += "   ";
    amount(item.cost, 8);
    text_ += "  ";
    amount(item.retail_price, 8);
    right(item.vendor_name.view(), 12);
    text_ += "  ";
    right(item.code.view(), 3);
    block_.add(text_);
  }

  //   "%15s  %6u  %6u / %6u  %6u %9s  %6u  %6u  %6u    %1.1s %14s%16s\r\n"
  void storeLine(int store, const StoreBlock& s) {
    text_.clear();
    right(titles_[store - 1], 15);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.on_hand, 6);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.reorder_point, 6);
    text_ += " / ";
    toolkit::appendNumber(&text_, s.stock_level, 6);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.on_order, 6);
    text_ += ' ';
    right(toolkit::dateText(s.last_order_date, toolkit::DateForm::kShort), 9);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.orders_placed, 6);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.period_sales, 6);
    text_ += "  ";
    toolkit::appendNumber(&text_, s.ytd_sold, 6);
    text_ += "    ";
    toolkit::appendPadded(&text_, s.sort_code.view(), 1, false, 1);
    text_ += "     ";
    amount(s.current_sales, 10);
    text_ += "      ";
    amount(s.ytd_sales, 10);
    text_ += "\r\n";
    block_.add(text_);
  }

  //   "ITEM TOTALS===> %7ld %7ld /%7ld %7ld           %7ld %7ld %7ld    %16s%16s\r\n\n"
  void itemTotals(const ItemRecord& item, const Counts& totals) {
    text_.assign("ITEM TOTALS===> ");
    toolkit::appendNumber(&text_, totals.on_hand, 7);
    text_ += ' ';
    toolkit::appendNumber(&text_, totals.reorder_point, 7);
    text_ += " /";
    toolkit::appendNumber(&text_, totals.stock_level, 7);
    text_ += ' ';
    toolkit::appendNumber(&text_, totals.on_order, 7);
    text_ += "           ";
    toolkit::appendNumber(&text_, totals.orders_placed, 7);
    text_ += ' ';
    toolkit::appendNumber(&text_, totals.period_sales, 7);
    text_ += ' ';
    toolkit::appendNumber(&text_, totals.ytd_sold, 7);
    text_ += "          ";
    amount(item.current_sales, 10);
    text_ += "      ";
    amount(item.ytd_sales, 10);
    text_ += "\r\n\n";
    block_.add(text_);
  }

  // `text` right-aligned in `width` (%Ws).
  void right(std::string_view text, size_t width) {
    toolkit::appendPadded(&text_, text, width, false);
  }
  // The grouped money text of `cents`, exactly `width` characters (what money() gives).
  void amount(int32_t cents, int width) {
    toolkit::appendMoney(&text_, cents, width, toolkit::kMoneyGrouped);
  }

  // Counts `lines` lines one by one; a line past the last of a page starts the next page.
  void countLines(int lines) {
    for (int i = 0; i < lines; ++i) {
      if (++line_ <= kLastLine) continue;
      line_ = 0;
      if (page_ > 0) block_.add(kPageBreak);
      ++page_;
      block_.addFormatted(kPageHeader, date_.c_str(), page_);
      block_.add(kColumns);
      block_.add(kRules);
      line_ += kHeaderLines;
    }
  }

  std::array<std::string, common::kStoreCount> titles_;
  std::string date_;
  std::string vendor_;
  int line_ = kLastLine + 1;  // the first counted line starts page 1
  int page_ = 0;
  GrandTotals grand_;
  toolkit::PrintBlock block_;  // an item block, or the summary page: one write each
  std::string text_;           // the line being built
};

[[noreturn]] void endQuietly() { toolkit::endProgram(kStatusOk); }

// Steps 3 and 4: all vendors, or the one the user types.
std::string askVendor() {
  toolkit::cursorTo(kVendorQuestionColumn, kVendorQuestionRow);
  platform::conWrite(kAskVendors);
  const int answer = toolkit::readKey();
  if (answer == toolkit::key::kEscape) endQuietly();
  if (toolkit::isPrintable(answer)) {
    platform::conWrite(std::string(1, static_cast<char>(answer)));
  }
  toolkit::cursorTo(kVendorColumn, kVendorRow);
  if (answer != 'S' && answer != 's') return kAllVendors;
  platform::conWrite(kAskVendorName);
  toolkit::cursorTo(kVendorEntryColumn, kVendorRow);
  toolkit::LineInputRules rules;
  rules.max_length = kVendorMaxLength;
  rules.ends_when_full = true;
  rules.erase_fill = '_';
  rules.accepts = [](std::string_view, int code) { return toolkit::isPrintable(code); };
  std::optional<std::string> line = toolkit::inputLine(rules);
  if (!line) endQuietly();
  std::string typed = *line;
  for (char& c : typed) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return typed;
}

// Step 5: anything but Y ends the program.
void confirm(const std::string& vendor) {
  toolkit::cursorTo(kConfirmColumn, kConfirmRow);
  platform::conWrite(std::string(kConfirmBlanks, ' '));
  toolkit::cursorTo(kConfirmColumn, kConfirmRow);
  platform::conPrintf(kConfirm, vendor.c_str());
  const int answer = toolkit::readKey();
  if (answer != 'Y' && answer != 'y') endQuietly();
  platform::conWrite("Y");
  toolkit::cursorTo(kPrintingColumn, kPrintingRow);
  platform::conWrite(kPrinting);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("invsumm");
  if (argc < 2) return kStatusNoArgument;
  common::StoreTitles titles = common::numberedStoreTitles();
  common::readStoreTitles(common::kStoreTitlesPath, &titles);
  const std::string date = toolkit::dateText(toolkit::todayValue(), toolkit::DateForm::kLong);
  const std::string vendor = askVendor();
  confirm(vendor);
  const reports::ItemOrder order = reports::itemOrder(argv[1]);
  if (order == reports::ItemOrder::kNone) return kStatusOk;

  platform::Status status;
  std::unique_ptr<reports::ItemWalk> walk =
      reports::ItemWalk::open(storage::currentDataDirectory(), order, &status);
  if (!walk) reports::itemMasterUnreadable(status);
  Report report(titles, date, vendor);
  ItemRecord item;
  for (bool done = false;;) {
    status = walk->next(&item, &done);
    if (!status) reports::itemMasterUnreadable(status);
    if (done) break;
    if (report.selected(item) && !report.item(item)) return toolkit::printFailed();
  }
  walk.reset();
  if (!report.summaryPage()) return toolkit::printFailed();
  return kStatusOk;
}
