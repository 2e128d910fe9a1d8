/*
 * Runs a full-screen list in which the reorder point and stock level of one store's items are
 * edited in place. load() gathers the record numbers once; run() then loops, drawing the screen,
 * reading a key and letting the cell or a key handler act on it. An entry passes through three
 * stages: digits in typed_, values in pending_, and the record on file, with takeTyped() and
 * saveCurrent() as the steps between. Moving to another item takes both steps, so a refused entry
 * or a failed save keeps the user on the item.
 */
#include "tools/stocklvl/level_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "storage/directory_lock.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/help_file.h"
#include "toolkit/key_map.h"
#include "toolkit/text_values.h"

namespace stocklvl {

namespace {

// The program's texts.
constexpr char kTitle[] = " CHANGE Min/Max Stocklevel - Store # %d %s";
// The levels fall in columns 65-71 and 73-78 of the 79 characters. kCellColumn and kCellWidth
// repeat these places for the highlighted cell, so a width changed here has to be changed there
// too.
constexpr char kRowFormat[] = " %-5.5s %-11.11s %-22.22s %7s %6s %7s %7s %6s";
constexpr char kKeys[] =
    " F2 Help  F6 Suggest  F8 Find Stock#  F9 Find Control#  F10 Save  Esc Leave";
constexpr char kRange[] = "\a%s: enter 0 to 32767";
constexpr char kReorderLabel[] = "Reorder point";
constexpr char kLevelLabel[] = "Stock level";
constexpr char kSaved[] = "Item %s saved.";
constexpr char kNotSaved[] = "\aNot saved: %s";
constexpr char kGoneMeanwhile[] = "\aItem %s was deleted by another program meanwhile: not saved";
constexpr char kChangedMeanwhile[] =
    "\aChanged by another program meanwhile: not saved. The item as it is now is shown";
constexpr char kAskControl[] = "Find control number: ";
constexpr char kAskStock[] = "Find stock number: ";
constexpr char kNoControl[] = "\aNo item with control number %s";
constexpr char kNoStock[] = "\aNo item with stock number %s";
constexpr char kSaveQuestion[] = "Save the changes to item %s? (Y/N) ";
constexpr char kNoCompanyFile[] =
    "\aCould not read the company file ../company.nfo: set it up with SET-UP";
constexpr char kYearNotBegun[] =
    "\aThe fiscal year in the company file has not begun yet: correct it with SET-UP";
constexpr char kYearOver[] =
    "\aThe fiscal year in the company file began over a year ago: correct it with SET-UP";
constexpr char kSuggested[] =
    "Suggested: reorder point %d, level %d (%d.%02d a day, %lld days); F10 saves";
constexpr char kHelpFile[] = "../stocklvl.hlp";
constexpr char kNoHelp[] = "\aCannot find Help file";

constexpr int kTitleRow = 0, kHeadingRow = 2, kFirstRow = 4, kRows = 18, kMessageRow = 23,
              kKeysRow = 24;
// Screen columns of the two level cells (see kRowFormat).
constexpr int kCellColumn[2] = {65, 73};
constexpr int kCellWidth[2] = {7, 6};
// Five digits are enough for 32767 but also let 99999 through, so takeTyped() still has to check
// the range.
constexpr size_t kMaxTypedDigits = 5;
constexpr int64_t kLongestFiscalYear = 366;

constexpr uint8_t kNormalAttr = 0x07, kBrightAttr = 0x0F, kCellAttr = 0x70;

void putText(int x, int y, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && x + static_cast<int>(i) < platform::kColumns; ++i) {
    platform::putCell(x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attr);
  }
}

void clearRow(int y) { putText(0, y, std::string(platform::kColumns, ' '), kNormalAttr); }

// While a save waits for another program's lock.
void showWaiting(bool waiting) {
  clearRow(kMessageRow);
  if (waiting) putText(1, kMessageRow, storage::kDirectoryWaitMessage, kBrightAttr);
  platform::flush();
}

std::string rowText(const common::ItemRecord& item, int store, const int levels[2]) {
  const common::StoreBlock& b = item.store(store);
  return toolkit::formatText(kRowFormat, item.controlKey().c_str(), item.stock_number.str().c_str(),
                             item.description.str().c_str(), std::to_string(b.on_hand).c_str(),
                             std::to_string(b.on_order).c_str(), std::to_string(b.ytd_sold).c_str(),
                             std::to_string(levels[0]).c_str(), std::to_string(levels[1]).c_str());
}

}  // namespace

