// perreset: period-end clearing of the item master's sales figures, record by record in file
// order on datafile.dat (no indexes), after one confirmation key.
//
//   perreset kind scope store      kind C or Y, scope O (with store 1-5) or A (store ignored)
//
// The whole run is one unit of work of the vendor directory: a run that is killed or fails
// leaves datafile.dat as it was, and a finished run has cleared every live record. The file's
// size and header never change. The run holds the vendor directory's lock from the first read
// to the commit (about a second on 1,000,000 items); when another program holds it for longer
// than the wait, the run shows the shared busy message, pauses and ends with status 1 having
// written nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/perreset/period_clear.h"
#include "common/exit_status.h"
#include "common/item_master.h"
#include "common/item_record.h"
#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "storage/record_file.h"
#include "storage/record_pass.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/progress_counter.h"

namespace {

using perreset::ClearKind;
using perreset::ClearOptions;
using perreset::ClearScope;

// The program's texts.
constexpr char kUsageKind[] = "\nUsage: perreset [ C or Y only] [o,a] [store] ";
constexpr char kUsageScope[] = "\nUsage: perreset [ c,y] [O or A only] [store]";
constexpr char kPressF5[] = "\aPress F5 to ";
constexpr char kClearCurrent[] = " ...Clear Current Sales Data for ";
constexpr char kClearYearToDate[] = "Clear Year-To-Date and Current Sales Data for ";
constexpr char kOneStore[] = "store # %s";
constexpr char kAllStores[] = "ALL stores";
constexpr char kCannotOpen[] = "\a\nCan not open DATAFILE.DAT \n";
constexpr char kProgress[] = "                 Processing Record # %u                         ";
constexpr char kEndBell[] = "\a";
constexpr char kReadError[] = "\a\aError reading stream\n";
constexpr char kWriteFailed[] = "\a\afread failed";

constexpr int kPromptColumn = 6, kPromptRow = 22;
constexpr int kProgressColumn = 6, kProgressRow = 20;

using common::kStatusOk;
using common::kStatusFailed;

[[noreturn]] void usage(const char* text, int status) {
  platform::conWrite(text);
  toolkit::pause();
  toolkit::endProgram(status);
}

// Step 4: true when the user pressed F5. Nothing is open yet.
bool confirmed(const ClearOptions& options) {
  toolkit::cursorTo(kPromptColumn, kPromptRow);
  platform::conWrite(kPressF5);
  platform::conWrite(options.kind == ClearKind::kCurrent ? kClearCurrent : kClearYearToDate);
  if (options.scope == ClearScope::kOneStore) {
    platform::conPrintf(kOneStore, options.store_text.c_str());
  } else {
    platform::conWrite(kAllStores);
  }
  return toolkit::readKey() == toolkit::key::kF5;
}

// The standard error report of a failed write: the text, a colon, a blank and the system's
// reason. The unit is discarded, so datafile.dat stays as it was.
[[noreturn]] void writeFailed(storage::DataDirectory& dir, const platform::Status& status) {
  dir.rollback();
  platform::errPrintf("%s: %s\n", kWriteFailed, status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// The progress line of each live record.
void drawProgress(uint32_t number) {
  toolkit::cursorTo(kProgressColumn, kProgressRow);
  platform::conPrintf(kProgress, number);
}

// Another program holds the vendor directory: the run ends before anything was written.
[[noreturn]] void directoryBusy(const platform::Status& status) {
  platform::conPrintf("\a\n%s\n", status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(kStatusFailed);
}

// Steps 5-7: clears every live record inside one unit of work and commits it at the end of
// the file. The records are read and written back in large blocks; what the user sees is the
// same as record by record.
[[noreturn]] void clearItemMaster(const ClearOptions& options) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  platform::Status status = dir.begin();
  if (storage::isDirectoryBusy(status)) directoryBusy(status);
  std::unique_ptr<platform::File> file;
  if (status) file = dir.openFile(common::kItemDataName, platform::OpenMode::kReadWrite, &status);
  if (!file) {
    dir.rollback();
    if (storage::isDirectoryBusy(status)) directoryBusy(status);
    platform::conWrite(kCannotOpen);
    toolkit::pause();
    toolkit::endProgram(kStatusFailed);
  }
  storage::RecordPass pass(*file, common::item_record::kSize);
  platform::setCursorShape(platform::CursorShape::kHidden);
  toolkit::ProgressCounter progress(drawProgress);
  while (pass.next()) {
    uint8_t* record = pass.record();
    if (storage::isDeletedRecord(record)) continue;
    progress.show(pass.number());
    common::ItemRecord item = common::decodeItem(record);
    perreset::clearRecord(options, &item);
    common::encodeItem(item, record);
    pass.changed();
  }
  progress.finish();
  if (!pass.status() && !pass.writeFailed()) {
    dir.rollback();
    platform::conWrite(kReadError);
    toolkit::pause();
    toolkit::endProgram(kStatusOk);
  }
  status = pass.finish();
  if (status) {
    file.reset();
    status = dir.commit();
  }
  if (!status) writeFailed(dir, status);
  platform::conWrite(kEndBell);
  platform::setCursorShape(platform::CursorShape::kNormal);
  toolkit::endProgram(kStatusOk);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("perreset");
  ClearOptions options;
  switch (perreset::parseArguments(std::vector<std::string>(argv + 1, argv + argc), &options)) {
    case perreset::ParseOutcome::kNoArguments:
      return kStatusFailed;
    case perreset::ParseOutcome::kBadKind:
      usage(kUsageKind, kStatusFailed);
    case perreset::ParseOutcome::kBadScope:
      usage(kUsageScope, kStatusOk);
    case perreset::ParseOutcome::kOk:
      break;
  }
  if (!confirmed(options)) return kStatusOk;
  clearItemMaster(options);
}
