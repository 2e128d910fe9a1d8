// rcvitem: receives the not-current [X] lines of a purchase order by their stock number, each
// after the user has confirmed the item found; items sharing a stock number are offered in turn.
//
//   rcvitem letter store      the letter is not looked at; store 1 to 5
//
// Lines of any other status are never offered or changed. The whole run, answers included, is
// one unit of work (see order_receiving.h).
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "batch/order_receiving.h"
#include "common/counts.h"
#include "platform/console.h"
#include "platform/program.h"
#include "toolkit/console_kit.h"

namespace {

using common::ItemRecord;
using common::OrderLine;

// The program's texts.
constexpr char kFound[] = "[X]  Item found by Stock Number: %s\n\n";
constexpr char kMasterDescription[] = "        Master File Description: %s\n";
constexpr char kOrderDescription[] = "Purchase Order File Description: %s\n";
constexpr char kMasterOnOrder[] = "Master File On Order amount = %hu\n";
constexpr char kOrderAmount[] = "Purchase Order amount       = %s\n";
constexpr char kQuestion[] = "\n\nIs this the correct item to receive? Y/N [ ]\b\b";

constexpr int kColumn = 2, kRow = 0;

enum class Answer { kYes, kNo, kEscape };

// Appends one of the texts above with its one conversion ("%s" or "%hu") given as `value`.
void appendFilled(std::string* out, std::string_view text, std::string_view value) {
  const size_t at = text.find('%');
  const size_t after = at + (text.compare(at, 3, "%hu") == 0 ? 3 : 2);
  out->append(text.substr(0, at)).append(value).append(text.substr(after));
}

// Step 2.4: shows the item beside the line and asks; Y, N or Escape. The screen is written
// whole, once.
Answer offered(const receiving::ReceivingRun& run, const ItemRecord& item, const OrderLine& line) {
  toolkit::clearScreen();
  toolkit::cursorTo(kColumn, kRow);
  std::string shown;
  appendFilled(&shown, kFound, item.stock_number.str());
  appendFilled(&shown, kMasterDescription, item.description.str());
  appendFilled(&shown, kOrderDescription, line.description.str());
  appendFilled(&shown, kMasterOnOrder, std::to_string(item.store(run.store).on_order));
  appendFilled(&shown, kOrderAmount, line.quantity.str());
  shown += kQuestion;
  platform::conWrite(shown);
  for (;;) {
    const int answer = std::toupper(toolkit::readKeyEcho());
    if (answer == 'Y') return Answer::kYes;
    if (answer == 'N') return Answer::kNo;
    if (answer == toolkit::key::kEscape) return Answer::kEscape;
    platform::conWrite(kQuestion);
  }
}

// The next live item after the one offered in stock-number order, when it has the same stock
// number; *n 0 otherwise.
platform::Status nextWithStock(receiving::ReceivingRun& run, const std::string& stock, uint32_t* n,
                               ItemRecord* item) {
  platform::Status status;
  do {
    status = run.master->byStock().next(n);
    if (status && *n != 0) status = run.master->read(*n, item);
  } while (status && *n != 0 && item->deleted());
  if (status && *n != 0 && item->stockKey() != stock) *n = 0;
  if (status && *n != 0) receiving::asChanged(run, *n, item);
  return status;
}

// Step 2 for line k (record n): offers the items of its stock number until one is accepted.
// False when the user pressed Escape: the run ends there as after its last line, this line as it
// was.
bool receiveLine(receiving::ReceivingRun& run, receiving::OrderWalk& walk, size_t k, uint32_t n,
                 const OrderLine& line) {
  ItemRecord item;
  bool cursor_on_item = false;
  uint32_t item_number = walk.item(k, line, &item, &cursor_on_item);
  platform::Status status;
  while (status && item_number != 0) {
    const Answer answer = offered(run, item, line);
    if (answer == Answer::kEscape) return false;
    if (answer == Answer::kYes) {
      const int32_t q = line.quantityValue();
      common::StoreBlock& block = item.store(run.store);
      block.on_order = common::countSub(block.on_order, q);
      block.on_hand = common::countAdd(block.on_hand, q);
      status = run.order->remove(n);
      if (status) run.changed[item_number] = item;
      break;
    }
    if (!cursor_on_item) {
      // Found with the other lines' items: the stock index's cursor goes to it, for the next.
      uint32_t again = 0;
      ItemRecord found;
      status = run.master->findByStock(line.stock_number.str(), &again, &found);
      cursor_on_item = true;
    }
    if (status) status = nextWithStock(run, item.stockKey(), &item_number, &item);
  }
  if (!status) receiving::failRun(run, status);
  return true;
}

bool notCurrent(const OrderLine& line) { return line.status.str() == "X"; }

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("rcvitem");
  std::unique_ptr<receiving::ReceivingRun> run = receiving::openRun(argc, argv);
  {
    receiving::OrderWalk walk(*run, receiving::OrderWalk::Key::kStock, notCurrent);
    for (size_t k = 0; k < walk.size(); ++k) {
      OrderLine line;
      if (!walk.line(k, &line) || !notCurrent(line)) continue;
      if (!receiveLine(*run, walk, k, walk.number(k), line)) break;
    }
  }  // the walk's lines and items go before the items changed are written
  receiving::finishRun(*run);
}
