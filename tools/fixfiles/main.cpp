// fixfiles: the REPAIR command. Run in a vendor directory, without arguments: checks every record
// file, repairs headers that disagree with the file's size, rebuilds every index from the
// records (this is also how data files copied from the old machine get indexes of ours), and
// prints one line per file. Exit status 0 when everything is sound or repaired, 1 when something
// could not be repaired. Started from the menu, it shows its report on a cleared screen (the
// menu's frame would otherwise scroll away under it) and waits for a key at the end, so that the
// report is read before the menu's screen comes back.
#include "platform/console.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "tools/fixfiles/repair.h"

int main() {
  platform::startProgram("fixfiles");
  if (platform::startedBySuite()) toolkit::clearScreen();
  fixfiles::Repair repair(storage::currentDataDirectory());
  int status = repair.run();
  if (platform::startedBySuite()) {
    platform::conWrite("\nPress any key to continue...");
    toolkit::pause();
  }
  return status;
}