LevelList::LevelList(common::ItemMaster& master, int store, std::string store_title)
    : master_(master), store_(store), store_title_(std::move(store_title)) {}

// Walks the control-number index and keeps the record numbers of the live items; number 0 ends the
// walk. records_ thus follows control-number order, and current_ and top_ are positions in it, not
// record numbers.
bool LevelList::load(std::string* problem) {
  // One committed state of the index and the records.
  storage::ReadScope scope(storage::currentDataDirectory());
  if (!scope.status()) {
    *problem = scope.status().message;
    return false;
  }
  uint32_t n = 0;
  platform::Status status = master_.byControl().first(&n);
  common::ItemRecord item;
  while (status && n != 0) {
    if (!(status = master_.read(n, &item))) break;
    if (!item.deleted()) records_.push_back(n);
    status = master_.byControl().next(&n);
  }
  if (!status) *problem = status.message;
  return static_cast<bool>(status);
}

// The numeric value of a Column is also the index into pending_, kCellColumn and kCellWidth: 0 is
// the reorder point, 1 the stock level.
int& LevelList::pendingValue(Column column) { return pending_[static_cast<int>(column)]; }

// Compares with the copy in shown_, not with the file. Digits still in typed_ do not count, so
// callers run takeTyped() first.
bool LevelList::changed() const {
  const common::StoreBlock& b = shown_.item.store(store_);
  return pending_[0] != b.reorder_point || pending_[1] != b.stock_level;
}

bool LevelList::readCurrent() {
  shown_.record = records_[current_];
  platform::Status status = master_.read(shown_.record, &shown_.item);
  const common::StoreBlock& b = shown_.item.store(store_);
  pending_[0] = b.reorder_point;
  pending_[1] = b.stock_level;
  typing_ = false;
  if (!status) message(toolkit::formatText(kNotSaved, status.message.c_str()));
  return static_cast<bool>(status);
}

// Closes the entry being typed and puts its value into pending_; true as well when nothing was
// being typed. An entry emptied with Backspace counts as 0. A refused value such as 40000 leaves
// typing_ set, so the user can correct the digits.
bool LevelList::takeTyped() {
  if (!typing_) return true;
  const int32_t value = typed_.empty() ? 0 : toolkit::decimalValue(typed_);
  if (value < 0 || value > kMaxLevel) {
    message(toolkit::formatText(kRange,
                                column_ == Column::kReorderPoint ? kReorderLabel : kLevelLabel));
    return false;
  }
  pendingValue(column_) = value;
  typing_ = false;
  return true;
}

// The record is read again inside the unit and only the levels the user changed are written
// onto it as it now is: whatever another program changed meanwhile stays. A level the other
// program changed too, to another value, is not saved: the item is shown as it now is.
bool LevelList::saveCurrent() {
  if (!takeTyped()) return false;
  if (!changed()) return true;
  enum class Outcome { kSaved, kGone, kChanged };
  Outcome outcome = Outcome::kSaved;
  common::ItemRecord fresh;
  // The status tells of trouble with the lock or the files. A deleted or changed item ends the
  // unit with a good status and without a write, and is told apart by outcome.
  platform::Status status = storage::inUnit(storage::currentDataDirectory(), [&] {
    platform::Status s = master_.read(shown_.record, &fresh);
    if (!s) return s;
    if (fresh.deleted()) {
      outcome = Outcome::kGone;
      return s;
    }
    const common::StoreBlock& before = shown_.item.store(store_);
    common::StoreBlock& now = fresh.store(store_);
    uint16_t* const now_levels[2] = {&now.reorder_point, &now.stock_level};
    const uint16_t shown_levels[2] = {before.reorder_point, before.stock_level};
    for (int i = 0; i < 2; ++i) {
      if (pending_[i] == shown_levels[i]) continue;  // not changed by the user
      // With 10 shown and 20 entered, a file value of 10 or 20 lets the save go on, while 15
      // refuses it. The refusal returns before the write, so a first level already put into fresh
      // does not reach the file.
      if (*now_levels[i] != shown_levels[i] && *now_levels[i] != pending_[i]) {
        outcome = Outcome::kChanged;
        return s;
      }
      *now_levels[i] = static_cast<uint16_t>(pending_[i]);
    }
    return master_.write(shown_.record, fresh);
  });
  if (!status) {
    // Busy: the user may simply save again (F10, or leaving the item) once the other is done.
    message(storage::isDirectoryBusy(status)
                ? "\a" + status.message
                : toolkit::formatText(kNotSaved, status.message.c_str()));
    return false;
  }
  if (outcome != Outcome::kSaved) {
    // Taken before readCurrent() reads the record into shown_ again. The message is set after that
    // call, to replace one it may have left.
    const std::string control = shown_.item.controlKey();
    readCurrent();
    message(outcome == Outcome::kGone ? toolkit::formatText(kGoneMeanwhile, control.c_str())
                                      : std::string(kChangedMeanwhile));
    return false;
  }
  shown_.item = fresh;
  message(toolkit::formatText(kSaved, fresh.controlKey().c_str()));
  return true;
}

