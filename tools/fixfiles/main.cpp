// fixfiles: the REPAIR command. Run in a vendor directory, without arguments: checks every record
// file, repairs headers that disagree with the file's size, sets a last record cut short aside,
// rebuilds every index from the records (this is also how data files copied from the old machine
// get indexes of ours), removes stale sort work files and prints one line per file. Exit status
// 0 when everything is sound or repaired, 1 when something could not be repaired. With --check
// it writes nothing and names what needs repair: status 1 when anything does, 0 when all is
// sound. Started from the menu, it shows its report on a cleared screen (the menu's frame would
// otherwise scroll away under it) and waits for a key at the end, so that the report is read
// before the menu's screen comes back.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/program.h"
#include "storage/transaction.h"
#include "toolkit/console_kit.h"
#include "tools/fixfiles/repair.h"

namespace {

constexpr char kUsage[] =
    "Usage: fixfiles [--check]\n"
    "  Without an argument: repairs the files of the vendor directory.\n"
    "  --check: names the files that need repair and changes nothing.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("fixfiles");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 1 || (args.size() == 1 && args[0] != "--check")) {
    platform::conPrintf("fixfiles: %s is not an argument of fixfiles\n%s",
                        args.size() == 1 ? ("\"" + args[0] + "\"").c_str() : "that",
                        kUsage);
    return 1;
  }
  const auto mode = args.empty() ? fixfiles::Repair::Mode::kRepair : fixfiles::Repair::Mode::kCheck;
  if (platform::startedBySuite()) toolkit::clearScreen();
  fixfiles::Repair repair(storage::currentDataDirectory(), mode);
  int status = repair.run();
  if (platform::startedBySuite()) {
    platform::conWrite("\nPress any key to continue...");
    toolkit::pause();
  }
  return status;
}
