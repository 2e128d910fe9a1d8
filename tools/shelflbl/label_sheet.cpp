/*
 * Gathers labels into rows of three and hands each row to the print function as one text of six
 * lines. add() prints when a row fills up, so finish() has to follow the last add(): of 7 labels,
 * the seventh is printed by it.
 */
#include "tools/shelflbl/label_sheet.h"

#include "toolkit/text_values.h"

namespace shelflbl {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kNewPage[] = "\r\n\f";

std::string labelLine(const Label& label, int line) {
  switch (line) {
    case 0:
      return label.description.substr(0, kDescriptionWidth);
    case 1:
      return label.stock_number;
    case 2:
      return label.control_number;
    case 3:
      return toolkit::moneyText(label.retail_price, kPriceWidth, toolkit::kMoneyGrouped);
    default:
      return "";
  }
}

}  // namespace

bool LabelSheet::add(const Label& label) {
  row_.push_back(label);
  return static_cast<int>(row_.size()) < kLabelsAcross || printRow();
}

bool LabelSheet::finish() { return row_.empty() || printRow(); }

bool LabelSheet::printRow() {
  std::string text;
  // Tested before a row, not after the tenth, so exactly 30 labels end on page 1 without a form
  // feed behind them.
  if (rows_on_page_ == kRowsPerPage) {
    text += kNewPage;
    rows_on_page_ = 0;
  }
  if (rows_on_page_ == 0) ++pages_;
  for (int line = 0; line < kLabelLines; ++line) {
    std::string printed;
    for (size_t i = 0; i < row_.size(); ++i) {
      std::string cell = labelLine(row_[i], line).substr(0, kLabelWidth);
      cell.resize(kLabelWidth, ' ');
      printed += (i == 0 ? "" : " ") + cell;
    }
    printed.erase(printed.find_last_not_of(' ') + 1);
    text += printed + kLineEnd;
  }
  ++rows_on_page_;
  if (!print_(text)) return false;
  printed_ += row_.size();
  row_.clear();
  return true;
}

}  // namespace shelflbl
