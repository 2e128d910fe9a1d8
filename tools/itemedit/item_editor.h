// The item editor's screen: one item master record on a form of the toolkit (template
// ../itemedit.crt), every field of the item and of its five store blocks.
//
// Keys (the table in item_editor.cpp):
//   F10, Enter on the last field   save: add a new item, or change the one shown (both indexes
//                                  follow a new control or stock number); one unit of work
//   F3                             a new, empty item
//   F4                             delete the item shown (asks first)
//   F8 / F9                        find by control number (zero-filled) / by stock number
//   PgDn / PgUp                    next / previous item in the order of the last find (F7
//                                  switches between control number and stock number order)
//   Esc                            leave
// Every field is checked as it is left: a count from 0 to 65535, money with at most two
// decimals inside the 32-bit range, dates as YYYY-MM-DD, texts no longer than their field. A
// control number another item has is refused at saving. Leaving an item with changes not saved
// asks first.
#pragma once

#include <array>
#include <string>

#include "common/item_master.h"
#include "toolkit/forms.h"
#include "toolkit/key_map.h"
#include "toolkit/screen_template.h"

namespace itemedit {

class ItemEditor {
 public:
  explicit ItemEditor(common::ItemMaster& master);
  // Runs the screen until the user leaves it. Fails, before anything is shown, when the screen
  // template cannot be loaded (the message is the text to show: toolkit::showFailure).
  platform::Status run();

 private:
  enum class Order { kControl, kStock };

  platform::Status setUpForm();
  int checkField(int n, char* text, int key);
  void show(uint32_t n, const common::ItemRecord& item);
  void showNew();
  void showFields();
  void showStatus();
  bool changed() const { return edit_ != shown_; }
  bool mayDrop();
  bool ask(const std::string& question);

  // The keys of the form (item_editor.cpp); each action returns the field to go on editing at, or
  // kLeaveEditor when the user leaves.
  using Keys = toolkit::KeyMap<ItemEditor, int>;
  static constexpr int kLeaveEditor = 0;  // fields are numbered from 1
  static const Keys& keys();
  int newKey();
  int findControlKey();
  int findStockKey();
  int nextKey();
  int previousKey();
  int switchOrderKey();
  int leaveKey();
  int otherKey();

  int save();
  int remove();
  int find(Order order);
  int step(int direction);
  // The next (direction 1) or previous (-1) live record after the item shown in `order`, 0 at
  // the end.
  platform::Status neighbour(int direction, uint32_t* n, common::ItemRecord* item);

  common::ItemMaster& master_;
  toolkit::ScreenTemplate template_;
  toolkit::Form form_;
  static constexpr int kBufferSize = 32;
  std::array<std::array<char, kBufferSize>, 68> buffers_{};
  uint32_t record_ = 0;       // record number of the item shown; 0 for a new item
  common::ItemRecord shown_;  // the item as saved (blank for a new one)
  common::ItemRecord edit_;   // the item with the user's changes
  Order order_ = Order::kControl;
};

}  // namespace itemedit
