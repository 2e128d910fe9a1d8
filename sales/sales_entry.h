// The sales entry screen of tillin: one store's sales keyed in, item by item, into its sales
// transaction file, on the form of ../salescrn.crt.
//
//   field  type  shows                       open
//   1      Z     control number of the line  while the line is empty
//   2      N     the store                   never
//   3      A     description                 never
//   4      A     stock number                never; edited alone by F4
//   5      N     previous on hand            never
//   6      N     new on hand (the count)     at start; F8 switches 6 and 8
//   7      N     units sold                  never
//   8      N     units to add                after F8
//
// Keys when the form ends (the table in sales_entry.cpp): F1 new line, F4 find by stock
// number, F5/F6 previous/next stock number, F7 "Match Inv Form" on/off, F8 count or units,
// F9/F10 previous/next control number, Enter as F4 in stock-number mode and as F10 otherwise,
// Escape ends. Every move to another item, and F1 and F4, first saves the line shown: a new line
// is stored once its units sold are other than 0 (the line and its index entry in one unit of
// work), and rewritten in place afterwards.
//
// A line that cannot be saved (another program holding the vendor directory past the wait, a
// failing disk) is told on the message line and stays on the screen: the same key tries again.
// A damaged file met by a lookup (an index entry naming a line past the end of the file, or one
// of another item) is told and ends the program with status 1, nothing more written.
//
// Counts and units are kept so that previous on hand - new on hand = units sold always holds: a
// count outside 0..32767, units to add outside -32767..32767, or a line whose units sold would
// leave that range, is refused with a message.
#pragma once

#include <cstdint>

#include "common/item_master.h"
#include "common/sales_file.h"
#include "storage/transaction.h"
#include "toolkit/forms.h"

namespace tillin {

class SalesEntry {
 public:
  // The files of `dir`; `form` holds the loaded template.
  SalesEntry(storage::DataDirectory& dir, common::ItemMaster& master, common::SalesFile& sales,
             int store, toolkit::Form& form);
  // Runs the screen until the user ends it with Escape.
  void run();

 private:
  void setUpForm();
  void showLine();

  // The checks of fields 1, 6 and 8.
  int checkControl(char* text, int key);
  int checkCount(char* text, int key);
  int checkUnits(char* text, int key);
  // Asks the INVALID SALES question; true for "Y" or "y".
  bool acceptsInvalidSales();
  // An entry accepted after a canceled one: the "Canceled ..." status goes.
  void entryAccepted();

  // The actions of the keys.
  void newLine();          // F1
  void findStock();        // F4
  void previousStock();    // F5
  void nextStock();        // F6
  void switchMatch();      // F7
  void switchEntry();      // F8
  void previousControl();  // F9
  void nextControl();      // F10
  void enter();            // Enter
  void invalidKey();       // every other key that ends the form

  // Stores the line shown if it needs it; false (with the message shown) when that failed, and
  // the line stays on the screen.
  bool save();
  void emptyLine();
  void loadItem(uint32_t n);
  // One step in `index` (forward or back), skipping deleted records; repeated with "Match Inv
  // Form" on while the item has no stock figures in the store. `end` is the message at the end.
  void step(storage::BtreeIndex& index, bool forward, bool match, const char* end);
  bool stockedHere(const common::ItemRecord& item) const;
  void failed(const platform::Status& status);

  storage::DataDirectory& dir_;
  common::ItemMaster& master_;
  common::SalesFile& sales_;
  const int store_;
  toolkit::Form& form_;

  common::SalesLine line_;   // the line shown and edited (the fields point into it)
  common::SalesLine saved_;  // the line as last stored
  bool existing_ = false;    // the line is in the file, at line_record_
  uint32_t line_record_ = 0;
  uint32_t item_record_ = 0;  // the item shown; 0 for none
  char store_text_[2] = {};
  char units_to_add_[6] = {};
  bool match_inv_form_ = false;
  bool stock_mode_ = false;
  bool canceled_shown_ = false;  // the status line tells of a canceled entry
  int last_key_ = 0;
};

}  // namespace tillin
