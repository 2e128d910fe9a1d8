/*
 * Runs the form on which the lines of one purchase order are looked up, stepped through, added,
 * changed and deleted. The form's fields point straight into line_, the line on screen, while
 * stored_ holds the line as last loaded or saved; a difference between the two is what a save has
 * to write. The main loop passes each key that ends the form to its method, and the methods that
 * move to another line save first. Save and delete read the line again inside one unit to notice
 * changes by other programs. The order's index keeps the position from which F9 and F10 go on.
 */
#include "orders/ordentry/order_entry.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/record_fields.h"
#include "storage/directory_lock.h"
#include "storage/record_merge.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/key_map.h"
#include "toolkit/text_values.h"

namespace ordentry {

namespace {

using common::OrderLine;
using common::OrderStatus;
using toolkit::kCheckAccept;
using toolkit::kCheckStay;
namespace key = toolkit::key;

// The program's texts.
constexpr char kHelpFile[] = "../ordentry.hlp";
constexpr char kInvalidKey[] = "Invalid Function Key";
constexpr char kEnterControl[] = "Enter Control Number or Press Function Key";
constexpr char kNewRecord[] = "New record being added";
constexpr char kInvalidNumber[] = "Invalid Number";
constexpr char kEnterStock[] = "Enter Stock Number...";
constexpr char kPressAgain[] = "Press Function key again";
constexpr char kInvalidStock[] = "Invalid Stock Number";
constexpr char kUseF7[] = "Use F7 to Delete record";
constexpr char kWritten[] = "New record written to file";
constexpr char kVerifyDelete[] = "Verify delete with F7";
constexpr char kIsPosted[] = "Item is Posted ... use [D]";
constexpr char kDeleteCancelled[] = "Delete cancelled     ";
constexpr char kBeginning[] = "Beginning of PO file";
constexpr char kEnd[] = "End of PO file";
constexpr char kInvalidStatus[] = "Invalid Order Status Code - see table below";
constexpr char kNotSaved[] = "\aNot saved: ";
constexpr char kNotRead[] = "\aCannot read the files: ";
constexpr char kEscAgain[] = " - Esc again leaves without it";
constexpr char kQuantityRange[] = "Quantity must be 1 to 32767";
constexpr char kPriceTooLarge[] = "\aItem's price is too large for an order line (9,999.99 at most)";
// tellStale drops the first character of this text and the next two when it keeps them as
// last_failure_, so each has to begin with the bell.
constexpr char kChangedMeanwhile[] =
    "\aChanged by another program meanwhile: not saved; the line is shown as it is now";
constexpr char kLineGone[] = "\aThe line was removed by another program meanwhile: not saved";
constexpr char kOrderGone[] = "\aThe order was removed by another program meanwhile: not saved";

// The refusal of each typed status code; whether the code is taken is the order file's table of
// the changes the entry screen may make.
struct TypedStatus {
  std::string_view code;
  const char* refusal;
};
// statusCheck looks a refused code up here; a recognised code without a row would get the general
// invalid-status message.
constexpr TypedStatus kTypedStatuses[] = {
    {"X", "Change not allowed "},
    {"", "change not allowed"},
    {"B", "Item not yet posted [P] or [?]"},
    {"?", "Item not on back-order [B]"},
    {"D", "not previously posted [P],[B] or [?]"},
    {"P", "Invalid Change"},
};

constexpr int kHelpControl = 0, kHelpStatus = 6048, kHelpQuantity = 8280;

// The numbers start at 1 and follow the order of the field list in the constructor, which indexes
// it with the number minus 1. showFields counts through them as well, so the two orders have to
// change together.
enum FieldNumber {
  kControlField = 1,
  kNameField,
  kDescriptionField,
  kStockField,
  kCostField,
  kRetailField,
  kStatusField,
  kQuantityField,
  kVendorField,
};

// Keys that end a field input at once: the main loop acts on them.
bool isActionKey(int code) {
  // controlCheck lets these keys through without a lookup, and stockNumberKey does not take a
  // typed stock number when one of them ended the input.
  return code == key::kEscape || code == key::kF1 || code == key::kF4 || code == key::kF7 ||
         code == key::kF9 || code == key::kF10;
}

// Only a line in this state may be deleted, and of the loaded lines only such a one has its
// quantity open for input.
bool blankStatus(const OrderLine& line) { return line.statusValue() == OrderStatus::kSuggested; }

// Describes a text member to the form by its address and length. Input lands in the member itself,
// so the text has to stay where it is while the form uses it; taking the size from N keeps it
// equal to the member's length.
template <size_t N>
toolkit::Field field(toolkit::FieldType type, toolkit::FixedText<N>& text) {
  toolkit::Field f;
  f.type = type;
  f.data = text.bytes.data();
  f.size = static_cast<int>(N);
  return f;
}

}  // namespace

// The fields hold addresses inside line_ and display_name_, and the checks capture this, so the
// object must not move while the form is in use. Another line is shown by assigning into line_,
// not by replacing the fields.
OrderEntry::OrderEntry(common::OrderFile& order, common::ItemMaster& master, toolkit::Form& form)
    : order_(order), master_(master), form_(form) {
  display_name_.set(order.names().display);
  using toolkit::FieldType;
  std::vector<toolkit::Field> fields = {
      field(FieldType::kKey, line_.control_number),
      field(FieldType::kText, display_name_),
      field(FieldType::kText, line_.description),
      field(FieldType::kText, line_.stock_number),
      field(FieldType::kMoney, line_.cost),
      field(FieldType::kMoney, line_.retail_price),
      field(FieldType::kText, line_.status),
      field(FieldType::kNumber, line_.quantity),
      field(FieldType::kText, line_.vendor_name),
  };
  fields[kControlField - 1].check = [this](char* text, int k) { return controlCheck(text, k); };
  fields[kControlField - 1].help_offset = kHelpControl;
  // A stock number typed after F4 replaces the one shown.
  fields[kStockField - 1].replace_when_typed = true;
  fields[kStatusField - 1].check = [this](char* text, int k) { return statusCheck(text, k); };
  fields[kStatusField - 1].help_offset = kHelpStatus;
  fields[kQuantityField - 1].check = [this](char* text, int k) { return quantityCheck(text, k); };
  fields[kQuantityField - 1].help_offset = kHelpQuantity;
  form_.setFields(std::move(fields));
  form_.setHelpFile(kHelpFile);
}

// Loops until Escape. The first Escape tries to save and leaves if that works; if not, it shows
// the reason and sets leave_unsaved_, so that a second Escape directly after it leaves without
// saving. Any other key clears the flag, and the next Escape tries the save again.
void OrderEntry::run() {
  using Keys = toolkit::KeyMap<OrderEntry>;
  static constexpr Keys::Binding kBindings[] = {
      {key::kF1, &OrderEntry::newLineKey}, {key::kF4, &OrderEntry::stockNumberKey},
      {key::kF7, &OrderEntry::deleteKey},  {key::kF9, &OrderEntry::previousKey},
      {key::kF10, &OrderEntry::nextKey},
  };
  static constexpr Keys kKeys(kBindings, &OrderEntry::invalidKey);
  // A named object, so that it lasts until run returns; a temporary would be gone before the loop
  // starts.
  const storage::LockWaitNotice notice(
      [this](bool waiting) { form_.status(waiting ? storage::kDirectoryWaitMessage : ""); });
  startNewEntry();
  for (;;) {
    last_key_ = form_.run(kControlField);
    if (last_key_ == key::kEscape) {
      if (leave_unsaved_ || save()) break;
      form_.message(kNotSaved + last_failure_ + kEscAgain);
      leave_unsaved_ = true;
      continue;
    }
    leave_unsaved_ = false;
    kKeys.run(*this, last_key_);
    // stockNumberKey puts the key that ended its own input into last_key_. It saved the line
    // before taking that input, so no second save is needed here.
    if (last_key_ == key::kEscape) break;  // Esc ended the stock number input
  }
  startNewEntry();
}

// Keys.

void OrderEntry::invalidKey() { form_.message(kInvalidKey); }

// A refused save keeps the line on screen for correction. An incomplete new line counts as saved
// and is dropped here.
void OrderEntry::newLineKey() {
  if (save()) startNewEntry();
}

// Saves the line on screen, takes a stock number, finds its item and hands the item's control
// number to controlCheck as if it had been typed. That loads the order's line for the item or
// starts a new one.
void OrderEntry::stockNumberKey() {
  if (!save()) return;
  form_.status(kEnterStock);
  // The input overwrites line_.stock_number, so the old number is kept to be put back when no
  // other line takes its place.
  const toolkit::FixedText<12> shown = line_.stock_number;
  const int ended = form_.editField(kStockField);
  last_key_ = ended;
  // The key that ended the input is not carried out, apart from Escape, which run looks at
  // afterwards; the user has to press it again.
  if (ended != key::kEnter && ended != key::kNoKey) form_.message(kPressAgain);
  uint32_t n = 0;
  common::ItemRecord item;
  const platform::Status status = master_.findByStock(line_.stock_number.str(), &n, &item);
  if (!status) {
    tellFailure(kNotRead, status);
  } else if (n == 0) {
    // The number shown before is not put back here, since startNewEntry blanks the whole line,
    // which was saved above.
    form_.message(kInvalidStock);
    startNewEntry();
    line_number_ = 0;
    return;
  }
  // The line is loaded or started from the item only when the input ended with a key the check
  // takes; otherwise the line on screen keeps its own stock number (a typed one would be saved
  // into it with the next change).
  if (n != 0 && !isActionKey(ended)) {
    toolkit::FixedText<6> control = item.control_number;
    // A refusal, such as a price too large for an order line, falls through to the lines that
    // restore the old stock number.
    if (controlCheck(control.bytes.data(), ended) == kCheckAccept) return;
  }
  line_.stock_number = shown;
  form_.showField(kStockField);
}

// Removes the loaded line after a second F7. A new line not yet saved has no record to remove, so
// the key does nothing there.
void OrderEntry::deleteKey() {
  if (!loaded_) return;
  form_.message(kVerifyDelete);
  if (toolkit::readKey() != key::kF7) {
    form_.status(kDeleteCancelled);
    return;
  }
  // The status as stored decides, not what the screen fields hold.
  if (!blankStatus(stored_)) {
    form_.status(kIsPosted);
    return;
  }
  // The line is deleted only as it was shown: posted or changed meanwhile, it stays.
  Stale stale = Stale::kNo;
  OrderLine now;
  const platform::Status status = storage::inUnit(storage::currentDataDirectory(), [&] {
    platform::Status s = readAgain(&stale, &now);
    if (!s || stale != Stale::kNo) return s;
    // Comparing the encoded records covers every stored field at once. Returning the good status
    // ends the unit without a removal, and stale tells the code after it why.
    if (common::encodeOrderLine(now) != common::encodeOrderLine(stored_)) {
      stale = Stale::kChanged;
      return s;
    }
    return order_.remove(line_number_);
  });
  if (!status) {
    tellFailure(kNotSaved, status);
    return;
  }
  if (stale != Stale::kNo) {
    tellStale(stale, now);
    return;
  }
  startNewEntry();
  // startNewEntry leaves line_number_ alone, so the number of the removed line is cleared
  // separately.
  line_number_ = 0;
  form_.clearMessage();
}

void OrderEntry::previousKey() { step(false); }
void OrderEntry::nextKey() { step(true); }

// Saves the line, then moves through the index in the given direction, passing over entries whose
// line is not live, and loads the first live one.
void OrderEntry::step(bool forward) {
  if (!save()) return;
  // An earlier failure left the index position unknown. It is set again before stepping, because a
  // step from the wrong place would skip or repeat lines; if that fails too, placeCursor has
  // already shown the reason.
  if (cursor_lost_ && loaded_) {
    placeCursor();
    if (cursor_lost_) return;
  }
  form_.clearMessage();
  storage::BtreeIndex& index = order_.index();
  uint32_t n = 0;
  std::string key;
  OrderLine line;
  bool live = false;
  platform::Status status = forward ? index.next(&n, &key) : index.previous(&n, &key);
  // The order of the tests matters: an entry is read only after a good step that found one, and
  // live is looked at only after a good read.
  while (status && n != 0 && (status = order_.readEntry({key, n}, &line, &live)) && !live) {
    status = forward ? index.next(&n, &key) : index.previous(&n, &key);
  }
  if (!status) {
    tellFailure(kNotRead, status);
  } else if (n != 0) {
    loadLine(n, line);
    return;
  }
  // A read failure arrives here too, and its message must not be replaced by the one for the end
  // of the file.
  if (status) form_.message(forward ? kEnd : kBeginning);
  // The index stepped off its end: back onto the line shown, so that the other key goes on
  // from it.
  if (loaded_) placeCursor();
}

// Looks the stored line up by its control number just for the effect on the index position; the
// record found is not used. A failure is remembered in cursor_lost_, so that step tries again
// before it moves.
void OrderEntry::placeCursor() {
  uint32_t at = 0;
  OrderLine again;
  const platform::Status status = order_.find(stored_.controlKey(), &at, &again);
  cursor_lost_ = !status;
  if (!status) tellFailure(kNotRead, status);
}

// Checks.

int OrderEntry::controlCheck(char* text, int key_code) {
  // These keys have to work while the control number is still blank, so they pass before the test
  // for it.
  if (isActionKey(key_code)) return kCheckAccept;
  if (text[0] == ' ') {
    form_.message(kEnterControl);
    return kCheckStay;
  }
  const std::string control = toolkit::fieldText(text, common::order_line::kControlKeyLength);
  uint32_t n = 0;
  OrderLine line;
  // The order is searched before the item master, so a control number that already has a line
  // brings up that line instead of starting a second one. A good status with n at 0 means not
  // found.
  platform::Status status = order_.find(control, &n, &line);
  if (status && n != 0) {
    loadLine(n, line);
    return kCheckAccept;
  }
  if (status) {
    form_.status(kNewRecord);
    common::ItemRecord item;
    status = master_.findByControl(control, &n, &item);
    // Tested before startFromItem copies the item, so that a price the order line cannot hold does
    // not get into line_.
    if (status && n != 0 && !OrderLine::pricesFit(item)) {
      form_.message(kPriceTooLarge);
      return kCheckStay;
    }
    if (status && n != 0) {
      startFromItem(item);
      return kCheckAccept;
    }
    if (status) form_.message(kInvalidNumber);
  }
  // Reached by a failure of either lookup; the number stays in the field for another try.
  if (!status) tellFailure(kNotRead, status);
  return kCheckStay;
}

// Accepts in every case: a refused code is replaced by the stored one and explained in a message.
// The change is judged from stored_, so several codes typed in a row are each measured against the
// saved status.
int OrderEntry::statusCheck(char* text, int /*key_code*/) {
  // The cast is needed because toupper is undefined for negative char values. A typed "b" is
  // judged as "B".
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  const std::string typed = toolkit::fieldText(text, line_.status.bytes.size());
  const auto to = common::orderStatus(typed);
  const auto from = stored_.statusValue();
  if (to && from && common::entryScreenAllows(*from, *to)) return kCheckAccept;
  const char* refusal = kInvalidStatus;
  for (const TypedStatus& t : kTypedStatuses) {
    if (to && t.code == common::statusCode(*to)) refusal = t.refusal;
  }
  form_.message(refusal);
  // With the stored status back in line_, the next save does not see the refused code as a change.
  line_.status = stored_.status;
  return kCheckAccept;
}

int OrderEntry::quantityCheck(char* text, int key_code) {
  // F7 deletes the line whatever it holds; Escape leaves through the save, which refuses a
  // quantity out of range and lets a second Escape leave without it.
  if (key_code == key::kF7 || key_code == key::kEscape) return kCheckAccept;
  const int32_t quantity =
      toolkit::decimalValue(toolkit::fieldText(text, line_.quantity.bytes.size()));
  // Zero passes this test although the message begins at 1; the next step treats it by whether the
  // line is loaded.
  if (quantity < 0 || quantity > OrderLine::kMaxQuantity) {
    form_.message(std::string("\a") + kQuantityRange);
    return kCheckStay;
  }
  // A new line may stay at zero, since save writes no line without a quantity. On a loaded line
  // zero is refused and the user is pointed to F7.
  if (!loaded_ || quantity != 0) return kCheckAccept;
  form_.message(kUseF7);
  return kCheckStay;
}

// The line.

// Inside the save's unit the line is read again. When another program changed it since it was
// shown, the fields the user changed (quantity, status) go onto it as it now is; a field both
// changed is not saved, and the line is shown as it now is. A line (or the order) removed
// meanwhile is never brought back, and a new line whose item another program gave a line
// meanwhile does not make a second one.
bool OrderEntry::save() {
  if (loaded_) {
    if (common::encodeOrderLine(line_) == common::encodeOrderLine(stored_)) return true;
    if (!quantityInRange()) return false;
    // Reads the typed quantity as a number and sets it again, so the record gets the field as
    // setQuantity lays it out.
    line_.setQuantity(line_.quantityValue());
  } else {
    const common::OrderLineBytes bytes = common::encodeOrderLine(line_);
    // Zero bytes count as blank like spaces, so an untouched entry has nothing to save and its
    // caller may go on.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' ' || b == 0; })) {
      return true;
    }
    // A new line needs an item and a quantity.
    const int32_t quantity = line_.quantityValue();
    // An incomplete new line is not a failure: true lets the caller move on, and nothing is
    // written.
    if (quantity == 0 || toolkit::isBlank(line_.controlKey())) return true;
    if (!quantityInRange()) return false;
    form_.status(kWritten);
    line_.setQuantity(quantity);
  }
  Stale stale = Stale::kNo;
  OrderLine now;
  uint32_t n = line_number_;
  const platform::Status status = storage::inUnit(storage::currentDataDirectory(), [&] {
    if (!loaded_) {
      // The order's lines are searched only while its records file exists; a removed order is
      // reported below as stale, not as a read failure.
      platform::Status s = storage::currentDataDirectory().exists(order_.names().records)
                               ? order_.find(line_.controlKey(), &n, &now)
                               : platform::Status::Ok();
      if (!s) return s;
      if (!storage::currentDataDirectory().exists(order_.names().records)) {
        stale = Stale::kOrderGone;
      } else if (n != 0) {
        // Another program has added a line for the same control number. n and now hold it, and
        // tellStale shows it in place of the new one.
        stale = Stale::kChanged;
      } else {
        s = order_.add(line_, &n);
      }
      return s;
    }
    platform::Status s = readAgain(&stale, &now);
    if (!s || stale != Stale::kNo) return s;
    const common::OrderLineBytes base = common::encodeOrderLine(stored_);
    const common::OrderLineBytes mine = common::encodeOrderLine(line_);
    const common::OrderLineBytes theirs = common::encodeOrderLine(now);
    common::OrderLineBytes merged;
    // Merges field by field against the line as it was shown. With a stored quantity of 5, 8 on
    // screen and 5 still in the file, 8 is kept together with a status the other program changed;
    // had the file's quantity become 6, the result would be a conflict.
    if (storage::mergeFields(base.data(), mine.data(), theirs.data(), common::order_line::kSize,
                             common::orderLineFieldSpans(),
                             merged.data()) == storage::MergeOutcome::kConflict) {
      stale = Stale::kChanged;
      return s;
    }
    line_ = common::decodeOrderLine(merged.data());
    return order_.write(n, line_);
  });
  if (!status) {
    tellFailure(kNotSaved, status);
    return false;
  }
  if (stale != Stale::kNo) {
    // For a new line n may be the number of the other program's line, and tellStale loads under
    // line_number_, so this comes first.
    line_number_ = n;
    tellStale(stale, now);
    return false;
  }
  // Copied only after the unit has succeeded. From here line_ and stored_ agree, and another save
  // finds nothing to write.
  stored_ = line_;
  if (!loaded_) {
    loaded_ = true;
    line_number_ = n;
  }
  // F9 and F10 have to go on from the saved line. The result stays true even if this fails,
  // because the line itself is already written.
  placeCursor();
  return true;
}

