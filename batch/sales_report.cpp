/*
 * Builds the sales report as strings of printer bytes, laid out as a posting report or an edit
 * list according to kind_. The caller passes the sales lines to line() one at a time, which starts
 * pages through header(), and then asks for total(). Line counter, page number and running total
 * live in the object, so each line must be passed once, in print order.
 */
#include "batch/sales_report.h"

#include <cstdio>

#include "toolkit/text_values.h"

namespace tillpost {

namespace {

// The report's texts.
constexpr char kPostingHeader[] = "\r%-s SALES POSTING REPORT: %15s   Page %d";
constexpr char kPostingColumns[] =
    "\r\nControl  D e s c r i p t i o n        Stock#         Retail  Units        Sales";
constexpr char kPostingRule[] =
    "\r\n=======  =====================        ======         ======  =====        =====";
constexpr char kEditHeader[] = "\r%-s SALES EDITING REPORT: %15s   Page %d";
constexpr char kEditColumns[] =
    "\r\nControl  D e s c r i p t i o n      Stock#      Prev    New   Units       Sales";
constexpr char kEditRule[] =
    "\r\n=======  =====================      ======     OnHand OnHand   Sold       =====";
constexpr char kItem[] = "\r\n%5s %-29s %11s";
constexpr char kPostingFigures[] = "%9s %6d";
constexpr char kPostingExtension[] = " %12s";
constexpr char kEditFigures[] = "%6s %6s %6s";
constexpr char kEditExtension[] = "%12s";
constexpr char kTotal[] =
    "\r\n                                                 TOTAL SALES ==%16s\r\n\f";
constexpr char kPageBreak[] = "\r\n\f";

constexpr int kPriceWidth = 12;
constexpr int kExtensionWidth = 12;
constexpr int kTotalWidth = 16;

// The first snprintf only measures. Its count leaves out the closing NUL, so the buffer gets one
// byte more for the second call, and pop_back drops it again.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  const int n = std::snprintf(nullptr, 0, pattern, args...);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, args...);
  text.pop_back();
  return text;
}

// Multiplies as unsigned because signed overflow is undefined; the result wraps modulo 2^32, so
// 50000 times 50000 gives -1794967296.
int32_t times32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

std::string SalesReport::header() const {
  const bool posting = kind_ == ReportKind::kPosting;
  return format(posting ? kPostingHeader : kEditHeader, date_.c_str(), title_.c_str(),
                static_cast<int>(page_)) +
         (posting ? kPostingColumns : kEditColumns) + (posting ? kPostingRule : kEditRule);
}

std::string SalesReport::line(const common::SalesLine& line) {
  std::string bytes;
  // The break is left out while page_ is 0, so the report does not open with a blank page.
  if (line_counter_ > kReportPageLines - 1) {
    line_counter_ = 0;
    if (page_ != 0) bytes += kPageBreak;
    ++page_;
    bytes += header();
  }
  ++line_counter_;
  const int32_t units = line.unitsSold();
  const int32_t extension = times32(units, line.unit_price);
  // Wraps like times32(); a negative extension is subtracted.
  total_ = static_cast<int32_t>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(extension));
  bytes += format(kItem, line.control.str().c_str(), line.description.str().c_str(),
                  line.stock.str().c_str());
  if (kind_ == ReportKind::kPosting) {
    // "%9s" sets only a minimum width, so a price text of 12 characters still prints whole.
    const std::string price =
        toolkit::moneyText(line.unit_price, kPriceWidth, toolkit::kMoneyGrouped);
    bytes += format(kPostingFigures, price.c_str(), units);
    bytes += format(kPostingExtension,
                    toolkit::moneyText(extension, kExtensionWidth, toolkit::kMoneyPlain).c_str());
  } else {
    // The counts print as their stored texts, while the extension comes from the number
    // unitsSold() gave.
    bytes += format(kEditFigures, line.previous_on_hand.str().c_str(),
                    line.new_on_hand.str().c_str(), line.units_sold.str().c_str());
    bytes += format(kEditExtension,
                    toolkit::moneyText(extension, kExtensionWidth, toolkit::kMoneyPlain).c_str());
  }
  return bytes;
}

std::string SalesReport::total() const {
  return format(kTotal, toolkit::moneyText(total_, kTotalWidth, toolkit::kMoneyGrouped).c_str());
}

}  // namespace tillpost
