// ordentry: the purchase order entry screen for one store.
//
//   ordentry store      store 1 to 5
//
// The user picks a purchase order (a missing one is made on request), then walks its lines,
// changes quantities of unposted lines and status codes of posted ones, adds lines by control
// number or stock number and deletes unposted lines. Each saved line is one unit of work.
//
// From the choice of the order to its end it holds the order's entry claim
// (common/entry_claims.h), so the order is not received or restored under the screen.
#include <memory>
#include <string>

#include "common/entry_claims.h"
#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/order_chooser.h"
#include "common/order_file.h"
#include "common/store_argument.h"
#include "orders/ordentry/order_entry.h"
#include "platform/console.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/forms.h"

namespace {

// The program's texts.
constexpr char kMissing[] = "\a\a      Warning P.O. file %s does not exist!!!...                ";
constexpr char kCreate[] = "Press <Y>es to create Manual Purchase Order named %s [N]\b\b";
constexpr char kCreating[] = "      Creating new Purchase Order file for manual input.      ";
constexpr char kCannotOpen[] = "\a\a      P.O. file %s cannot be opened: %s. Press any key...";
constexpr char kTemplate[] = "../poscreen.crt";

constexpr int kColumn = 6;
constexpr int kMissingRow = 18, kCreateRow = 20, kCreatingRow = 22;

using common::kStatusOk;
using common::kStatusFailed;

[[noreturn]] void cannotOpen(const common::OrderNames& names, const platform::Status& status) {
  toolkit::cursorTo(kColumn, kCreatingRow);
  platform::errPrintf(kCannotOpen, names.display.c_str(), status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// Step 1: the order's names from the selection dialog.
common::OrderNames chooseOrder(const char* store_argument) {
  if (!common::requiredStore(store_argument)) toolkit::endProgram(kStatusFailed);
  common::OrderNames names;
  int chosen = common::kChooseAgain;
  while (chosen == common::kChooseAgain) {
    chosen = common::choosePurchaseOrder(store_argument, &names);
  }
  if (chosen == common::kChooseGaveUp) toolkit::endProgram(kStatusOk);
  return names;
}

// Step 2: the order, made on request when it does not exist.
std::unique_ptr<common::OrderFile> openOrder(storage::DataDirectory& dir,
                                             const common::OrderNames& names) {
  platform::Status status;
  if (auto order = common::OrderFile::open(dir, names, &status)) return order;
  // An order that exists but cannot be opened is never made again over itself.
  if (dir.exists(names.records)) cannotOpen(names, status);
  toolkit::cursorTo(kColumn, kMissingRow);
  platform::conPrintf(kMissing, names.display.c_str());
  toolkit::cursorTo(kColumn, kCreateRow);
  platform::conPrintf(kCreate, names.display.c_str());
  const int answer = toolkit::readKeyEcho();
  if (answer != 'Y' && answer != 'y') toolkit::endProgram(kStatusOk);
  toolkit::cursorTo(kColumn, kCreatingRow);
  platform::conWrite(kCreating);
  auto order = common::OrderFile::create(dir, names, &status);
  if (!order) cannotOpen(names, status);
  return order;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("ordentry");
  if (argc < 2) return kStatusFailed;
  const common::OrderNames names = chooseOrder(argv[1]);
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status;
  const std::unique_ptr<storage::FileSetClaim> claim =
      common::holdEntryClaim(dir, common::orderClaimName(names), &status);
  if (!claim) cannotOpen(names, status);
  std::unique_ptr<common::OrderFile> order = openOrder(dir, names);
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::open(dir, &status);
  if (!master) toolkit::fatalError(6);
  toolkit::Form form;
  if (platform::Status s = form.load(kTemplate); !s) return toolkit::showFailure(s);
  ordentry::OrderEntry entry(*order, *master, form);
  entry.run();
  toolkit::clearScreen();
  form.end();
  return kStatusOk;
}
