// sugorder: CREATE Suggested Purchase Order. Asks for the purchase order through the selection
// dialog (a new one is created), then adds a line with blank status for every item of the store
// that is at or below its reorder point (tools/sugorder/suggest.h); items already on the order are
// left alone. The whole run is one unit of work: a run that fails or is killed adds nothing.
//
//   sugorder store       store 1-5
//
// Exit status 0 after a run or when the user gives up in the dialog; 1 without an argument or
// when the order could not be made. Started from the menu, it waits for a key at the end.
#include <memory>
#include <string>

#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/order_chooser.h"
#include "common/order_file.h"
#include "common/store_argument.h"
#include "common/store_titles.h"
#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"
#include "tools/sugorder/suggest.h"

namespace {

// The program's texts.
constexpr char kUsage[] = "\nUsage: sugorder [store number 1 thru 5]\n";
constexpr char kTitle[] = "CREATE Suggested Purchase Order - Store # %d %s";
constexpr char kNewOrder[] = "Creating purchase order %s...";
constexpr char kExistingOrder[] = "Adding to purchase order %s...";
constexpr char kProgress[] = "Items looked at: %7u     Lines added: %7u";
constexpr char kSummary[] = "Purchase order %s: %u %s added, %u items looked at.";
constexpr char kAlreadyOn[] = "%u suggested %s already on the order, left as %s.";
constexpr char kFailed[] = "\aNothing was added: %s";
constexpr char kNothingAdded[] = "Nothing was added.";
constexpr char kPressKey[] = "Press any key to continue...";
constexpr char kNothingToOrder[] = "No item of store %d is at or below its reorder point.";
constexpr char kNoOrderMade[] = "No purchase order was made.";
constexpr char kNothingAddedTo[] = "Nothing was added to purchase order %s.";
constexpr char kPriceTooLarge[] =
    "%u %s left out: price too large for an order line (9,999.99 at most).";

constexpr int kColumn = 6;
constexpr int kTitleRow = 2, kOrderRow = 19, kProgressRow = 20, kSummaryRow = 21, kAlreadyRow = 22,
              kPriceRow = 23, kKeyRow = 24;

using common::kStatusOk;
using common::kStatusFailed;

void showAt(int row, const std::string& text, int column = kColumn) {
  for (int x = 0; x < platform::kColumns; ++x) platform::putCell(x, row, ' ', 0x07);
  toolkit::cursorTo(column, row);
  platform::conWrite(text);
}

const char* plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Opens or makes the order and adds the suggested lines, all in one unit of work. A new order
// that would stay empty is not made; *existed tells whether the order was there before.
platform::Status makeOrder(const common::OrderNames& names, int store, sugorder::Counts* counts,
                           bool* existed) {
  *existed = false;
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status = dir.begin();
  if (!status) return status;
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::open(dir, &status);
  std::unique_ptr<common::OrderFile> order;
  bool exists = false;
  if (master) {
    exists = *existed = dir.exists(names.records);
    showAt(kOrderRow,
           toolkit::formatText(exists ? kExistingOrder : kNewOrder, names.display.c_str()));
    order = exists ? common::OrderFile::open(dir, names, &status)
                   : common::OrderFile::create(dir, names, &status);
  }
  if (order) {
    status = sugorder::suggestLines(
        dir, *master, *order, store,
        [](const sugorder::Counts& c) {
          showAt(kProgressRow, toolkit::formatText(kProgress, c.looked_at, c.added));
          platform::flush();
        },
        counts);
  }
  order.reset();
  master.reset();
  if (!status) {
    dir.rollback();
    return status;
  }
  if (!exists && counts->added == 0) {
    dir.rollback();
    return status;
  }
  return dir.commit();
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("sugorder");
  if (argc < 2) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  toolkit::clearScreen();
  if (const int named = common::storeFromArgument(argv[1]); named != 0) {
    common::StoreTitles titles = common::blankStoreTitles();
    common::readStoreTitles(common::kStoreTitlesPath, &titles);
    showAt(kTitleRow,
           toolkit::formatText(kTitle, named, common::storeTitle(titles, named).c_str()));
  }
  common::OrderNames names;
  int store = common::kChooseAgain;
  while (store == common::kChooseAgain) store = common::choosePurchaseOrder(argv[1], &names);
  if (store == common::kChooseGaveUp) return kStatusOk;

  sugorder::Counts counts;
  bool existed = false;
  const platform::Status status = makeOrder(names, store, &counts, &existed);
  int result = kStatusOk;
  if (!status) {
    if (storage::isDirectoryBusy(status)) {
      showAt(kSummaryRow, "\a" + status.message, 0);  // the whole row: a long message
      showAt(kAlreadyRow, kNothingAdded);
    } else {
      showAt(kSummaryRow, toolkit::formatText(kFailed, status.message.c_str()));
    }
    result = kStatusFailed;
  } else if (counts.added == 0 && counts.already_on == 0) {
    const std::string outcome =
        existed ? toolkit::formatText(kNothingAddedTo, names.display.c_str()) : kNoOrderMade;
    showAt(kSummaryRow, counts.price_too_large == 0
                            ? toolkit::formatText(kNothingToOrder, store)
                            : toolkit::formatText(kPriceTooLarge, counts.price_too_large,
                                                  plural(counts.price_too_large, "item", "items")));
    showAt(kAlreadyRow, outcome);
  } else {
    showAt(kSummaryRow,
           toolkit::formatText(kSummary, names.display.c_str(), counts.added,
                               plural(counts.added, "line", "lines"), counts.looked_at));
    if (counts.already_on > 0) {
      showAt(kAlreadyRow, toolkit::formatText(kAlreadyOn, counts.already_on,
                                              plural(counts.already_on, "item was", "items were"),
                                              plural(counts.already_on, "it was", "they were")));
    }
    if (counts.price_too_large > 0) {
      showAt(kPriceRow, toolkit::formatText(kPriceTooLarge, counts.price_too_large,
                                            plural(counts.price_too_large, "item", "items")));
    }
  }
  if (platform::startedBySuite()) {
    showAt(kKeyRow, kPressKey);
    toolkit::pause();
  }
  return result;
}