// A quantity the field let through (the form ended on a key its check does not see) is still
// never stored outside its range.
bool OrderEntry::quantityInRange() {
  const int32_t quantity = line_.quantityValue();
  if (quantity >= 0 && quantity <= OrderLine::kMaxQuantity) return true;
  // Kept without the bell, since run puts this text after kNotSaved, which begins with one.
  last_failure_ = kQuantityRange;
  form_.message(std::string("\a") + kQuantityRange);
  return false;
}

// Reads the loaded line's record as it is now. A missing order or line is told through stale with
// a good status; a bad status means that a read failed. The caller may use now only when the
// status is good and stale is kNo.
platform::Status OrderEntry::readAgain(Stale* stale, OrderLine* now) {
  *stale = Stale::kNo;
  if (!storage::currentDataDirectory().exists(order_.names().records)) {
    *stale = Stale::kOrderGone;
    return platform::Status::Ok();
  }
  uint32_t count = 0;
  platform::Status status = order_.records().recordCount(&count);
  if (status && line_number_ <= count) status = order_.read(line_number_, now);
  if (status && (line_number_ > count || now->deleted())) *stale = Stale::kLineGone;
  return status;
}

// Drops what was on screen: a changed line is replaced by its present contents, a removed one by
// an empty entry. The reason is also kept for the message run shows when Escape asked for the
// save.
void OrderEntry::tellStale(Stale stale, const OrderLine& now) {
  if (stale == Stale::kChanged) {
    loadLine(line_number_, now);
    form_.message(kChangedMeanwhile);
    last_failure_ = kChangedMeanwhile + 1;
  } else {
    startNewEntry();
    // startNewEntry does not redraw, so without this the removed line would stay on the screen.
    showFields(kVendorField);
    line_number_ = 0;
    form_.message(stale == Stale::kLineGone ? kLineGone : kOrderGone);
    last_failure_ = (stale == Stale::kLineGone ? kLineGone : kOrderGone) + 1;
  }
}

