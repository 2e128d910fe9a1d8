// The report viewer on screen: the page of the current block, the status line and the keys.
//
// The screen shows 23 lines from the current block's offset, a status line on row 25, and moves
// in blocks of seven lines (Up, Down), three blocks (Page Up, Page Down) and steps of 8 or 50
// columns (Left, Right, Ctrl+Left, Ctrl+Right). Every move redraws the whole page from the
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard.h"
#include "viewer/line_index.h"
#include "viewer/report_file.h"

namespace viewer {

class Viewer {
 public:
  // `index` is built; `file` is the report opened for display.
  Viewer(std::string name, LineIndex index, std::unique_ptr<ReportFile> file);

  // Shows the block holding `start_line` (when that block exists), else block 1, at column 1.
  void start(int64_t start_line);

  enum class Outcome { kStay, kLeave };
  // Acts on one key from the keyboard, read as one code: its character, or for an extended key
  // its scan code.
  Outcome handleKey(platform::Key key);

 private:
  struct Binding;
  static const Binding kBindings[];

  void goTo(size_t entry);  // makes the entry current and shows it
  void show();

  Outcome leave();
  Outcome home();
  Outcome end();
  Outcome up();
  Outcome down();
  Outcome pageUp();
  Outcome pageDown();
  // Left and Right (8 columns), Ctrl+Left and Ctrl+Right (50): never before column 1; a move
  // left from column 1 does nothing.
  template <int kDelta>
  Outcome shiftColumns();
  Outcome keyList();

  std::string name_;
  LineIndex index_;
  std::unique_ptr<ReportFile> file_;
  uint32_t position_ = 0;  // offset of the block on the screen
  int first_column_ = 1;   // file column shown in screen column 1
};

}  // namespace viewer
