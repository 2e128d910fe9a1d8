// The purchase order entry screen: one order's lines on the form of ../poscreen.crt.
//
// Fields (numbered from 1, as the template places them):
//
//   1 control number  'Z'  open only while no line is loaded and none has been started
//   2 order name      'A'  never open
//   3 description     'A'  never open
//   4 stock number    'A'  never open in the form; edited alone by F4
//   5 unit cost       'C'  never open
//   6 retail price    'C'  never open
//   7 status          'A'  open for a loaded line whose stored status is not blank
//   8 quantity        'N'  open for a new line and for a loaded line whose stored status is blank
//   9 vendor          'A'  never open
//
// Keys that end the form: F1 new line, F4 find by stock number, F7 delete (F7 again confirms),
// F9 / F10 previous / next line in control-number order, Esc end; each of them but F7 first
// saves the line on screen. Every line saved, added or deleted is one unit of work, which reads
// the line again first: see save() for what happens when another program changed it meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "common/item_master.h"
#include "common/order_file.h"
#include "toolkit/forms.h"

namespace ordentry {

class OrderEntry {
 public:
  // The form must have its template loaded.
  OrderEntry(common::OrderFile& order, common::ItemMaster& master, toolkit::Form& form);

  // Runs the screen until Esc; the line on screen is saved on the way out.
  void run();

 private:
  enum class Access { kNewEntry, kNewLine, kLoadedBlank, kLoadedPosted };
  // What a save or delete found when it read the line again.
  enum class Stale { kNo, kChanged, kLineGone, kOrderGone };

  // Keys of the main loop.
  void newLineKey();
  void stockNumberKey();
  void deleteKey();
  void previousKey();
  void nextKey();
  void invalidKey();  // every other key that ends the form
  void step(bool forward);

  // Field checks.
  int controlCheck(char* text, int key);
  int statusCheck(char* text, int key);
  int quantityCheck(char* text, int key);

  // False (with the reason on the message line) when a change could not be saved.
  bool save();
  // False (with the reason) when the quantity is outside 0..32767.
  bool quantityInRange();
  // Inside the unit of a save or delete: the loaded line as it is now, or that it (or the
  // order) is gone.
  platform::Status readAgain(Stale* stale, common::OrderLine* now);
  // Shows what readAgain found: the line as it now is, or a new entry.
  void tellStale(Stale stale, const common::OrderLine& now);
  // Puts the index's cursor on the line shown, for previous and next; tells when it cannot, and
  // the next step then tries again before it moves.
  void placeCursor();
  void startNewEntry();
  void loadLine(uint32_t n, const common::OrderLine& line);
  void startFromItem(const common::ItemRecord& item);
  void setAccess(Access access);
  void showFields(int last);
  // The message line: `what` and the reason.
  void tellFailure(const char* what, const platform::Status& status);

  common::OrderFile& order_;
  common::ItemMaster& master_;
  toolkit::Form& form_;
  toolkit::FixedText<common::kOrderNameMaxLength + 1> display_name_;
  common::OrderLine line_;    // the line on screen: the form edits it in place
  common::OrderLine stored_;  // the line as last read or written
  bool loaded_ = false;
  uint32_t line_number_ = 0;
  int last_key_ = 0;
  std::string last_failure_;
  bool cursor_lost_ = false;  // the index's cursor is not on the line shown
  bool leave_unsaved_ = false;  // Esc after a failed save: a second Esc leaves without it
};

}  // namespace ordentry
