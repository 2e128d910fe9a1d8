/*
 * Opens a purchase-order run, walks the order's lines with their items, and closes the run so that
 * its changes are kept together or not at all. openRun builds the ReceivingRun that the other
 * functions share and starts its unit of work last. The caller then steps an OrderWalk through the
 * lines in rising order, calling line before item for the same k, and leaves altered items in
 * run.changed. That map is laid over items read from the file until writeChanged empties it.
 * finishRun writes what remains and commits, while failRun rolls back; both end the program.
 */
#include "batch/order_receiving.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/exit_status.h"
#include "common/order_chooser.h"
#include "common/store_argument.h"
#include "platform/console.h"
#include "platform/process.h"
#include "toolkit/console_kit.h"

namespace receiving {

namespace {

// The texts of the receiving programs.
constexpr char kNoOrder[] = "\aERROR: Purchase Order: %s does not exist. Press any key...";
constexpr char kNoItemMaster[] = "\n\a\aERROR: file DATAFILE.DAT not present";
constexpr char kCannotOpen[] = "\n\a\aERROR: %s\nNothing was changed. Press any key...";
constexpr char kProcessing[] = "   Processing....                                            ";
constexpr char kCompleted[] = "\aProcessing for Purchase Order %s completed. Press any key...";
constexpr char kNotPosted[] =
    "\n\a\aERROR: Purchase Order %s was not processed: %s.\nNothing was changed. Press any "
    "key...";
constexpr char kOpenElsewhere[] = "\n\a\a%s.\nNothing was changed. Press any key...";
constexpr char kIndexOutOfStep[] =
    "\n\a\aERROR: the index %s does not list the lines of %s: nothing was changed.\nRun the "
    "file repair (fixfiles), then this again. Press any key...";
constexpr char kLaunchError[] =
    "\a\nERROR:\n\tCan't Find Program\n\tOr, Not enough memory available.";
constexpr char kPressAnyKey[] = "     Press any key to continue...";
constexpr char kPrintProgram[] = "ordprint";
constexpr char kPrintOrder[] = "C";

constexpr int kColumn = 6, kRow = 22;
constexpr int kKeyColumn = 10, kKeyWaitColumn = 50;

using common::kStatusOk;
using common::kStatusFailed;

[[noreturn]] void endAfterKey(int status) {
  toolkit::pause();
  toolkit::endProgram(status);
}

// The order was processed but ordprint could not be started: the launch failure, as the menu
// shows it.
[[noreturn]] void launchFailed() {
  toolkit::clearScreen();
  platform::conWrite(kLaunchError);
  toolkit::cursorTo(kKeyColumn, kRow);
  platform::conWrite(kPressAnyKey);
  toolkit::cursorTo(kKeyWaitColumn, kRow);
  endAfterKey(kStatusFailed);
}

}  // namespace

std::unique_ptr<ReceivingRun> openRun(int argc, char** argv) {
  if (argc < 2) toolkit::endProgram(kStatusFailed);
  auto run = std::make_unique<ReceivingRun>();
  run->letter = argv[1];
  run->store_argument = argc > 2 ? argv[2] : "";
  const platform::Result<int> store = common::requiredStore(run->store_argument);
  if (!store) toolkit::endProgram(kStatusFailed);
  run->store = *store;
  int chosen = common::kChooseAgain;
  while (chosen == common::kChooseAgain) {
    chosen = common::choosePurchaseOrder(run->store_argument, &run->names);
  }
  // Giving up in the dialog is a normal end, status 0, reached before anything is claimed or
  // opened.
  if (chosen == common::kChooseGaveUp) toolkit::endProgram(kStatusOk);

  run->dir = &storage::currentDataDirectory();
  platform::Status status;
  // Claimed before the order's files are opened, and kept in the run, so that order entry cannot
  // have the order open while its lines are worked on. An order claimed elsewhere gets its own
  // message; another claim failure goes to failRun.
  run->claim = common::claimForReplacing(*run->dir, {common::orderClaimName(run->names)},
                                         "receive", &status);
  if (!run->claim && storage::isClaimed(status)) {
    platform::errPrintf(kOpenElsewhere, status.message.c_str());
    endAfterKey(kStatusFailed);
  }
  if (!run->claim) failRun(*run, status);
  run->order = common::OrderFile::open(*run->dir, run->names, &status);
  // A file that is there but damaged (or a busy directory) is told as it is, never as a missing
  // one.
  if (!run->order && status.code != ENOENT) {
    platform::conPrintf(kCannotOpen, status.message.c_str());
    endAfterKey(kStatusFailed);
  }
  // Only ENOENT gets this far without an order. It ends with status 0, where a damaged file or
  // busy directory has ended with status 1.
  if (!run->order) {
    toolkit::cursorTo(kColumn, kRow);
    platform::conPrintf(kNoOrder, run->names.display.c_str());
    endAfterKey(kStatusOk);
  }
  run->master = common::ItemMaster::open(*run->dir, &status);
  if (!run->master && status.code != ENOENT) {
    platform::conPrintf(kCannotOpen, status.message.c_str());
    endAfterKey(kStatusFailed);
  }
  if (!run->master) {
    platform::conWrite(kNoItemMaster);
    endAfterKey(kStatusOk);
  }
  toolkit::cursorTo(kColumn, kRow);
  platform::conWrite(kProcessing);
  // Begun last, so that the exits above for a missing or unreadable file leave no unit open. The
  // walk reads its lines after this, inside the unit.
  if (status = run->dir->begin(); !status) failRun(*run, status);
  return run;
}

OrderWalk::OrderWalk(ReceivingRun& run, Key key,
                     std::function<bool(const common::OrderLine&)> wanted)
    : run_(run), key_(key), wanted_(std::move(wanted)) {
  // The entries are listed once, up front, so lines removed during the walk neither shift k nor
  // change size().
  if (platform::Status status = run.order->controlOrder(&entries_); !status) failRun(run, status);
}

void OrderWalk::load(size_t first) {
  // The window's items are read as the lines before it left them.
  writeChanged(run_);
  first_ = first;
  end_ = std::min(entries_.size(), first + kWindowLines);
  // Emptied before the reads, so that if either grouped read below fails, item() finds no slot and
  // looks each line up by itself.
  slot_.clear();
  const std::vector<storage::IndexEntry> window(entries_.begin() + static_cast<long>(first_),
                                                entries_.begin() + static_cast<long>(end_));
  lines_together_ = run_.order->readEntries(window, &lines_, &live_).ok;
  if (!lines_together_) return;
  std::vector<std::string> keys;
  // Ties each line to the place of its key. A wanted line, a deleted one and another wanted one
  // give 0, -1, 1, with two keys.
  std::vector<int32_t> slot(window.size(), -1);
  for (size_t i = 0; i < window.size(); ++i) {
    if (!live_[i] || !wanted_(lines_[i])) continue;
    slot[i] = static_cast<int32_t>(keys.size());
    keys.push_back(key_ == Key::kControl ? lines_[i].controlKey() : lines_[i].stock_number.str());
  }
  const platform::Status status =
      key_ == Key::kControl ? run_.master->findManyByControl(keys, &numbers_, &records_, &settled_)
                            : run_.master->findManyByStock(keys, &numbers_, &records_, &settled_);
  if (status) slot_ = std::move(slot);  // else each line looks its item up itself
}

bool OrderWalk::line(size_t k, common::OrderLine* line) {
  // Both bounds start at 0, so the first call, with k = 0, already falls outside the window and
  // loads one.
  if (k < first_ || k >= end_) load(k);
  if (lines_together_) {
    *line = lines_[k - first_];
    return live_[k - first_];
  }
  bool live = false;
  // A line that cannot be read stops the run: skipped, the order could be judged finished.
  if (platform::Status status = run_.order->readEntry(entries_[k], line, &live); !status) {
    failRun(run_, status);
  }
  return live;
}

uint32_t OrderWalk::item(size_t k, const common::OrderLine& line, common::ItemRecord* item,
                         bool* looked_up) {
  uint32_t n = 0;
  // k >= first_ is tested first because the unsigned subtraction would otherwise wrap. A j of -1,
  // or a key the grouped look-up left unsettled, leads to the single look-up below.
  const int32_t j = k >= first_ && k - first_ < slot_.size() ? slot_[k - first_] : -1;
  *looked_up = j < 0 || !settled_[static_cast<size_t>(j)];
  if (!*looked_up) {
    n = numbers_[static_cast<size_t>(j)];
    // A settled 0 means no item has the key: *item stays untouched and the caller gets 0.
    if (n != 0) {
      *item =
          common::decodeItem(records_.data() + static_cast<size_t>(j) * common::item_record::kSize);
    }
  } else {
    platform::Status status = key_ == Key::kControl
                                  ? run_.master->findByControl(line.controlKey(), &n, item)
                                  : run_.master->findByStock(line.stock_number.str(), &n, item);
    if (!status) failRun(run_, status);
  }
  // Two lines of one window can name the same item, and the window was read before either was
  // acted on. If 10 are on hand and the lines receive 4 and 3, the second must start from the
  // changed 14 to reach 17; from the record as read it would give 13.
  if (n != 0) asChanged(run_, n, item);
  return n;
}

void asChanged(const ReceivingRun& run, uint32_t n, common::ItemRecord* item) {
  if (auto it = run.changed.find(n); it != run.changed.end()) *item = it->second;
}

void writeChanged(ReceivingRun& run) {
  if (run.changed.empty()) return;
  if (platform::Status status = run.master->writeManyKeepingKeys(run.changed); !status) {
    failRun(run, status);
  }
  // Cleared only once the write has succeeded; from then on the file itself gives the new values.
  run.changed.clear();
}

void failRun(ReceivingRun& run, const platform::Status& status) {
  // Rolled back before the key is awaited, so the unit is not held open while the message stands.
  run.dir->rollback();
  platform::errPrintf(kNotPosted, run.names.display.c_str(), status.message.c_str());
  endAfterKey(kStatusFailed);
}

void finishRun(ReceivingRun& run) {
  writeChanged(run);
  bool finished = false;
  platform::Status status = run.order->empty(&finished);
  std::vector<common::NumberedLine> left;
  // Asked only when the index is empty. While entries remain, left stays empty and the check below
  // lets the run go on.
  if (status && finished) status = run.order->linesInFileOrder(&left);
  if (!status) failRun(run, status);
  // An empty index over live lines (a missing index is created empty) has hidden them from the
  // run: the order is not finished, and is never removed with its lines.
  if (!left.empty()) {
    run.dir->rollback();
    platform::errPrintf(kIndexOutOfStep, run.names.index.c_str(), run.names.records.c_str());
    endAfterKey(kStatusFailed);
  }
  // Both are let go before the files are removed and the unit committed. failRun can still be
  // called afterwards, since it uses only dir and names.
  run.order.reset();
  run.master.reset();
  if (finished) {
    if (status = common::OrderFile::removeFiles(*run.dir, run.names); !status) failRun(run, status);
  }
  if (status = run.dir->commit(); !status) failRun(run, status);
  if (finished) {
    toolkit::cursorTo(kColumn, kRow);
    platform::conPrintf(kCompleted, run.names.display.c_str());
    endAfterKey(kStatusOk);
  }
  // Started after the commit, so ordprint works on the updated order and a failed launch undoes
  // nothing. Only whether it started is checked, not how it ended.
  const platform::RunResult printed = platform::runProgram(
      kPrintProgram,
      {kPrintOrder, run.store_argument, run.names.display, run.names.index, run.names.records});
  if (!printed.started) launchFailed();
  toolkit::endProgram(kStatusOk);
}

}  // namespace receiving
