#include "common/order_chooser.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "common/store_argument.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "toolkit/console_kit.h"
#include "toolkit/line_input.h"

namespace common {

namespace {

constexpr char kOrdersOfStore[] = "Purchase orders of store %d:";
constexpr char kNoOrders[] = "No purchase orders for store %d yet";
constexpr char kPrompt[] = "Purchase Order Number: ";

constexpr int kColumn = 6;
constexpr int kListRow = 14, kPromptRow = 16, kMessageRow = 17, kMessageRows = 2;
// The last column written: the menu shell's frame has its border in the last column of the
// screen.
constexpr int kLastColumn = platform::kColumns - 2;
// Characters taken in; more than a number may have, so that a long one is refused, not cut.
constexpr size_t kMaxTyped = 20;

// Blanks the row from the dialog's column and puts the cursor there.
void clearRow(int row) {
  for (int x = kColumn; x <= kLastColumn; ++x) platform::putCell(x, row, ' ', 0x07);
  toolkit::cursorTo(kColumn, row);
}

// The message rows blanked, and `text` on them broken between words (a row never ends inside
// a word, and nothing of an earlier message is left).
void showMessage(const std::string& text) {
  for (int row = kMessageRow; row < kMessageRow + kMessageRows; ++row) clearRow(row);
  const size_t room = kLastColumn - kColumn + 1;
  size_t at = 0;
  for (int row = kMessageRow; row < kMessageRow + kMessageRows && at < text.size(); ++row) {
    size_t end = std::min(text.size(), at + room);
    if (end < text.size()) {
      const size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    toolkit::cursorTo(kColumn, row);
    platform::conWrite(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

void clearMessage() {
  for (int row = kMessageRow; row < kMessageRow + kMessageRows; ++row) clearRow(row);
}

void showOrders(int store) {
  clearRow(kListRow);
  std::string list;
  for (const platform::DirEntry& e : platform::fileSystem().list(".", orderFilePattern(store))) {
    const std::string number = orderNumberOf(e.name, store);
    if (!e.is_dir && !number.empty()) list += " " + number;
  }
  char head[64];
  std::snprintf(head, sizeof head, list.empty() ? kNoOrders : kOrdersOfStore, store);
  std::string text = head + list;
  const size_t room = platform::kColumns - kColumn;
  if (text.size() > room) text = text.substr(0, room - 3) + "...";
  platform::conWrite(text);
}

// The number typed, or nothing when the user gave up.
std::optional<std::string> typedNumber() {
  clearRow(kPromptRow);
  platform::conWrite(kPrompt);
  toolkit::LineInputRules rules;
  rules.max_length = kMaxTyped;
  return toolkit::inputLine(rules);
}

}  // namespace

int choosePurchaseOrder(std::string_view store_argument, OrderNames* names) {
  const int store = storeFromArgument(store_argument);
  if (store == 0) {
    clearMessage();
    toolkit::cursorTo(kColumn, kMessageRow);
    tellNoSuchStore(store_argument);
    return kChooseGaveUp;
  }
  showOrders(store);
  const std::optional<std::string> number = typedNumber();
  if (!number) return kChooseGaveUp;
  if (!validOrderNumber(*number)) {
    platform::conWrite("\a");
    showMessage(std::string(kOrderNumberRule) + ".");
    return kChooseAgain;
  }
  clearMessage();
  *names = orderNames(*number, store);
  return store;
}

}  // namespace common
