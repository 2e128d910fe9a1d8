// savedisk: the BACK-UP command. Run in a vendor directory with the patterns of the files to save
// (the menu passes "*.dat" "*.ndx" "*.stx"): every matching file of the directory and of its
// history folder, and CORVASEL.GPH, into one new archive in the back-up folder
// ($CORVASEL_BACKUP_DIR, else ../backups), with a line per file as it is copied.
//
//   savedisk PATTERN...
//   savedisk --batch [--keep N] [PATTERN...]    unattended (cron): no screen, no key wait
//   savedisk --help
//
// Exit status 0 when the back-up is complete, read back and found sound, 1 when it failed (no
// archive is left then) or the arguments are wrong. Started from the menu, it waits for a key at
// the end so that the result is read before the menu's screen comes back.
//
// --batch writes a line on the standard output for the archive made (and one for each old one
// removed), failures on the error output, and never waits for a key; without patterns it saves
// what the menu's BACK-UP saves. --keep N then keeps the newest N archives of the vendor
// directory and removes the older ones, only once the new one is sound (N at least 1; without
// --keep every archive stays). A failure to remove an old one is status 1 too, the new archive
// staying.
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
constexpr char kBatchUsage[] =
    "Usage: savedisk PATTERN...\n"
    "       savedisk --batch [--keep N] [PATTERN...]\n";
constexpr char kHelp[] =
    "Usage: savedisk PATTERN...\n"
    "       savedisk --batch [--keep N] [PATTERN...]\n"
    "\n"
    "Backs the files of the vendor directory (the current directory) that match the patterns,\n"
    "its history folder and CORVASEL.GPH up into a new archive <vendor>-<YYYYMMDD-HHMMSS>.tar.gz\n"
    "in $CORVASEL_BACKUP_DIR, else ../backups. The archive is read back and checked before it\n"
    "counts as made; status 0 only then.\n"
    "\n"
    "--batch    for cron and scripts: no screen and no key wait, a line on the standard output\n"
    "           for the archive made, failures on the standard error; without patterns it saves\n"
    "           *.dat *.ndx *.stx, as the menu's BACK-UP does.\n"
    "--keep N   with --batch: keep the newest N archives of this vendor directory (N >= 1) and\n"
    "           remove the older ones, once the new one is sound. Default: keep all.\n";
constexpr char kBatchDone[] = "savedisk: %s: %zu files, %s bytes, archive of %s bytes, verified\n";
constexpr char kBatchRemoved[] = "savedisk: removed the older back-up %s\n";
constexpr char kBatchFailed[] = "savedisk: back-up of %s failed: %s; no back-up was made\n";
constexpr char kBatchNotRemoved[] = "savedisk: an older back-up could not be removed: %s\n";
const std::vector<std::string> kMenuPatterns = {"*.dat", "*.ndx", "*.stx"};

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

// --batch: the back-up, then the old archives beyond `keep` (0: keep all).
int runBatch(const std::vector<std::string>& patterns, size_t keep) {
  const std::string vendor = baseName(platform::currentDir());
  const std::string folder = common::backup::backupDir();
  savedisk::Result result;
  platform::Status status = savedisk::backUp(storage::currentDataDirectory(), vendor, folder,
                                             patterns, savedisk::Progress{}, &result);
  if (!status) {
    platform::errPrintf(kBatchFailed, vendor.c_str(), status.message.c_str());
    return kStatusFailed;
  }
  platform::conPrintf(kBatchDone, result.archive.c_str(), result.files,
                      common::backup::groupedNumber(result.bytes).c_str(),
                      common::backup::groupedNumber(result.archive_bytes).c_str());
  if (keep == 0) return kStatusOk;
  std::vector<std::string> removed;
  status = savedisk::keepNewest(folder, vendor, keep, result.archive, &removed);
  for (const std::string& path : removed) platform::conPrintf(kBatchRemoved, path.c_str());
  if (!status) {
    platform::errPrintf(kBatchNotRemoved, status.message.c_str());
    return kStatusFailed;
  }
  return kStatusOk;
}

// savedisk --batch [--keep N] [PATTERN...]; false for arguments it does not take.
bool batchArguments(const std::vector<std::string>& args, std::vector<std::string>* patterns,
                    size_t* keep) {
  *keep = 0;
  size_t i = 1;
  if (i < args.size() && args[i] == "--keep") {
    if (i + 1 >= args.size()) return false;
    const std::string& n = args[i + 1];
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *keep = static_cast<size_t>(std::stoul(n));
    if (*keep == 0) return false;
    i += 2;
  }
  patterns->assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  for (const std::string& p : *patterns) {
    if (p.starts_with("--")) return false;
  }
  if (patterns->empty()) *patterns = kMenuPatterns;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("savedisk");
  if (argc < 2) {
    platform::conWrite(kUsage);
    return kStatusFailed;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args[0] == "--help") {
    platform::conWrite(kHelp);
    return kStatusOk;
  }
  if (args[0] == "--batch") {
    std::vector<std::string> patterns;
    size_t keep = 0;
    if (!batchArguments(args, &patterns, &keep)) {
      platform::errWrite(kBatchUsage);
      return kStatusFailed;
    }
    return runBatch(patterns, keep);
  }
  if (platform::startedBySuite()) toolkit::clearScreen();
  const int status = run(args);
  if (platform::startedBySuite()) {
    platform::conWrite(kPressKey);
    toolkit::pause();
  }
  return status;
}
