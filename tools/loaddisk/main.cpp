// loaddisk: the RESTORE command. Run in a vendor directory without arguments: a list of the
// directory's back-ups in the back-up folder ($CORVASEL_BACKUP_DIR, else ../backups), newest
// first, with their time, size and file count. Enter shows what the chosen back-up holds and asks
// before it restores; a damaged or foreign back-up is refused with the reason, and nothing
// changes. Esc leaves.
//
// Exit status 0. Started from the menu, it waits for a key after a restore so that the result is
// read before the menu's screen comes back.
//
//   loaddisk           the list and the restore
//   loaddisk --list    the back-ups on the standard output, newest first, without a screen:
//                      "<archive name>  <time made>  <size> bytes  <n files | damaged: why>"
//   loaddisk --help
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/backup_archive.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "storage/directory_lock.h"
#include "storage/file_set_claim.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"
#include "tools/loaddisk/archive_list.h"
#include "tools/loaddisk/restore.h"

namespace {

namespace backup = common::backup;

// The program's texts.
constexpr char kTitle[] = " RESTORE - back-ups of %s in %s";
constexpr char kHint[] = " Enter: show a back-up and restore it      Esc: leave";
constexpr char kNoBackups[] = "\a\n No back-ups of %s in %s\n";
constexpr char kListLine[] = " %s  %15s bytes  %s";
constexpr char kFileCount[] = "%zu files";
constexpr char kOneFile[] = "1 file";
constexpr char kUnreadable[] = "damaged";
constexpr char kHolds[] = "\n Back-up of %s made %s\n %s, %s bytes:\n\n";
constexpr char kHoldsEntry[] = "   %-22s %13s";
constexpr char kMoreFiles[] = "   ... and %zu more\n";
constexpr char kQuestion[] = "\n Restore over the current files? (Y/N) ";
constexpr char kChecking[] = "\n\n Checking the back-up...";
constexpr char kRestoring[] = "\n   %s";
constexpr char kRestored[] = "\n\n %s restored from %s.\n";
constexpr char kRefused[] = "\a\n\n This back-up cannot be restored:\n %s\n Nothing was changed.\n";
constexpr char kBusy[] = "\a\n\n %s\n Nothing was changed.\n";
constexpr char kPressKey[] = "\n Press any key to continue...";
constexpr char kUsage[] = "Usage: loaddisk [--list]\n";
constexpr char kHelp[] =
    "Usage: loaddisk           choose a back-up of the vendor directory and restore it\n"
    "       loaddisk --list    list the back-ups, newest first, with time, size and files\n"
    "\n"
    "Run it in the vendor directory; the back-ups are in $CORVASEL_BACKUP_DIR, else ../backups.\n"
    "A restore checks the whole back-up first and changes nothing unless it is sound.\n";
constexpr char kListHeader[] = "Back-ups of %s in %s:\n";
constexpr char kListNone[] = "No back-ups of %s in %s\n";
constexpr char kListEntry[] = "%s  %s  %15s bytes  %s\n";
constexpr char kDamaged[] = "damaged: %s";

constexpr int kTitleRow = 1, kHintRow = 22;
constexpr int kListLeft = 10, kListTop = 3, kListRight = 69, kListBottom = 20;
// Files shown before "... and N more": two columns of this many rows.
constexpr size_t kHoldsRows = 14;

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileCount(size_t n) {
  if (n == 1) return kOneFile;
  char text[32];
  std::snprintf(text, sizeof text, kFileCount, n);
  return text;
}

void writeAt(int column, int row, const std::string& text) {
  toolkit::cursorTo(column, row);
  platform::conWrite(text);
}

std::string listLine(const loaddisk::BackupOnHand& b) {
  char line[128];
  std::snprintf(line, sizeof line, kListLine, backup::timeText(b.made).c_str(),
                backup::groupedNumber(b.archive_bytes).c_str(),
                b.readable ? fileCount(b.manifest.files.size()).c_str() : kUnreadable);
  return line;
}

uint64_t totalBytes(const backup::Manifest& m) {
  uint64_t total = 0;
  for (const backup::ManifestEntry& e : m.files) total += e.size;
  return total;
}

// What the back-up holds, then the question. True for Y.
bool confirmRestore(const std::string& vendor, const loaddisk::BackupOnHand& b) {
  toolkit::clearScreen();
  const backup::Manifest& m = b.manifest;
  platform::conPrintf(kHolds, vendor.c_str(), backup::timeText(b.made).c_str(),
                      fileCount(m.files.size()).c_str(),
                      backup::groupedNumber(totalBytes(m)).c_str());
  const size_t shown = std::min(m.files.size(), 2 * kHoldsRows);
  const size_t rows = (shown + 1) / 2;
  for (size_t row = 0; row < rows; ++row) {
    for (size_t n = row; n < shown; n += rows) {
      platform::conPrintf(kHoldsEntry, m.files[n].name.c_str(),
                          backup::groupedNumber(m.files[n].size).c_str());
    }
    platform::conWrite("\n");
  }
  if (shown < m.files.size()) platform::conPrintf(kMoreFiles, m.files.size() - shown);
  platform::conWrite(kQuestion);
  const int key = toolkit::readKeyEcho();
  return key == 'Y' || key == 'y';
}

void refuse(const std::string& why) {
  platform::conPrintf(kRefused, why.c_str());
  platform::conWrite(kPressKey);
  toolkit::pause();
}

// True when the back-up was restored.
bool restore(const std::string& vendor, const loaddisk::BackupOnHand& b) {
  if (!b.readable) {
    toolkit::clearScreen();
    refuse(b.problem);
    return false;
  }
  if (!confirmRestore(vendor, b)) return false;
  platform::conWrite(kChecking);
  platform::flush();
  platform::Status status = loaddisk::restoreBackup(
      storage::currentDataDirectory(), b.path, [](const backup::ManifestEntry& file) {
        platform::conPrintf(kRestoring, file.name.c_str());
        platform::flush();
      });
  if (storage::isDirectoryBusy(status) || storage::isClaimed(status)) {
    platform::conPrintf(kBusy, status.message.c_str());
    platform::conWrite(kPressKey);
    toolkit::pause();
    return false;
  }
  if (!status) {
    refuse(status.message);
    return false;
  }
  platform::conPrintf(kRestored, fileCount(b.manifest.files.size()).c_str(),
                      baseName(b.path).c_str());
  return true;
}

// True when the result on the screen is to be read before the program ends.
bool run() {
  const std::string vendor = baseName(platform::currentDir());
  const std::string folder = backup::backupDir();
  std::vector<loaddisk::BackupOnHand> backups = loaddisk::listBackups(folder, vendor);
  toolkit::clearScreen();
  if (backups.empty()) {
    platform::conPrintf(kNoBackups, vendor.c_str(), folder.c_str());
    return true;
  }
  std::vector<std::string> lines;
  for (const loaddisk::BackupOnHand& b : backups) lines.push_back(listLine(b));
  // As tall as the list, up to the hint row.
  const int bottom = std::min(kListBottom, kListTop + static_cast<int>(lines.size()) + 1);
  const loaddisk::ListFrame frame =
      loaddisk::menuLookFrame(kListLeft, kListTop, kListRight, bottom);
  for (int current = 1;;) {
    toolkit::clearScreen();
    char title[160];
    std::snprintf(title, sizeof title, kTitle, vendor.c_str(), folder.c_str());
    writeAt(0, kTitleRow, title);
    writeAt(0, kHintRow, kHint);
    current = loaddisk::runSelectionList(frame, lines, current);
    if (current == 0) {
      toolkit::clearScreen();
      return false;
    }
    if (restore(vendor, backups[current - 1])) return true;
  }
}

// loaddisk --list
int listOnly() {
  const std::string vendor = baseName(platform::currentDir());
  const std::string folder = backup::backupDir();
  const std::vector<loaddisk::BackupOnHand> backups = loaddisk::listBackups(folder, vendor);
  if (backups.empty()) {
    platform::conPrintf(kListNone, vendor.c_str(), folder.c_str());
    return 0;
  }
  platform::conPrintf(kListHeader, vendor.c_str(), folder.c_str());
  for (const loaddisk::BackupOnHand& b : backups) {
    const std::string holds = b.readable ? fileCount(b.manifest.files.size())
                                         : toolkit::formatText(kDamaged, b.problem.c_str());
    platform::conPrintf(kListEntry, baseName(b.path).c_str(), backup::timeText(b.made).c_str(),
                        backup::groupedNumber(b.archive_bytes).c_str(), holds.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("loaddisk");
  const std::string option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    platform::conWrite(kHelp);
    return 0;
  }
  if (option == "--list") return listOnly();
  if (argc > 1) {
    platform::conWrite(kUsage);
    return 1;
  }
  if (run() && platform::startedBySuite()) {
    platform::conWrite(kPressKey);
    toolkit::pause();
  }
  return 0;
}
