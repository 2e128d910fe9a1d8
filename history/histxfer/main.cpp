// histxfer: the history extract. Moves the period unit sales of every live item of the item master
// into the sales history of one store (or of the five stores combined) for a month and year slot
// the user names, refreshes each history record's prices and stock figures, makes records for
// items not seen before and makes the history's control-number index anew.
//
//   histxfer store mode      store "1".."5" or "ALL"; mode "r..." replaces the month's figures,
//                            anything else adds to them
//
// The whole extract is one unit of work of the vendor directory: the graph settings file made on
// the first run, the history data file, both history indexes. A run that is killed, fails or is
// left at the confirmation leaves all of them as they were; the item master is only read.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/exit_status.h"
#include "common/history_file.h"
#include "common/item_master.h"
#include "history/histxfer/extract.h"
#include "history/histxfer/transfer.h"
#include "platform/console.h"
#include "platform/program.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace {

using platform::Status;

// The program's texts.
constexpr char kTitle[] = "                    SALES HISTORY\n";
constexpr char kSubtitle[] = "       Transfer data from Data File to History File";
constexpr char kUsage[] = "\nUsage: histxfer [store] [replace/add]";
constexpr char kAskFirstYear[] = "\nInitializing Graphics\nEnter the Current Year as XXXX\b\b\b\b";
constexpr char kFirstYearChosen[] =
    "\n\n %d will be the first year used\nPress [ENTER] to accept or [ESCAPE] to redo\n";
constexpr const char* kIntroduction[] = {
    "Unit Sales figures will be transferred from the\n",
    "CURRENT SALES figures in the Master Data file for the\n",
    "location chosen.  You must enter the month and year\n",
    "that the data represents:\n",
};
constexpr char kAskMonth[] = "Enter the Month number [1-12]: [  ]\b\b\b";
constexpr char kSlotLine[] = "    %d - %d\n";
constexpr char kAskSlot[] = "\nEnter the Year Number [1-%d] [_]\b\b";
constexpr char kConfirm[] =
    "Is the Month = %s and the year = %d correct?\n\n\t\t <Y>es,<N>o or <Esc>ape [?]\b\b\a";
constexpr char kProcessing[] = "\nProcessing....";
constexpr char kFseekFailed[] = "Fseek failed: %s\n";
constexpr const char* kMonthNames[] = {"January  ", "February ", "March    ", "April    ",
                                       "May      ", "June     ", "July     ", "August   ",
                                       "September", "October  ", "November ", "December "};
// Messages for what the old program did not tell (or did not check).
constexpr char kNoSuchStore[] = "\n\aThere is no store \"%s\": the store is 1 to 5 or ALL\n";
constexpr char kBadSettings[] = "\n\a%s\n";
constexpr char kNoItemMaster[] = "\n\aCannot open the item master: %s\n";
constexpr char kItemMasterUnreadable[] = "\n\aCannot read the item master: %s\n";
constexpr char kNotSaved[] = "\n\aThe transfer could not be saved: %s\n";
constexpr char kBusy[] = "\n\a%s\n";
constexpr char kYearSetMeanwhile[] =
    "CORVASEL.GPH was made by another program meanwhile, with another first year: run the "
    "transfer again";
constexpr char kUnchanged[] = "The history files are unchanged.\n";

constexpr int kTitleColumn = 0, kTitleRow = 0;
constexpr int kIntroColumn = 4, kIntroRow = 4;
constexpr int kYearChars = 4;    // the year is read with "%4d"
constexpr int kFirstYearMin = 1900, kFirstYearMax = 2099;
constexpr int kNumberChars = 6;  // month and slot: room enough to type a wrong one

using common::kStatusOk;
using common::kStatusFailed;