// Saves the current item before leaving it and stays there when that fails. An index past the end
// means the last item, so callers may add to current_ without a check. When the target is the
// current item, the typed digits are taken but nothing is saved.
bool LevelList::moveTo(size_t index) {
  index = std::min(index, records_.size() - 1);
  if (index == current_) return takeTyped();
  if (!saveCurrent()) return false;
  current_ = index;
  if (current_ < top_) top_ = current_;
  // Scrolls just far enough to put the item on the last row: index 30 with the first item on top
  // gives top_ 13, showing 13 to 30.
  if (current_ >= top_ + kRows) top_ = current_ - kRows + 1;
  readCurrent();
  return true;
}

std::string LevelList::ask(const std::string& prompt, size_t max_chars) {
  std::string typed;
  for (;;) {
    clearRow(kMessageRow);
    putText(1, kMessageRow, prompt + typed, kBrightAttr);
    toolkit::cursorTo(1 + static_cast<int>(prompt.size() + typed.size()), kMessageRow);
    const int key = toolkit::readKey();
    if (key == toolkit::key::kEnter) break;
    if (key == toolkit::key::kEscape) return {};
    if (key == toolkit::key::kBackspace && !typed.empty()) typed.pop_back();
    if (toolkit::isPrintable(key) && key < 0x80 && typed.size() < max_chars) {
      typed += static_cast<char>(key);
    }
  }
  clearRow(kMessageRow);
  return typed;
}

void LevelList::find(bool by_control) {
  if (!saveCurrent()) return;
  const std::string typed = ask(by_control ? kAskControl : kAskStock,
                                by_control ? common::item_record::kControlKeyLength : 11);
  message_.clear();
  if (typed.empty()) return;
  const std::string key = by_control ? toolkit::zeroFilledKey(typed, 5) : typed;
  uint32_t n = 0;
  common::ItemRecord item;
  platform::Status status =
      by_control ? master_.findByControl(key, &n, &item) : master_.findByStock(key, &n, &item);
  // records_ dates from load(), so an item added to the file since then may be found by the index
  // but is reported as missing here.
  const auto at = std::find(records_.begin(), records_.end(), n);
  if (!status || n == 0 || at == records_.end()) {
    message(toolkit::formatText(by_control ? kNoControl : kNoStock, key.c_str()));
    return;
  }
  moveTo(static_cast<size_t>(at - records_.begin()));
  top_ = current_;  // the item found on the first row
  // Near the end of the list the window is pulled back to stay full: of 100 items, index 95 gives
  // top_ 82 and appears on the fourteenth row. With 18 items or fewer the list starts at 0.
  if (top_ + kRows > records_.size()) top_ = records_.size() > kRows ? records_.size() - kRows : 0;
}

