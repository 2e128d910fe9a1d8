/*
 * Runs the entry screen for one store: the form's fields point straight into the current line, the
 * form's checks test and apply what is typed, and the key that ends the form picks an action.
 * Actions that move to another line call save() first and stay where they are when it returns
 * false. save() compares the line with saved_, the copy last read or written, and stores it in one
 * unit of work; loadItem() then builds the next line from the item master and the sales file.
 * existing_ and line_record_ tell save() whether to add or rewrite, so they have to change
 * together with line_.
 */
#include "sales/sales_entry.h"

#include <cstring>
#include <string>

#include "common/exit_status.h"
#include "common/record_fields.h"
#include "common/sales_count.h"
#include "platform/console.h"
#include "storage/damaged_file.h"
#include "storage/directory_lock.h"
#include "storage/record_merge.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/key_map.h"
#include "toolkit/text_values.h"

namespace tillin {

namespace {

using platform::Status;
using toolkit::kCheckAccept;
using toolkit::kCheckStay;
namespace key = toolkit::key;

// The program's texts.
constexpr char kInvalidFunction[] = "Invalid Function";
constexpr char kEnterStockNumber[] = "Enter Stock Number...";
constexpr char kPressAgain[] = "Press Function key again";
constexpr char kInvalidStockNumber[] = "Invalid Stock Number";
constexpr char kFirstStockNumber[] = "First Stock Number";
constexpr char kLastStockNumber[] = "Last Stock Number";
constexpr char kBeginningOfFile[] = "Beginning of file";
constexpr char kEndOfDataFile[] = "End of data file";
constexpr char kMatchOn[] = "Match Inv Form: ON";
constexpr char kMatchOff[] = "Match Inv Form: OFF";
constexpr char kEnterControl[] = "Enter Control Number or Press F10";
constexpr char kItemNotInFile[] = "Item not in file";
constexpr char kInvalidSales[] = "INVALID SALES, press <Y>es to accept";
constexpr char kCanceledSales[] = "Canceled Sales                       ";
constexpr char kCanceledTransaction[] = "Canceled Transaction              ";
constexpr char kCountRange[] = "\aEnter a count from 0 to 32767";
constexpr char kUnitsRange[] = "\aEnter units from -32767 to 32767";
constexpr char kUnitsSoldRange[] = "\aUnits sold must stay from -32767 to 32767";
constexpr char kFileError[] = "\aThe sales file cannot be used: ";
constexpr char kDamaged[] = "\a\n%s\n";
constexpr char kChangedMeanwhile[] =
    "\aChanged by another program meanwhile: not saved; the line is shown as it is now";
constexpr char kFileGone[] =
    "\aThe sales file was removed by another program meanwhile: the line is not saved";
constexpr char kHelpFile[] = "../tillin.hlp";

// The fields, numbered as on the template.
enum Field : int {
  // Numbered from 1, while the vector in setUpForm() starts at 0, hence the "- 1" there. The order
  // has to match that vector, and showLine() counts on the fields from control number to units
  // sold being consecutive.
  kControlField = 1,
  kStoreField,
  kDescriptionField,
  kStockField,
  kPreviousField,
  kCountField,
  kUnitsField,
  kAddField
};
constexpr int64_t kControlHelp = 0, kCountHelp = 0, kAddHelp = 4032;

// Units of a line stay inside the 16-bit range the posting works in.
constexpr int32_t kMaxCount = common::kMaxLineCount;

// Keys that may leave the control number field without a valid number in it. Without this, a user
// on an empty line could not press F10 to step to an item or Escape to leave.
bool passesControlCheck(int key) {
  switch (key) {
    case key::kF1:
    case key::kF4:
    case key::kF5:
    case key::kF6:
    case key::kF7:
    case key::kF8:
    case key::kF9:
    case key::kF10:
    case key::kEscape:
      return true;
    default:
      return false;
  }
}

// The field keeps a pointer to the text's own bytes, not a copy, so the text has to outlive the
// form's use of it. N gives the size, so it cannot differ from the buffer.
template <size_t N>
toolkit::Field field(toolkit::FieldType type, toolkit::FixedText<N>& text, bool open = false) {
  toolkit::Field f;
  f.type = type;
  f.open = open;
  f.data = text.bytes.data();
  f.size = static_cast<int>(N);
  return f;
}

toolkit::Field field(toolkit::FieldType type, char* data, int size) {
  toolkit::Field f;
  f.type = type;
  f.data = data;
  f.size = size;
  return f;
}

}  // namespace

SalesEntry::SalesEntry(storage::DataDirectory& dir, common::ItemMaster& master,
                       common::SalesFile& sales, int store, toolkit::Form& form)
    : dir_(dir), master_(master), sales_(sales), store_(store), form_(form) {
  // One digit is enough because stores are numbered 1 to 5.
  store_text_[0] = static_cast<char>('0' + store);
  // Has to come before emptyLine(), which opens the control number field and so needs the form's
  // fields to be set.
  setUpForm();
  emptyLine();
}

void SalesEntry::setUpForm() {
  using toolkit::FieldType;
  // The fields point into line_ and this object's buffers. Assigning a whole new line_ therefore
  // changes what the form shows without another setup, but the object must stay in place while the
  // form is in use.
  std::vector<toolkit::Field> fields = {
      field(FieldType::kKey, line_.control_number, true),
      field(FieldType::kNumber, store_text_, sizeof store_text_),
      field(FieldType::kText, line_.description),
      field(FieldType::kText, line_.stock_number),
      field(FieldType::kNumber, line_.previous_on_hand),
      field(FieldType::kNumber, line_.new_on_hand, true),
      field(FieldType::kNumber, line_.units_sold),
      field(FieldType::kNumber, units_to_add_, sizeof units_to_add_),
  };
  fields[kControlField - 1].check = [this](char* text, int key) { return checkControl(text, key); };
  fields[kControlField - 1].help_offset = kControlHelp;
  // A stock number typed after F4 replaces the one shown.
  fields[kStockField - 1].replace_when_typed = true;
  fields[kCountField - 1].check = [this](char* text, int key) { return checkCount(text, key); };
  fields[kCountField - 1].help_offset = kCountHelp;
  // A stored count or units entry passed over is neither asked about again nor changed.
  fields[kCountField - 1].check_when_typed = true;
  fields[kAddField - 1].check_when_typed = true;
  fields[kAddField - 1].check = [this](char* text, int key) { return checkUnits(text, key); };
  fields[kAddField - 1].help_offset = kAddHelp;
  form_.setFields(std::move(fields));
  form_.setHelpFile(kHelpFile);
}

void SalesEntry::run() {
  // Lives until run() returns, so a wait for the directory in a check or an action is shown on the
  // status line and wiped when the wait ends.
  const storage::LockWaitNotice notice(
      [this](bool waiting) { form_.status(waiting ? storage::kDirectoryWaitMessage : ""); });
  using Keys = toolkit::KeyMap<SalesEntry>;
  static constexpr Keys::Binding kBindings[] = {
      {key::kF1, &SalesEntry::newLine},         {key::kF4, &SalesEntry::findStock},
      {key::kF5, &SalesEntry::previousStock},   {key::kF6, &SalesEntry::nextStock},
      {key::kF7, &SalesEntry::switchMatch},     {key::kF8, &SalesEntry::switchEntry},
      {key::kF9, &SalesEntry::previousControl}, {key::kF10, &SalesEntry::nextControl},
      {key::kEnter, &SalesEntry::enter},
  };
  static constexpr Keys kKeys(kBindings, &SalesEntry::invalidKey);
  do {
    last_key_ = form_.run(kControlField);
    // Leaves without calling save(): changes made to the line since it was last saved are not
    // stored.
    if (last_key_ == key::kEscape) break;
    kKeys.run(*this, last_key_);
  } while (last_key_ != key::kEscape);  // F4's edit may end with Escape too
}

void SalesEntry::invalidKey() { form_.message(kInvalidFunction); }

// Leaves out the units to add: they are typing waiting to be applied, not part of the line.
void SalesEntry::showLine() {
  for (int n = kControlField; n <= kUnitsField; ++n) form_.showField(n);
}

// ---- The checks ----

int SalesEntry::checkControl(char* text, int key) {
  if (passesControlCheck(key)) return kCheckAccept;
  if (text[0] == ' ' || text[0] == '\0') {
    form_.message(kEnterControl);
    return kCheckStay;
  }
  // The index entry, the item and its stored line, as one committed state of the files.
  storage::ReadScope scope(dir_);
  uint32_t n = 0;
  common::ItemRecord item;
  Status status = scope.status();
  if (status) {
    status = master_.findByControl(toolkit::fieldText(text, line_.control_number.bytes.size()), &n, &item);
  }
  // Record number 0 with a good status means no such item; a bad status means the lookup itself
  // failed. The two are told apart so that a busy or damaged file is not reported as an unknown
  // number.
  if (!status || n == 0) {
    status ? form_.message(kItemNotInFile) : failed(status);
    return kCheckStay;
  }
  loadItem(n);
  showLine();
  return kCheckAccept;
}

int SalesEntry::checkCount(char* text, int /*key*/) {
  // A blank count is no entry: the line keeps the units it has.
  if (toolkit::isBlank(toolkit::fieldText(text, line_.new_on_hand.bytes.size()))) {
    return kCheckAccept;
  }
  const int32_t count = toolkit::decimalValue(text);
  const common::CountCheck check = common::checkCount(line_, count);
  // Null means the count can be entered. A count above the stock on hand is not refused here; it
  // is put to the user below.
  const char* refused = check == common::CountCheck::kCountOutOfRange   ? kCountRange
                        : check == common::CountCheck::kUnitsOutOfRange ? kUnitsSoldRange
                                                                        : nullptr;
  if (refused != nullptr) {
    form_.message(refused);
    return kCheckStay;
  }
  // With 10 on hand, a count of 12 would make units sold -2, so the user is asked. Any answer but
  // yes clears both the count and the units sold, and the cursor stays in the field.
  if (check == common::CountCheck::kAboveOnHand && !acceptsInvalidSales()) {
    form_.status(kCanceledSales);
    canceled_shown_ = true;
    common::clearCount(&line_.new_on_hand);
    common::clearCount(&line_.units_sold);
    form_.showField(kCountField);
    form_.showField(kUnitsField);
    return kCheckStay;
  }
  common::enterCount(&line_, count);
  form_.showField(kCountField);
  form_.showField(kUnitsField);
  entryAccepted();
  return kCheckAccept;
}

int SalesEntry::checkUnits(char* text, int /*key*/) {
  if (toolkit::isBlank(toolkit::fieldText(text, sizeof units_to_add_))) return kCheckAccept;
  const int32_t added = toolkit::decimalValue(text);
  // Units typed here add to those already sold. With 10 previously on hand and 3 sold, typing 2
  // gives 5 sold and 5 left; typing 9 gives 12 sold and -2 left, which has to be accepted first.
  const int32_t sold = line_.unitsSold() + added;
  const int32_t left = line_.previousOnHand() - sold;
  const char* refused = added < -kMaxCount || added > kMaxCount ? kUnitsRange
                        : sold < -kMaxCount || sold > kMaxCount ? kUnitsSoldRange
                                                                : nullptr;
  if (refused != nullptr) {
    form_.message(refused);
    return kCheckStay;
  }
  if (left < 0 && !acceptsInvalidSales()) {
    form_.status(kCanceledTransaction);
    canceled_shown_ = true;
    // Only the typed addition is dropped; unlike a declined count, the units sold and count
    // already on the line stay.
    std::memset(units_to_add_, 0, sizeof units_to_add_);
    form_.showField(kAddField);
    return kCheckStay;
  }
  if (added != 0) {
    common::setCount(&line_.units_sold, sold);
    common::setCount(&line_.new_on_hand, left);
    form_.showField(kCountField);
    form_.showField(kUnitsField);
  }
  // Cleared once applied, or the same units could be added a second time.
  std::memset(units_to_add_, 0, sizeof units_to_add_);
  entryAccepted();
  return kCheckAccept;
}

bool SalesEntry::acceptsInvalidSales() {
  form_.message(kInvalidSales);
  // Takes a single key without Enter; anything other than Y or y declines.
  const int answer = toolkit::readKey();
  form_.clearMessage();
  return answer == 'Y' || answer == 'y';
}

void SalesEntry::entryAccepted() {
  // Wipes the status line only while a canceled notice stands there, so that other status texts
  // are left alone.
  if (!canceled_shown_) return;
  form_.status("");
  canceled_shown_ = false;
}

// ---- The actions ----

void SalesEntry::newLine() {
  if (!save()) return;
  emptyLine();
  // Enter steps by control number again, until findStock() sets the mode anew.
  stock_mode_ = false;
}

void SalesEntry::findStock() {
  if (!save()) return;
  form_.status(kEnterStockNumber);
  // The prompt has just replaced any canceled notice; with the flag left set, the next accepted
  // entry would wipe the status line for nothing.
  canceled_shown_ = false;
  stock_mode_ = true;
  last_key_ = form_.editField(kStockField);
  // Another key that ended the edit is not carried out: the typed stock number is looked up first,
  // and the user is asked to press the key again.
  if (last_key_ != key::kEnter && last_key_ != key::kNoKey) form_.message(kPressAgain);
  // Opened after the typing is done, so the lookup and the load read the files as they are now and
  // no scope is held while waiting for the user.
  storage::ReadScope scope(dir_);
  uint32_t n = 0;
  common::ItemRecord item;
  Status status = scope.status();
  if (status) status = master_.findByStock(line_.stock_number.str(), &n, &item);
  if (status && n != 0) {
    loadItem(n);
    return;
  }
  status ? form_.message(kInvalidStockNumber) : failed(status);
  emptyLine();
  item_record_ = 0;
}

void SalesEntry::previousStock() {
  if (!save()) return;
  form_.clearMessage();
  // Stock number steps pass false for the match, so the F7 switch affects only steps by control
  // number.
  step(master_.byStock(), false, false, kFirstStockNumber);
}

void SalesEntry::nextStock() {
  if (!save()) return;
  form_.clearMessage();
  step(master_.byStock(), true, false, kLastStockNumber);
}

void SalesEntry::switchMatch() {
  match_inv_form_ = !match_inv_form_;
  form_.message(match_inv_form_ ? kMatchOn : kMatchOff);
}

void SalesEntry::switchEntry() {
  toolkit::Field& count = form_.field(kCountField);
  toolkit::Field& add = form_.field(kAddField);
  count.open = !count.open;
  // Exactly one of the two is open after this: the user either types the count on the shelf or the
  // units to add.
  add.open = !count.open;
}

void SalesEntry::previousControl() {
  if (!save()) return;
  form_.clearMessage();
  step(master_.byControl(), false, match_inv_form_, kBeginningOfFile);
}

void SalesEntry::nextControl() {
  if (!save()) return;
  form_.clearMessage();
  step(master_.byControl(), true, match_inv_form_, kEndOfDataFile);
}

// After F4, Enter asks for the next stock number; otherwise it works as F10 does.
void SalesEntry::enter() { stock_mode_ ? findStock() : nextControl(); }

// ---- The line ----

// Inside the save's unit the line is read again: when another program (sales entry for the same
// store on another terminal) changed it since it was shown, the fields the user changed go onto
// it as it now is; the counts, changed by both, cannot be merged, and the line is shown as it now
// is instead. A line that another program stored meanwhile for a new line's item is not
// overwritten either. A sales file removed meanwhile is not made again by a save.
bool SalesEntry::save() {
  // A new line has nothing stored to compare with, hence the null. Returning true here lets the
  // user step through unchanged lines without starting a unit of work.
  if (!common::needsStoring(line_, existing_ ? &saved_ : nullptr)) return true;
  enum class Outcome { kSaved, kGone, kChanged };
  Outcome outcome = Outcome::kSaved;
  common::SalesLine now;
  uint32_t stored = line_record_;
  const std::string records = common::salesFileNames(store_).records;
  Status status = storage::inUnit(dir_, [&] {
    // Tested inside the unit, so the answer still holds when the line is written. The unit ends
    // with Ok and nothing written; outcome carries the reason out to the switch below.
    if (!dir_.exists(records)) {
      outcome = Outcome::kGone;
      return Status::Ok();
    }
    if (!existing_) {
      // The item had no stored line when it was loaded, but another terminal may have added one
      // since. Adding without looking again would give the item two lines.
      Status s = sales_.find(line_.controlKey(), &stored);
      if (s && stored != 0) {
        outcome = Outcome::kChanged;
        return sales_.read(stored, &now);
      }
      return s ? sales_.add(line_, &stored) : s;
    }
    Status s = sales_.read(stored, &now);
    if (!s) return s;
    // Three versions are compared field by field: the line as last read, as the user left it, and
    // as the file holds it now.
    common::SalesLineBytes base, mine, theirs, merged;
    common::encodeSalesLine(saved_, base.data());
    common::encodeSalesLine(line_, mine.data());
    common::encodeSalesLine(now, theirs.data());
    if (storage::mergeFields(base.data(), mine.data(), theirs.data(), common::sales_line::kSize,
                             common::salesLineFieldSpans(),
                             merged.data()) == storage::MergeOutcome::kConflict) {
      outcome = Outcome::kChanged;
      return s;
    }
    // From here now holds the merged line, which is both written and, after the unit, shown.
    now = common::decodeSalesLine(merged.data());
    return sales_.rewrite(stored, now);
  });
  // line_ and saved_ are untouched, so pressing the key again tries the same save once more.
  if (!status) {
    failed(status);
    return false;
  }
  switch (outcome) {
    case Outcome::kGone:
      emptyLine();
      showLine();
      form_.message(kFileGone);
      return false;
    case Outcome::kChanged:
      // Both copies take the stored state, so the line counts as unchanged and the next key can
      // move on unless the user edits it again. The control number is closed because the line now
      // belongs to a stored record.
      line_ = saved_ = now;
      existing_ = true;
      line_record_ = stored;
      std::memset(units_to_add_, 0, sizeof units_to_add_);
      form_.field(kControlField).open = false;
      showLine();
      form_.message(kChangedMeanwhile);
      return false;
    case Outcome::kSaved:
      break;
  }
  // Picks up fields another program changed. Has to come before existing_ is set: for a line just
  // added, now is still unfilled and would replace what was entered.
  if (existing_) line_ = now;
  saved_ = line_;
  existing_ = true;
  line_record_ = stored;
  return true;
}

void SalesEntry::emptyLine() {
  line_ = saved_ = common::SalesLine::blank();
  existing_ = false;
  line_record_ = 0;
  std::memset(units_to_add_, 0, sizeof units_to_add_);
  form_.field(kControlField).open = true;
}

void SalesEntry::loadItem(uint32_t n) {
  common::ItemRecord item;
  if (Status status = master_.read(n, &item); !status) {
    // Returns before anything is assigned, so the line shown before stays whole.
    failed(status);
    return;
  }
  item_record_ = n;
  // Starts from a fresh line for the item; a line already stored for it replaces this one below.
  line_ = common::lineForItem(item, store_);
  form_.field(kControlField).open = false;
  uint32_t stored = 0;
  Status status = sales_.find(line_.controlKey(), &stored);
  if (status && stored != 0) status = sales_.read(stored, &line_);
  if (!status) failed(status);
  // After a failed lookup the line counts as new. That cannot lead to a second line for the item,
  // because save() searches the file again before it adds one.
  existing_ = status && stored != 0;
  line_record_ = existing_ ? stored : 0;
  // The line as read: what a save compares the file with.
  if (existing_) saved_ = line_;
}

void SalesEntry::step(storage::BtreeIndex& index, bool forward, bool match, const char* end) {
  // Held over the whole loop, so the index steps and the records they name come from one state of
  // the files.
  storage::ReadScope scope(dir_);
  if (!scope.status()) {
    failed(scope.status());
    return;
  }
  for (;;) {
    uint32_t n = 0;
    common::ItemRecord item;
    Status status = forward ? index.next(&n) : index.previous(&n);
    if (status && n != 0) status = master_.read(n, &item);
    if (!status) {
      failed(status);
      return;
    }
    // Record number 0 marks the end of the index in the direction taken.
    if (n == 0) {
      form_.message(end);
      return;
    }
    if (item.deleted()) continue;
    // Loaded before the match test, so when no further item matches, the last live item passed is
    // the one left on the line.
    loadItem(n);
    if (!match || stockedHere(item)) return;
  }
}

// Any one figure other than 0 is enough: an item with none on hand but 4 sold this year still
// matches.
bool SalesEntry::stockedHere(const common::ItemRecord& item) const {
  const common::StoreBlock& b = item.store(store_);
  return b.on_hand != 0 || b.reorder_point != 0 || b.stock_level != 0 || b.on_order != 0 ||
         b.ytd_sold != 0;
}

// Another program holding the directory is told by the suite's own message; the key pressed
// again tries again. A damaged file (an index entry naming a line past the end of the file or a
// line of another item, met by a lookup) is told and ends the program, as the open does: no
// line is written over it (a line hidden by the index would be stored a second time).
void SalesEntry::failed(const Status& status) {
  if (storage::isDamaged(status)) {
    // The form is ended and the screen cleared first, so that the message is printed on a plain
    // console.
    form_.end();
    toolkit::clearScreen();
    platform::conPrintf(kDamaged, status.message.c_str());
    toolkit::pause();
    toolkit::endProgram(common::kStatusFailed);
  }
  form_.message(storage::isDirectoryBusy(status) ? "\a" + status.message
                                                 : kFileError + status.message);
}

}  // namespace tillin