// Ends the program after a failure: an open unit is discarded, so every file is as it was; the
// message stays until a key is pressed (started from the menu, the menu's screen would come back
// over it at once).
[[noreturn]] void fail(storage::DataDirectory& dir, const char* format, const Status& status) {
  dir.rollback();
  if (storage::isDirectoryBusy(status)) {
    platform::conPrintf(kBusy, status.message.c_str());
  } else if (format == kFseekFailed) {
    platform::errPrintf(format, status.message.c_str());
  } else {
    platform::conPrintf(format, status.message.c_str());
  }
  platform::conWrite(kUnchanged);
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// Escape at any question: status 1, nothing made (the graph settings file and the history are
// written only after the last answer).
[[noreturn]] void leave() { toolkit::endProgram(kStatusFailed); }

// A number typed at a question, or the end of the program when the user pressed Escape.
int typedNumber(int max_chars) {
  const std::optional<int> number = toolkit::inputNumber(max_chars);
  if (!number) leave();
  return *number;
}

// Step 2, the graph settings file missing: asks for the current year until the user accepts it
// with Enter; Escape leaves. The file itself is written with the history files. A year outside
// 1900-2099 (one typed as "26") would put a wrong year on every slot of the history for good: it
// is asked again.
int askFirstYear() {
  for (;;) {
    toolkit::clearScreen();
    platform::conWrite(kAskFirstYear);
    const int year = typedNumber(kYearChars);
    if (year < kFirstYearMin || year > kFirstYearMax) {
      platform::conWrite("\a");
      continue;
    }
    platform::conPrintf(kFirstYearChosen, year);
    const int key = toolkit::readKey();
    if (key == toolkit::key::kEnter) return year;
    if (key == toolkit::key::kEscape) leave();
  }
}

// Step 8: the month and year slot of the transfer, asked until the user confirms with "y".
// Escape ends the program with nothing written. A month outside 1-12 or a slot outside 1-5 asks
// again (they would name an element of the next slot, or of the next record).
histxfer::TransferChoice askPeriod(int first_year, histxfer::TransferChoice choice) {
  for (;;) {
    toolkit::cursorTo(kIntroColumn, kIntroRow);
    for (const char* line : kIntroduction) platform::conWrite(line);
    platform::conWrite(kAskMonth);
    const int month = typedNumber(kNumberChars);
    if (month < 1 || month > common::history_record::kMonths) {
      platform::conWrite("\a");
      continue;
    }
    for (int k = 1; k <= common::history_record::kYearSlots; ++k) {
      platform::conPrintf(kSlotLine, k, first_year + k - 1);
    }
    platform::conPrintf(kAskSlot, common::history_record::kYearSlots);
    const int slot = typedNumber(kNumberChars);
    if (slot < 1 || slot > common::history_record::kYearSlots) {
      platform::conWrite("\a");
      continue;
    }
    platform::conPrintf(kConfirm, kMonthNames[month - 1], first_year + slot - 1);
    int key = toolkit::readKeyEcho();
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    if (key == toolkit::key::kEscape) leave();
    if (key == 'y') {
      choice.month = month;
      choice.slot = slot;
      return choice;
    }
  }
}

// The graph settings file, made inside the unit when it was missing at the start. Another
// program's first transfer may have made it meanwhile: with the same year that is no matter,
// with another the slots the user chose would mean other years.
Status settleFirstYear(storage::DataDirectory& dir, int first_year) {
  int year = 0;
  Status status;
  switch (common::readFirstYear(dir, &year, &status)) {
    case common::GraphSettings::kMissing:
      return common::writeFirstYear(dir, first_year);
    case common::GraphSettings::kRead:
      return year == first_year ? Status::Ok() : Status::Error(kYearSetMeanwhile);
    case common::GraphSettings::kUnreadable:
      break;
  }
  return status;
}

// Steps 9-14 as one unit of work.
[[noreturn]] void runExtract(const std::string& store, const histxfer::TransferChoice& choice,
                             int first_year, bool write_settings) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  if (Status s = dir.begin(); !s) fail(dir, kNotSaved, s);
  if (write_settings) {
    if (Status s = settleFirstYear(dir, first_year); !s) fail(dir, kNotSaved, s);
  }
  platform::conWrite(kProcessing);
  Status status;
  // Read only: a missing index is not made (it would hide every item), it is damage.
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::openForReading(dir, &status);
  if (!master) fail(dir, kNoItemMaster, status);
  std::unique_ptr<common::HistoryFile> history =
      common::HistoryFile::openForTransfer(dir, store, &status,
                                           common::HistoryFile::ControlIndexAtOpen::kKept);
  histxfer::Extract::Failure failure = histxfer::Extract::Failure::kHistory;
  if (history) status = histxfer::Extract(dir, choice).run(std::move(master), *history, &failure);
  history.reset();
  master.reset();
  if (!status) {
    switch (failure) {
      case histxfer::Extract::Failure::kItemMaster:
        fail(dir, kItemMasterUnreadable, status);
      case histxfer::Extract::Failure::kWork:
        fail(dir, kNotSaved, status);
      default:
        fail(dir, kFseekFailed, status);
    }
  }
  if (Status s = dir.commit(); !s) fail(dir, kNotSaved, s);
  toolkit::endProgram(kStatusOk);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("histxfer");
  // Steps 1-2.
  toolkit::clearScreen();
  storage::DataDirectory& dir = storage::currentDataDirectory();
  int first_year = 0;
  Status status;
  const common::GraphSettings settings = common::readFirstYear(dir, &first_year, &status);
  if (settings == common::GraphSettings::kUnreadable) fail(dir, kBadSettings, status);
  const bool write_settings = settings == common::GraphSettings::kMissing;
  if (write_settings) first_year = askFirstYear();
  // Steps 3-6.
  toolkit::clearScreen();
  toolkit::cursorTo(kTitleColumn, kTitleRow);
  platform::conWrite(kTitle);
  platform::conWrite(kSubtitle);
  if (argc < 3) {
    platform::conWrite(kUsage);
    toolkit::endProgram(kStatusFailed);
  }
  const std::string store = argv[1];
  histxfer::TransferChoice choice;
  choice.replace = argv[2][0] == 'r';
  if (store != "ALL") {
    // "", "0", "-1", "all": told like any other store that is not there, never a silent end.
    if (!common::isHistoryStore(store)) {
      platform::conPrintf(kNoSuchStore, store.c_str());
      toolkit::endProgram(kStatusFailed);
    }
    choice.store = common::historyStoreNumber(store);
  }
  // Steps 7-8; the directory "history" is made with the files.
  choice = askPeriod(first_year, choice);
  runExtract(store, choice, first_year, write_settings);
}