// Only fills pending_; the suggestion reaches the file through a later save. Digits being typed
// are dropped first, even when no suggestion can be made.
void LevelList::suggest() {
  typing_ = false;
  std::string text;
  common::company::CompanyValues values = common::company::defaultValues(toolkit::today().year);
  if (!platform::readFile(common::company::kCompanyFilePath, &text)) {
    message(kNoCompanyFile);
    return;
  }
  common::company::parseCompanyFile(text, &values);
  const CompanyPolicy company = companyPolicy(values);
  const int64_t days = daysSoFar(company.fiscal_start, toolkit::today());
  // The lower bound also keeps the division by days further down from dividing by zero.
  if (days < 1 || days > kLongestFiscalYear) {
    message(days < 1 ? kYearNotBegun : kYearOver);
    return;
  }
  const int sold = shown_.item.store(store_).ytd_sold;
  const Levels levels = suggestLevels(sold, days, company.policy);
  pending_[0] = levels.reorder_point;
  pending_[1] = levels.stock_level;
  // Hundredths of a unit per day, cut off, not rounded: 100 sold in 30 days gives 333, shown as
  // 3.33.
  const int64_t daily_cents = int64_t{sold} * 100 / days;
  message(toolkit::formatText(kSuggested, levels.reorder_point, levels.stock_level,
                              static_cast<int>(daily_cents / 100),
                              static_cast<int>(daily_cents % 100), static_cast<long long>(days)));
}

void LevelList::help() {
  std::vector<std::string> lines;
  if (!toolkit::readHelpTopic(kHelpFile, 0, &lines)) {
    message(kNoHelp);
    return;
  }
  toolkit::showHelpWindow(lines);
}

// N leaves and lets the pending values go, Y leaves only when the save succeeds, and any other
// key, Escape included, stays in the list. An out-of-range entry keeps the user here before the
// question comes up.
bool LevelList::mayLeave() {
  if (!takeTyped()) return false;
  if (!changed()) return true;
  clearRow(kMessageRow);
  putText(1, kMessageRow, toolkit::formatText(kSaveQuestion, shown_.item.controlKey().c_str()),
          kBrightAttr);
  const int key = toolkit::readKey();
  message_.clear();
  if (key == 'n' || key == 'N') return true;
  if (key == 'y' || key == 'Y') return saveCurrent();
  return false;
}

void LevelList::message(const std::string& text) { message_ = text; }

// The current row comes from shown_ and pending_, so unsaved values stay visible. The other rows
// are read through master_ at each draw, and one that cannot be read is left blank.
void LevelList::drawRow(int screen_row, size_t index) {
  const int y = kFirstRow + screen_row;
  if (index >= records_.size()) {
    clearRow(y);
    return;
  }
  if (index == current_) {
    putText(0, y, rowText(shown_.item, store_, pending_) + " ", kBrightAttr);
    const int c = static_cast<int>(column_);
    std::string cell = typing_ ? typed_ : std::to_string(pending_[c]);
    cell = std::string(std::max<int>(0, kCellWidth[c] - static_cast<int>(cell.size())), ' ') + cell;
    putText(kCellColumn[c], y, cell, kCellAttr);
    return;
  }
  common::ItemRecord item;
  if (!master_.read(records_[index], &item)) {
    clearRow(y);
    return;
  }
  const int levels[2] = {item.store(store_).reorder_point, item.store(store_).stock_level};
  putText(0, y, rowText(item, store_, levels) + " ", kNormalAttr);
}

void LevelList::draw() {
  platform::scrollUp(0, 0, platform::kRows - 1, platform::kColumns - 1, 0, kNormalAttr);
  putText(0, kTitleRow, toolkit::formatText(kTitle, store_, store_title_.c_str()), kBrightAttr);
  putText(0, kHeadingRow,
          toolkit::formatText(kRowFormat, "Ctrl#", "Stock No.", "Description", "OnHand", "OnOrd",
                              "YTDSold", "Reorder", "Level"),
          kBrightAttr);
  putText(1, kHeadingRow + 1, std::string(platform::kColumns - 2, '\xC4'), kNormalAttr);
  for (int row = 0; row < kRows; ++row) drawRow(row, top_ + row);
  // The message may begin with a bell.
  if (!message_.empty() && message_[0] == '\a') {
    platform::bell();
    // Removed so that putText() does not draw the bell as a character and a repeated draw does not
    // ring again.
    message_.erase(0, 1);
  }
  putText(1, kMessageRow, message_, kBrightAttr);
  putText(0, kKeysRow, kKeys, kNormalAttr);
  platform::setCursor(0, platform::kRows);  // hidden below the screen
}

