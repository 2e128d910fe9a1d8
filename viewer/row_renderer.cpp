#include "viewer/row_renderer.h"

#include "platform/screen.h"

namespace viewer {
namespace {

constexpr int64_t kShownColumns = 79;
constexpr int64_t kTabWidth = 8;

}  // namespace

RowRenderer::RowRenderer(int64_t first_column) : first_column_(first_column) {
  text_.reserve(platform::kColumns);
}

bool RowRenderer::take(uint8_t byte) {
  if (done_) return false;
  if (byte == 0 || byte == '\n') {
    done_ = true;
    return false;
  }
  if (byte == '\t') {
    int64_t stop = (column_ + kTabWidth - 1) / kTabWidth * kTabWidth;
    for (; column_ <= stop; ++column_) {
      // A tab near the end of the row may reach past the last screen column: those blanks
      // would only wrap onto a row that is drawn afterwards.
      if (column_ >= first_column_ && text_.size() < size_t(platform::kColumns)) text_ += ' ';
    }
  } else if (column_ < first_column_) {
    ++column_;
  } else if (byte >= 0x1B) {
    text_ += char(byte);
    ++column_;
  }
  done_ = column_ >= first_column_ + kShownColumns;
  return !done_;
}

}  // namespace viewer