// Clears both copies of the line and opens the control number. Redrawing and resetting
// line_number_ are left to the callers.
void OrderEntry::startNewEntry() {
  cursor_lost_ = false;
  loaded_ = false;
  line_ = OrderLine();
  stored_ = OrderLine();
  setAccess(Access::kNewEntry);
}

// Fills line_ and stored_ alike, so that a save straight afterwards finds no change. The lookup in
// controlCheck and the walk in step have just moved the index to this line, hence cursor_lost_ is
// cleared.
void OrderEntry::loadLine(uint32_t n, const OrderLine& line) {
  cursor_lost_ = false;
  loaded_ = true;
  line_number_ = n;
  line_ = line;
  stored_ = line;
  setAccess(blankStatus(stored_) ? Access::kLoadedBlank : Access::kLoadedPosted);
  showFields(kQuantityField);
}

void OrderEntry::startFromItem(const common::ItemRecord& item) {
  OrderLine line = OrderLine::fromItem(item);
  // The quantity typed so far becomes blanks and the status zero bytes, as long as they were.
  line.quantity = line_.quantity;
  std::fill_n(line.quantity.bytes.begin(), line.quantity.str().size(), ' ');
  line.status = line_.status;
  std::fill_n(line.status.bytes.begin(), line.status.str().size(), '\0');
  line_ = line;
  // F4 can start a new line while a stored one is shown; clearing loaded_ makes the next save add
  // a line instead of writing over the old one.
  loaded_ = false;
  setAccess(Access::kNewLine);
  showFields(kRetailField);
}

// The control number can be typed only in an empty entry, the status only on a loaded line that is
// not blank, and the quantity everywhere except there.
void OrderEntry::setAccess(Access access) {
  form_.field(kControlField).open = access == Access::kNewEntry;
  form_.field(kStatusField).open = access == Access::kLoadedPosted;
  form_.field(kQuantityField).open = access != Access::kLoadedPosted;
}

void OrderEntry::showFields(int last) {
  for (int n = kControlField; n <= last; ++n) form_.showField(n);
}

// The bare reason goes into last_failure_, because run adds its own opening when a save on Escape
// fails.
void OrderEntry::tellFailure(const char* what, const platform::Status& status) {
  last_failure_ = status.message;
  form_.message(what + status.message);
}

}  // namespace ordentry
