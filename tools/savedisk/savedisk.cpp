// savedisk: the BACK-UP command. Run in a vendor directory with the patterns of the files to save
// (the menu passes "*.dat" "*.ndx" "*.stx"): every matching file of the directory and of its
// history folder, and CORVASEL.GPH, into one new archive in the back-up folder
// ($CORVASEL_BACKUP_DIR, else ../backups), with a line per file as it is copied.
//
//   savedisk PATTERN...
//
// Exit status 0 when the back-up is complete, 1 when it failed (no archive is left then) or no
// pattern was given. Started from the menu, it waits for a key at the end so that the result is
// read before the menu's screen comes back.
#include <string>
#include <vector>

#include "common/backup_archive.h"
#include "common/exit_status.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "tools/savedisk/back_up.h"

namespace {

// The program's texts.
constexpr char kUsage[] =
    "\nUsage: savedisk PATTERN...   (for example: savedisk *.dat *.ndx *.stx)\n";
constexpr char kTitle[] = "\n BACK-UP of %s\n to %s\n\n";
constexpr char kFileLine[] = "\r   %-28s %15s bytes";
constexpr char kFilePercent[] = "  %3d%%";
constexpr char kDone[] =
    "\n\n %zu files, %s bytes, in an archive of %s bytes.\n Back-up complete.\n";
constexpr char kFailed[] = "\a\n\n Back-up failed: %s\n No back-up was made.\n";
constexpr char kPressKey[] = "\n Press any key to continue...";

using common::kStatusOk;
using common::kStatusFailed;

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(const std::vector<std::string>& patterns) {
  const std::string vendor = baseName(platform::currentDir());
  std::string shown_file;
  int shown_percent = -1;
  savedisk::Progress progress;
  progress.started = [&](const std::string& archive) {
    platform::conPrintf(kTitle, vendor.c_str(), archive.c_str());
  };
  progress.copying = [&](const savedisk::SourceFile& file, uint64_t done) {
    const int percent = file.size == 0 ? 100 : static_cast<int>(done * 100 / file.size);
    if (file.name == shown_file && percent == shown_percent) return;
    if (file.name != shown_file && !shown_file.empty()) platform::conWrite("\n");
    platform::conPrintf(kFileLine, file.name.c_str(),
                        common::backup::groupedNumber(file.size).c_str());
    if (percent < 100)
      platform::conPrintf(kFilePercent, percent);
    else
      platform::conWrite("      ");
    shown_file = file.name;
    shown_percent = percent;
    platform::flush();
  };
  savedisk::Result result;
  platform::Status status =
      savedisk::backUp(storage::currentDataDirectory(), vendor, common::backup::backupDir(),
                       patterns, progress, &result);
  if (!status) {
    platform::conPrintf(kFailed, status.message.c_str());
    return kStatusFailed;
  }
  platform::conPrintf(kDone, result.files, common::backup::groupedNumber(result.bytes).c_str(),
                      common::backup::groupedNumber(result.archive_bytes).c_str());
  return kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("savedisk");
  if (argc < 2) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  if (platform::startedBySuite()) toolkit::clearScreen();
  const int status = run(std::vector<std::string>(argv + 1, argv + argc));
  if (platform::startedBySuite()) {
    platform::conWrite(kPressKey);
    toolkit::pause();
  }
  return status;
}
