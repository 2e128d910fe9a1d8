#include "batch/tillpost/sales_report.h"

#include "common/money32.h"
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
// An item line: "\r\n", control number, description and stock number as "%5s %-29s %11s";
// then for the posting report the retail price and units as "%9s %6d" and the extension as
// " %12s", for the edit list the three counts as "%6s %6s %6s" and the extension as "%12s".
constexpr size_t kControlWidth = 5, kDescriptionWidth = 29, kStockWidth = 11;
constexpr size_t kUnitsWidth = 6, kCountWidth = 6;
constexpr char kTotal[] =
    "\r\n                                                 TOTAL SALES ==%16s\r\n\f";
constexpr char kPageBreak[] = "\r\n\f";

constexpr int kPriceWidth = 12;      // printed as "%9s"
constexpr int kExtensionWidth = 12;  // printed as "%12s"
constexpr int kTotalWidth = 16;

}  // namespace

void SalesReport::header(toolkit::PrintBlock* block) const {
  const bool posting = kind_ == ReportKind::kPosting;
  block->addFormatted(posting ? kPostingHeader : kEditHeader, date_.c_str(), title_.c_str(),
                      static_cast<int>(page_));
  block->add(posting ? kPostingColumns : kEditColumns);
  block->add(posting ? kPostingRule : kEditRule);
}

void SalesReport::line(const common::SalesLine& line, toolkit::PrintBlock* block) {
  if (line_counter_ > kReportPageLines - 1) {
    line_counter_ = 0;
    if (page_ != 0) block->add(kPageBreak);
    ++page_;
    header(block);
  }
  ++line_counter_;
  const int32_t units = line.unitsSold();
  const int32_t extension = common::times32(units, line.unit_price);
  total_ = common::plus32(total_, extension);
  // Built piece by piece: a posting prints a line for every sales line.
  std::string& out = block->text();
  out += "\r\n";
  toolkit::appendPadded(&out, line.control_number.view(), kControlWidth, false);
  out += ' ';
  toolkit::appendPadded(&out, line.description.view(), kDescriptionWidth, true);
  out += ' ';
  toolkit::appendPadded(&out, line.stock_number.view(), kStockWidth, false);
  // The money texts are exactly as wide as their fields ("%9s" of 12 characters prints 12).
  if (kind_ == ReportKind::kPosting) {
    toolkit::appendMoney(&out, line.unit_price, kPriceWidth, toolkit::kMoneyGrouped);
    out += ' ';
    toolkit::appendNumber(&out, units, kUnitsWidth);
    out += ' ';
  } else {
    toolkit::appendPadded(&out, line.previous_on_hand.view(), kCountWidth, false);
    out += ' ';
    toolkit::appendPadded(&out, line.new_on_hand.view(), kCountWidth, false);
    out += ' ';
    toolkit::appendPadded(&out, line.units_sold.view(), kCountWidth, false);
  }
  toolkit::appendMoney(&out, extension, kExtensionWidth, toolkit::kMoneyPlain);
}

void SalesReport::total(toolkit::PrintBlock* block) const {
  block->addFormatted(kTotal,
                      toolkit::moneyText(total_, kTotalWidth, toolkit::kMoneyGrouped).c_str());
}

}  // namespace tillpost
