// Price label sheets: three labels across the 80 columns of the printer, ten rows of labels a
// page.
//
//   columns   0-25 label 1, 26 blank, 27-52 label 2, 53 blank, 54-79 label 3
//   lines     1 description (at most 25 characters), 2 stock number, 3 control number,
//             4 retail price (money text, 12 wide, with commas), 5 and 6 blank
//
// Lines end "\r\n" (blanks at their end left off); a new page starts with "\r\n\f", never
// before the first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shelflbl {

inline constexpr int kLabelsAcross = 3;
inline constexpr int kLabelWidth = 26;
inline constexpr int kLabelLines = 6;
inline constexpr int kRowsPerPage = 10;
inline constexpr size_t kDescriptionWidth = 25;
inline constexpr int kPriceWidth = 12;

struct Label {
  std::string description;
  std::string stock_number;
  std::string control_number;
  int32_t retail_price = 0;  // cents
};

class LabelSheet {
 public:
  // `print` sends text to the printer; false when it could not be written.
  explicit LabelSheet(std::function<bool(std::string_view)> print) : print_(std::move(print)) {}

  // Adds one label; a full row goes to the printer. False when the printer failed.
  bool add(const Label& label);
  // Prints the last, partly filled row. False when the printer failed.
  bool finish();

  // Labels the printer has taken.
  uint64_t printed() const { return printed_; }
  int pages() const { return pages_; }

 private:
  bool printRow();

  std::function<bool(std::string_view)> print_;
  std::vector<Label> row_;
  uint64_t printed_ = 0;
  int rows_on_page_ = 0;
  int pages_ = 0;
};

}  // namespace shelflbl
