/*
 * Lets a user add, change, delete and look up item master records on one screen form. run() sets
 * the form up, shows the first live item, then hands each key that ends the form to the keys()
 * table, whose action names the field to go on at. show() sets shown_ and edit_ alike;
 * checkField() puts typed text into edit_, so a difference between the two means unsaved changes.
 * shown_ is also the base of the merge in save() and the place from which neighbour() steps
 * through the index. setUpForm() has to run before a field is shown.
 */
#include "tools/itemedit/item_editor.h"

#include <algorithm>
#include <vector>

#include "common/order_file.h"
#include "common/record_fields.h"
#include "common/store_titles.h"
#include "platform/files.h"
#include "storage/directory_lock.h"
#include "storage/record_merge.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"
#include "tools/itemedit/item_fields.h"

namespace itemedit {

namespace {

constexpr char kTemplate[] = "../itemedit.crt";

// The two find fields are numbered after the fields of the record: with 66 of those they are 67
// and 68, the last two of the 68 entries of buffers_. A field added to the record needs a larger
// buffers_ too.
constexpr int kFindControlField = kFieldCount + 1;
constexpr int kFindStockField = kFieldCount + 2;
constexpr int kStoreTitleRow = 7;

constexpr char kKeysHint[] = "\aF10 Save  F3 New  F4 Delete  F8/F9 Find  PgUp/PgDn Step  Esc Leave";
constexpr char kDropQuestion[] =
    "Drop the changes to this item? Y drops them, any other key keeps them";
constexpr char kNoControl[] = "\aType a control number first";
constexpr char kNotSaved[] = "\aNot saved: ";
constexpr char kNothingToDelete[] = "\aThis item is not saved yet: nothing to delete";
constexpr char kNotDeleted[] = "\aNot deleted: ";
constexpr char kEndOfOrder[] = "\aNo more items in this direction";
constexpr char kEmpty[] = "\aThe item master holds no items yet";
constexpr char kChangedMeanwhile[] =
    "\aChanged by another program meanwhile: not saved. The item as it is now is shown";
constexpr char kGoneMeanwhile[] = "\aItem %s was deleted by another program meanwhile: not saved";

// The text a field shows: money with commas while it fits.
std::string formText(const common::ItemRecord& item, const ItemField& field, int width) {
  // In a column 9 wide, "12,345.67" fits with its 9 characters, while "123,456.78" has 10 and is
  // shown as "123456.78". The plain text is returned even if it is too wide as well.
  std::string text = fieldText(item, field, true);
  if (static_cast<int>(text.size()) > width) text = fieldText(item, field, false);
  return text;
}

int bufferSize(const ItemField& field) {
  // Text needs its characters and a zero byte. The 16 for the other kinds holds the longest money
  // text, "-21,474,836.48" with 14 characters. No size may go beyond kBufferSize; description
  // takes 30 of its 32.
  return field.kind == FieldKind::kControl || field.kind == FieldKind::kText ? field.max_chars + 1
                                                                             : 16;
}

}  // namespace

ItemEditor::ItemEditor(common::ItemMaster& master) : master_(master) {}

namespace {

// A store title (up to 15 characters) over a store column narrower than that: on the title row
// when it fits, otherwise broken over the row above it and the title row - between words when a
// blank allows it - so that no character of it is lost.
struct TitleLines {
  std::string first;   // the row above; empty when the title fits on one row
  std::string second;  // the title row
};

TitleLines titleLines(const std::string& title, int width) {
  const std::string text = title.substr(0, title.find_last_not_of(' ') + 1);
  const size_t room = static_cast<size_t>(width);
  if (text.size() <= room) return {"", text};
  // The search starts at index `room` itself, so a first word that fills the column exactly stays
  // whole. With width 8, "Harbor View" breaks at index 6 into "Harbor" and "View"; "Supercenter"
  // has no blank and becomes "Supercen" and "ter".
  size_t split = text.rfind(' ', room);
  if (split == std::string::npos || split == 0 || text.size() - split - 1 > room) {
    return {text.substr(0, room), text.substr(room, room)};
  }
  return {text.substr(0, split), text.substr(split + 1, room)};
}

}  // namespace

namespace {

// What is still coming in for an item: its quantity on order in the five stores, and the lines
// for it on the purchase orders that are open (every line but a cancelled "D" one).
struct OnOrder {
  int64_t in_stores = 0;
  int64_t on_lines = 0;
  int lines = 0;
};

// Fails as a whole when the scope or an order file cannot be opened or read, so that remove() does
// not delete on a partial count. With lines of 12 and 24 on two open orders and a cancelled line
// of 6 on a third, on_lines is 36 and lines is 2.
platform::Status unitsOnOrder(const common::ItemRecord& item, OnOrder* on_order) {
  *on_order = OnOrder();
  for (int store = 1; store <= common::kStoreCount; ++store) {
    on_order->in_stores += item.store(store).on_order;
  }
  storage::DataDirectory& dir = storage::currentDataDirectory();
  storage::ReadScope scope(dir);
  if (!scope.status()) return scope.status();
  for (int store = 1; store <= common::kStoreCount; ++store) {
    for (const platform::DirEntry& e :
         platform::fileSystem().list(".", common::orderFilePattern(store))) {
      const std::string number = common::orderNumberOf(e.name, store);
      if (e.is_dir || number.empty()) continue;
      platform::Status status;
      std::unique_ptr<common::OrderFile> order =
          common::OrderFile::open(dir, common::orderNames(number, store), &status);
      if (!order) return status;
      uint32_t n = 0;
      common::OrderLine line;
      if (status = order->find(item.controlKey(), &n, &line); !status) return status;
      if (n == 0 || line.statusValue() == common::OrderStatus::kDeleted) continue;
      on_order->on_lines += line.quantityValue();
      ++on_order->lines;
    }
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Status ItemEditor::setUpForm() {
  if (platform::Status s = toolkit::readTemplate(kTemplate, &template_); !s) return s;
  // The store names above the store columns.
  common::StoreTitles titles = common::emptyStoreTitles();
  for (int store = 1; store <= common::kStoreCount; ++store) {
    common::setStoreTitle(&titles, store, "Store " + std::to_string(store));
  }
  common::readStoreTitles(common::kStoreTitlesPath, &titles);
  for (int store = 1; store <= common::kStoreCount; ++store) {
    // The place of a store's first field gives the column for its title: field 11 + 1 = 12 for
    // store 1, 12 + 11 = 23 for store 2. This rests on the field order that makeFields() builds.
    const toolkit::FieldPlace place =
        template_.place(kItemFieldCount + 1 + (store - 1) * kStoreFieldCount);
    const TitleLines lines = titleLines(common::storeTitle(titles, store), place.width);
    template_.rows[kStoreTitleRow].replace(place.column, lines.second.size(), lines.second);
    if (!lines.first.empty()) {
      // Over the rule above, set off by a blank on each side.
      const std::string over = " " + lines.first + " ";
      template_.rows[kStoreTitleRow - 1].replace(place.column - 1, over.size(), over);
    }
  }
  form_.useTemplate(template_);

  const auto fields = itemFields();
  std::vector<toolkit::Field> form_fields;
  for (int n = 1; n <= kFieldCount; ++n) {
    const ItemField& f = fields[n - 1];
    // The form works on buffers_ through these pointers and the check calls back through `this`,
    // so the editor must stay at its address while the form is in use. The position in form_fields
    // gives the field number, counted from 1.
    form_fields.push_back(
        {.type =
             f.kind == FieldKind::kControl ? toolkit::FieldType::kKey : toolkit::FieldType::kText,
         .open = true,
         .data = buffers_[n - 1].data(),
         .size = bufferSize(f),
         .check = [this, n](char* text, int key) { return checkField(n, text, key); },
         .help_offset = toolkit::kNoHelp,
         .replace_when_typed = f.kind != FieldKind::kText && f.kind != FieldKind::kControl});
  }
  form_fields.push_back({.type = toolkit::FieldType::kKey,
                         .open = false,
                         .data = buffers_[kFindControlField - 1].data(),
                         .size = 6,
                         .check = {},
                         .help_offset = toolkit::kNoHelp});
  form_fields.push_back({.type = toolkit::FieldType::kText,
                         .open = false,
                         .data = buffers_[kFindStockField - 1].data(),
                         .size = 12,
                         .check = {},
                         .help_offset = toolkit::kNoHelp});
  form_.setFields(std::move(form_fields));
  return platform::Status::Ok();
}

// The result holds the user in the field (kCheckStay) or lets the key go ahead (kCheckAccept).
// setField leaves edit_ as it was when it refuses a text, so a wrong one does not reach save().
int ItemEditor::checkField(int n, char* text, int key) {
  const ItemField& f = itemFields()[n - 1];
  const int size = bufferSize(f);
  const std::string problem = setField(&edit_, f, toolkit::fieldText(text, size));
  // Moving on in the form or saving needs a right value; the other keys (leave, find, step...)
  // go ahead, and a wrong text is dropped: the fields show the item again afterwards.
  const toolkit::FormKeyAction move = toolkit::formKeyAction(key);
  // Comparing the bound action, not single keys, covers F10 and Enter alike, and a further key
  // bound to save as well.
  const bool needs_value = move == toolkit::FormKeyAction::kLeaveForward ||
                           move == toolkit::FormKeyAction::kLeaveBackward ||
                           keys().find(key) == &ItemEditor::save;
  if (!problem.empty() && !needs_value) return toolkit::kCheckAccept;
  if (!problem.empty()) {
    form_.message("\a" + f.label + ": " + problem);
    return toolkit::kCheckStay;
  }
  // Shown again in its own form: "12.5" as "12.50", "12" as "00012".
  const std::string shown = formText(edit_, f, template_.place(n).width);
  // The old text is cleared first, since copy() writes no zero byte and a shorter text would keep
  // the tail of a longer one.
  std::fill(text, text + size, '\0');
  shown.copy(text, size - 1);
  return toolkit::kCheckAccept;
}

// Rewrites the buffers from edit_, which is how a refused text disappears: run() calls this before
// each pass through the form.
void ItemEditor::showFields() {
  const auto fields = itemFields();
  for (int n = 1; n <= kFieldCount; ++n) {
    auto& buffer = buffers_[n - 1];
    buffer.fill('\0');
    formText(edit_, fields[n - 1], template_.place(n).width)
        .copy(buffer.data(), bufferSize(fields[n - 1]) - 1);
    form_.showField(n);
  }
}

void ItemEditor::show(uint32_t n, const common::ItemRecord& item) {
  record_ = n;
  // Both copies are set together, so changed() is false right after. Setting one alone would make
  // the editor ask about changes nobody typed, or give save() a wrong base.
  shown_ = edit_ = item;
  showFields();
}

void ItemEditor::showNew() { show(0, common::ItemRecord()); }

void ItemEditor::showStatus() {
  std::string text = record_ == 0
                         ? "New item"
                         : "Item " + shown_.controlKey() + ", record " + std::to_string(record_);
  text += order_ == Order::kControl ? "     Order: control number" : "     Order: stock number";
  form_.status(text);
}

bool ItemEditor::ask(const std::string& question) {
  form_.message(question);
  const int key = toolkit::readKey();
  form_.clearMessage();
  return key == 'y' || key == 'Y';
}

bool ItemEditor::mayDrop() { return !changed() || ask(kDropQuestion); }

platform::Status ItemEditor::run() {
  if (platform::Status s = setUpForm(); !s) return s;
  const storage::LockWaitNotice notice([this](bool waiting) {
    if (waiting) {
      form_.message(storage::kDirectoryWaitMessage);
    } else {
      form_.clearMessage();
    }
  });
  uint32_t first = 0;
  common::ItemRecord item;
  platform::Status status = master_.byControl().first(&first);
  // Passes over index entries whose record is deleted, to open on the first live item. A failed
  // read or next ends the loop through status while first may not be 0, so the test below looks at
  // both.
  while (status && first != 0) {
    if (!(status = master_.read(first, &item)) || !item.deleted()) break;
    status = master_.byControl().next(&first);
  }
  if (status && first != 0) {
    show(first, item);
  } else {
    showNew();
    form_.message(status ? kEmpty : "\a" + status.message);
  }
  int field = 1;
  for (;;) {
    showFields();
    showStatus();
    const int key = form_.run(field);
    // What the message line told belongs to the key before; each action says its own.
    form_.clearMessage();
    field = keys().run(*this, key);
    if (field == kLeaveEditor) {
      form_.end();
      return platform::Status::Ok();
    }
  }
}

// The editor's keys; every other key that ends the form shows kKeysHint.
const ItemEditor::Keys& ItemEditor::keys() {
  static constexpr Keys::Binding kBindings[] = {
      {toolkit::key::kF10, &ItemEditor::save},
      {toolkit::key::kEnter, &ItemEditor::save},
      {toolkit::key::kF3, &ItemEditor::newKey},
      {toolkit::key::kF4, &ItemEditor::remove},
      {toolkit::key::kF8, &ItemEditor::findControlKey},
      {toolkit::key::kF9, &ItemEditor::findStockKey},
      {toolkit::key::kPgDn, &ItemEditor::nextKey},
      {toolkit::key::kPgUp, &ItemEditor::previousKey},
      {toolkit::key::kF7, &ItemEditor::switchOrderKey},
      {toolkit::key::kEscape, &ItemEditor::leaveKey},
  };
  static constexpr Keys kKeys(kBindings, &ItemEditor::otherKey);
  return kKeys;
}

int ItemEditor::newKey() {
  if (mayDrop()) showNew();
  return 1;
}

int ItemEditor::findControlKey() { return find(Order::kControl); }
int ItemEditor::findStockKey() { return find(Order::kStock); }
int ItemEditor::nextKey() { return step(1); }
int ItemEditor::previousKey() { return step(-1); }

int ItemEditor::switchOrderKey() {
  order_ = order_ == Order::kControl ? Order::kStock : Order::kControl;
  return 1;
}

int ItemEditor::leaveKey() { return mayDrop() ? kLeaveEditor : 1; }

int ItemEditor::otherKey() {
  form_.message(kKeysHint);
  return 1;
}

// The save reads the record again inside its unit: when another program changed it since it
// was shown, the fields the user changed go onto it as it is now (a field-wise merge keeps the
// other program's figures); a field both changed is not saved, and the item is shown as it now
// is. An item deleted meanwhile is never brought back.
int ItemEditor::save() {
  if (edit_.controlKey().empty()) {
    form_.message(kNoControl);
    return 1;
  }
  enum class Outcome { kSaved, kInUse, kGone, kChanged };
  Outcome outcome = Outcome::kSaved;
  uint32_t n = record_;
  common::ItemRecord other, now;
  platform::Status status = storage::inUnit(storage::currentDataDirectory(), [&] {
    uint32_t holder = 0;
    platform::Status s = master_.findByControl(edit_.controlKey(), &holder, &other);
    if (!s) return s;
    // A holder equal to record_ is the item itself keeping its number. For a new item record_ is
    // 0, so any holder means the number is taken.
    if (holder != 0 && holder != record_) {
      // The unit ends with an OK status and nothing written; `outcome` carries the reason out to
      // the switch below. kGone and kChanged work the same way.
      outcome = Outcome::kInUse;
      return s;
    }
    if (record_ == 0) return master_.add(edit_, &n);
    uint32_t count = 0;
    if (!(s = master_.records().recordCount(&count))) return s;
    if (record_ <= count && !(s = master_.read(record_, &now))) return s;
    if (record_ > count || now.deleted()) {
      outcome = Outcome::kGone;
      return s;
    }
    common::ItemBytes merged;
    // shown_ is the base, edit_ the user's version, now the stored one. If the stock on hand went
    // from 40 to 35 elsewhere while the user changed the retail price, `merged` holds both
    // changes; had the user also typed 50 for the stock on hand, it would be a conflict.
    const storage::MergeOutcome merge =
        storage::mergeFields(common::encodeItem(shown_).data(), common::encodeItem(edit_).data(),
                             common::encodeItem(now).data(), common::item_record::kSize,
                             common::itemFieldSpans(), merged.data());
    if (merge == storage::MergeOutcome::kConflict) {
      outcome = Outcome::kChanged;
      return s;
    }
    return master_.write(record_, common::decodeItem(merged.data()));
  });
  common::ItemRecord saved;
  // Read back by n, which add() set for a new item, so that the screen and the next merge base
  // hold what was stored, the other program's figures included.
  if (status && outcome == Outcome::kSaved) status = master_.read(n, &saved);
  if (!status) {
    // No show() here, so edit_ keeps what the user typed and the save can be tried again. The same
    // goes for a control number in use.
    form_.message(kNotSaved + status.message);
    return 1;
  }
  switch (outcome) {
    case Outcome::kInUse:
      form_.message("\aControl number " + edit_.controlKey() + " is in use (" +
                    other.description.str() + "): not saved");
      break;
    case Outcome::kGone:
      // The message is made before showNew(), which blanks shown_ and with it the control number.
      form_.message(toolkit::formatText(kGoneMeanwhile, shown_.controlKey().c_str()));
      showNew();
      break;
    case Outcome::kChanged:
      show(record_, now);
      form_.message(kChangedMeanwhile);
      break;
    case Outcome::kSaved:
      show(n, saved);
      form_.message("Item " + saved.controlKey() + " saved");
      break;
  }
  return 1;
}

int ItemEditor::remove() {
  if (record_ == 0) {
    form_.message(kNothingToDelete);
    return 1;
  }
  // The question names the item as saved, even if another number has been typed. Unsaved changes
  // are not asked about, as they go with the item.
  if (!ask("Delete item " + shown_.controlKey() + " " + shown_.description.str() +
           "? Y deletes it, any other key keeps it")) {
    return 1;
  }
  // Stock still coming in for the item would be received into nothing: asked again.
  OnOrder on_order;
  common::ItemRecord stored;
  // Read again, because the quantities on order may have changed since the item was shown. A
  // failed check stops the delete.
  platform::Status checked = master_.read(record_, &stored);
  if (checked) checked = unitsOnOrder(stored, &on_order);
  if (!checked) {
    form_.message(kNotDeleted + checked.message);
    return 1;
  }
  if ((on_order.in_stores > 0 || on_order.lines > 0) &&
      !ask("\aItem " + shown_.controlKey() + ": " + std::to_string(on_order.in_stores) +
           " units on order, " + std::to_string(on_order.on_lines) + " on " +
           std::to_string(on_order.lines) + (on_order.lines == 1 ? " open order line" : " open order lines") +
           ". Y deletes it anyway")) {
    return 1;
  }
  uint32_t next = 0;
  common::ItemRecord item;
  // Found before the delete, because neighbour() starts from the index entry of the item shown.
  // The previous item is taken when there is no next one; with neither, next stays 0 and the form
  // goes blank.
  platform::Status status = neighbour(1, &next, &item);
  if (status && next == 0) status = neighbour(-1, &next, &item);
  const std::string control = shown_.controlKey();
  if (status) status = master_.remove(record_);
  if (!status) {
    form_.message(kNotDeleted + status.message);
    return 1;
  }
  if (next != 0) {
    show(next, item);
  } else {
    showNew();
  }
  form_.message("Item " + control + " deleted");
  return 1;
}

int ItemEditor::find(Order order) {
  const int field = order == Order::kControl ? kFindControlField : kFindStockField;
  auto& buffer = buffers_[field - 1];
  buffer.fill('\0');
  form_.showField(field);
  const int key = form_.editField(field);
  const std::string wanted = toolkit::fieldText(buffer.data(), buffer.size());
  buffer.fill('\0');
  form_.showField(field);
  if (key == toolkit::key::kEscape || toolkit::isBlank(wanted)) return 1;
  uint32_t n = 0;
  common::ItemRecord item;
  platform::Status status = order == Order::kControl ? master_.findByControl(wanted, &n, &item)
                                                     : master_.findByStock(wanted, &n, &item);
  if (!status) {
    form_.message("\a" + status.message);
  } else if (n == 0) {
    form_.message(std::string(order == Order::kControl ? "\aNo item with control number "
                                                       : "\aNo item with stock number ") +
                  wanted);
  } else if (mayDrop()) {
    // Reached only when an item was found and the user lets go of any changes, so a search without
    // result costs neither the changes nor the stepping order.
    order_ = order;
    show(n, item);
  }
  return 1;
}

int ItemEditor::step(int direction) {
  if (!mayDrop()) return 1;
  uint32_t n = 0;
  common::ItemRecord item;
  platform::Status status = neighbour(direction, &n, &item);
  if (!status) {
    form_.message("\a" + status.message);
  } else if (n == 0) {
    form_.message(kEndOfOrder);
  } else {
    show(n, item);
  }
  return 1;
}

// Callers test the status first, then *n: it stays 0 at the end of the order and on a failure,
// when *item may hold a deleted record that was passed over.
platform::Status ItemEditor::neighbour(int direction, uint32_t* n, common::ItemRecord* item) {
  storage::BtreeIndex& index = order_ == Order::kControl ? master_.byControl() : master_.byStock();
  *n = 0;
  uint32_t record = 0;
  std::string key;
  platform::Status status;
  if (record_ == 0) {
    // A new item: from the first item forwards, or from the last backwards.
    if (direction > 0) {
      status = index.first(&record);
    } else {
      // A key of 0xFF bytes sorts behind keys of ordinary characters, so the search ends past them
      // and one step back gives the last entry.
      const std::string above_all(index.keyLength(), '\xFF');
      bool found = false;
      status = index.search(above_all, &found, &record);
      if (status) status = index.previous(&record);
    }
  } else {
    // Onto the entry of the item shown (keys may repeat: stock numbers), then one step.
    const std::string shown_key =
        order_ == Order::kControl ? shown_.controlKey() : shown_.stockKey();
    bool found = false;
    status = index.search(shown_key, &found, &record);
    // If records 4, 9 and 12 share a stock number, 9 is shown and the search lands on 4, one
    // next() reaches 9 and the loop ends. Stepping straight from 4 would give 9 again, and the
    // user would not get to 12.
    while (status && found && record != 0 && record != record_) {
      status = index.next(&record, &key);
      if (key != shown_key) break;
    }
    if (status) status = direction > 0 ? index.next(&record) : index.previous(&record);
  }
  // Entries of deleted records (an index out of step) are passed over.
  while (status && record != 0) {
    if (!(status = master_.read(record, item))) break;
    if (!item->deleted()) {
      *n = record;
      break;
    }
    status = direction > 0 ? index.next(&record) : index.previous(&record);
  }
  return status;
}

}  // namespace itemedit