// True when the key belonged to the cell. The first digit replaces the value while Backspace edits
// it: with 120 shown, 5 gives "5" and Backspace gives "12". A sixth digit is swallowed without
// effect.
bool LevelList::typeKey(int key) {
  if (key >= '0' && key <= '9') {
    if (!typing_) typed_.clear();
    typing_ = true;
    if (typed_.size() < kMaxTypedDigits) typed_ += static_cast<char>(key);
    return true;
  }
  if (key == toolkit::key::kBackspace) {
    if (!typing_) typed_ = std::to_string(pendingValue(column_));
    typing_ = true;
    if (!typed_.empty()) typed_.pop_back();
    return true;
  }
  return false;
}

bool LevelList::otherColumnKey() {
  if (takeTyped()) {
    column_ = column_ == Column::kReorderPoint ? Column::kStockLevel : Column::kReorderPoint;
  }
  return true;
}

// Enter goes from the reorder point to the level, then to the next item's reorder point. On the
// last item it saves and stays in the level column.
bool LevelList::nextFieldKey() {
  if (!takeTyped()) return true;
  if (column_ == Column::kReorderPoint) {
    column_ = Column::kStockLevel;
  } else if (current_ == records_.size() - 1) {
    saveCurrent();
  } else if (moveTo(current_ + 1)) {
    column_ = Column::kReorderPoint;
  }
  return true;
}

bool LevelList::upKey() {
  if (current_ > 0) moveTo(current_ - 1);
  return true;
}

bool LevelList::downKey() {
  moveTo(current_ + 1);
  return true;
}

// Compared before subtracting so that the index cannot fall below 0: from 25 it goes to 7, from 10
// to 0.
bool LevelList::pageUpKey() {
  if (moveTo(current_ > kRows ? current_ - kRows : 0)) top_ = std::min(top_, current_);
  return true;
}

bool LevelList::pageDownKey() {
  moveTo(current_ + kRows);
  return true;
}

bool LevelList::homeKey() {
  moveTo(0);
  return true;
}

bool LevelList::endKey() {
  moveTo(records_.size() - 1);
  return true;
}

bool LevelList::saveKey() {
  saveCurrent();
  return true;
}

bool LevelList::findControlKey() {
  find(true);
  return true;
}

bool LevelList::findStockKey() {
  find(false);
  return true;
}

bool LevelList::suggestKey() {
  suggest();
  return true;
}

bool LevelList::helpKey() {
  help();
  return true;
}

// Turned round because a handler's false ends run(), while mayLeave() gives true for leaving.
bool LevelList::leaveKey() { return !mayLeave(); }

bool LevelList::otherKey() {
  platform::bell();
  return true;
}

// load() must have found at least one item, since readCurrent() takes records_[current_] at once.
// Each handler returns true to go on and false to end the loop.
void LevelList::run() {
  using Keys = toolkit::KeyMap<LevelList, bool>;
  static constexpr Keys::Binding kBindings[] = {
      {toolkit::key::kLeft, &LevelList::otherColumnKey},
      {toolkit::key::kShiftTab, &LevelList::otherColumnKey},
      {toolkit::key::kRight, &LevelList::otherColumnKey},
      {toolkit::key::kTab, &LevelList::otherColumnKey},
      {toolkit::key::kEnter, &LevelList::nextFieldKey},
      {toolkit::key::kUp, &LevelList::upKey},
      {toolkit::key::kDown, &LevelList::downKey},
      {toolkit::key::kPgUp, &LevelList::pageUpKey},
      {toolkit::key::kPgDn, &LevelList::pageDownKey},
      {toolkit::key::kHome, &LevelList::homeKey},
      {toolkit::key::kEnd, &LevelList::endKey},
      {toolkit::key::kF10, &LevelList::saveKey},
      {toolkit::key::kF9, &LevelList::findControlKey},
      {toolkit::key::kF8, &LevelList::findStockKey},
      {toolkit::key::kF6, &LevelList::suggestKey},
      {toolkit::key::kF2, &LevelList::helpKey},
      {toolkit::key::kEscape, &LevelList::leaveKey},
  };
  static constexpr Keys kKeys(kBindings, &LevelList::otherKey);
  const storage::LockWaitNotice notice(&showWaiting);
  readCurrent();
  for (;;) {
    draw();
    const int key = toolkit::readKey();
    // Cleared after the key is read, so a message stays up until the next key and one set by the
    // handler reaches the next draw().
    message_.clear();
    if (typeKey(key)) continue;
    if (!kKeys.run(*this, key)) return;
  }
}

}  // namespace stocklvl
