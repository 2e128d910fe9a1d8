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
  block->addFormatted(kItem, line.control_number.str().c_str(), line.description.str().c_str(),
                      line.stock_number.str().c_str());
  const std::string money = toolkit::moneyText(extension, kExtensionWidth, toolkit::kMoneyPlain);
  if (kind_ == ReportKind::kPosting) {
    const std::string price =
        toolkit::moneyText(line.unit_price, kPriceWidth, toolkit::kMoneyGrouped);
    block->addFormatted(kPostingFigures, price.c_str(), units);
    block->addFormatted(kPostingExtension, money.c_str());
  } else {
    block->addFormatted(kEditFigures, line.previous_on_hand.str().c_str(),
                        line.new_on_hand.str().c_str(), line.units_sold.str().c_str());
    block->addFormatted(kEditExtension, money.c_str());
  }
}

void SalesReport::total(toolkit::PrintBlock* block) const {
  block->addFormatted(kTotal,
                      toolkit::moneyText(total_, kTotalWidth, toolkit::kMoneyGrouped).c_str());
}

}  // namespace tillpost
