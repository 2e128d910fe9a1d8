// The full-screen list of stocklvl: the live items of the item master in control-number order
// with one store's figures, its two level columns edited in place.
//
//   row 0        title: the store
//   row 2        column headings
//   rows 4-21    one item a row: control number, stock number, description, on hand, on order,
//                year-to-date sold, reorder point, stock level
//   row 23       message line
//   row 24       keys
//
// Keys (the table in level_list.cpp):
//   digits               type a new value over the one under the cursor (Backspace takes one back)
//   Left, Right, Tab,    move between the reorder point and the stock level
//   Shift+Tab, Enter     (Enter from the stock level goes on to the next item)
//   Up, Down, PgUp,      move between items; leaving a changed item saves it first
//   PgDn, Home, End
//   F10                  save the item under the cursor
//   F9, F8               find an item by control number (zero-filled) or by stock number
//   F6                   suggest both levels for the item (levels.h); shown, not saved
//   F2                   help
//   Esc                  leave; asks first when the item under the cursor has unsaved changes
// A value is 0 to 32767; anything else is told on the message line and the cursor stays. Each
// save is one unit of work that reads the record afresh and writes only the levels the user
// changed, so a change another program made to the item meanwhile is kept; a level that program
// changed too is not saved ("Changed by another program meanwhile"), and an item deleted
// meanwhile is not brought back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/item_master.h"
#include "tools/stocklvl/levels.h"

namespace stocklvl {

class LevelList {
 public:
  LevelList(common::ItemMaster& master, int store, std::string store_title);
  // Reads the item list; false (with the reason in *problem) when the item master cannot be read.
  bool load(std::string* problem);
  bool empty() const { return records_.empty(); }
  // Runs the screen until the user leaves it.
  void run();

 private:
  enum class Column { kReorderPoint = 0, kStockLevel = 1 };
  struct Row {
    uint32_t record = 0;
    common::ItemRecord item;
  };

  // The item under the cursor with the user's pending levels.
  int& pendingValue(Column column);
  bool changed() const;
  bool readCurrent();
  // Takes the typed text into the pending value; false (with a message) when it is out of range.
  bool takeTyped();
  // Saves the item under the cursor when it changed; false (with a message) when it failed.
  bool saveCurrent();
  // Moves the cursor to item `index` (saving the item left); false when it has to stay.
  bool moveTo(size_t index);
  void find(bool by_control);
  void suggest();
  void help();
  bool mayLeave();
  std::string ask(const std::string& prompt, size_t max_chars);

  // The steps of run(): a digit or Backspace typed into the value under the cursor (false for any
  // other key), and the keys of the table, each true while the screen goes on.
  bool typeKey(int key);
  bool otherColumnKey();
  bool nextFieldKey();
  bool upKey();
  bool downKey();
  bool pageUpKey();
  bool pageDownKey();
  bool homeKey();
  bool endKey();
  bool saveKey();
  bool findControlKey();
  bool findStockKey();
  bool suggestKey();
  bool helpKey();
  bool leaveKey();
  bool otherKey();

  void draw();
  void drawRow(int screen_row, size_t index);
  void message(const std::string& text);

  common::ItemMaster& master_;
  int store_;
  std::string store_title_;
  std::vector<uint32_t> records_;  // live items, control-number order
  size_t current_ = 0;             // index into records_
  size_t top_ = 0;                 // index of the first row shown
  Column column_ = Column::kReorderPoint;
  Row shown_;  // the item under the cursor as read
  int pending_[2] = {0, 0};
  bool typing_ = false;
  std::string typed_;
  std::string message_;
};

}  // namespace stocklvl
