// setup: creates an installation of the suite.
//
//   setup              prints the installation instructions (status 0)
//   setup DIR          creates an installation in DIR (see installation.h)
//   setup --demo DIR   the same, with five named stores and demo items
//
// An existing installation is never touched: status 1 with a message. Any other command line
// prints how to call it, status 1.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/program.h"
#include "tools/setup/demo_data.h"
#include "tools/setup/installation.h"

namespace {

constexpr char kInstructions[] =
    "Corvasel set-up\n"
    "\n"
    "  setup DIR          creates an installation in the directory DIR (made when it is\n"
    "                     missing): CORVASEL.INI, the store names (titles.nfo), the company\n"
    "                     information (company.nfo), the screen templates and help files,\n"
    "                     bookend.bin, reports/ and the vendor directory INVNTORY with an\n"
    "                     empty item master.\n"
    "  setup --demo DIR   the same, with five named stores and demo items to try the suite.\n"
    "\n"
    "An existing installation is never overwritten. Then, with the suite's programs on PATH:\n"
    "\n"
    "  cd DIR\n"
    "  frontdsk\n"
    "\n"
    "Name the stores with STORE NAME and set the company information in the Maint menu, and\n"
    "key or import the items with the item editor (itemedit --import FILE in DIR/INVNTORY\n"
    "reads a CSV file).\n";
constexpr char kUsage[] = "Usage: setup [--demo] DIR\n";
constexpr char kExists[] =
    "setup: %s already holds an installation (it has %s); nothing was changed.\n";
constexpr char kFailed[] =
    "setup: cannot write %s\nThe installation in %s is not complete: remove what setup made "
    "there and run it again.\n";
constexpr char kDone[] = "Installation created in %s\n";
constexpr char kDemoDone[] = "Installation created in %s with %d demo items in five stores\n";

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("setup");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    platform::conWrite(kInstructions);
    return 0;
  }
  const bool demo = args[0] == "--demo";
  if (args.size() != (demo ? 2u : 1u) || (!demo && args[0].starts_with("-"))) {
    platform::errWrite(kUsage);
    return 1;
  }
  const std::string dir = setup::absoluteDir(args.back());
  const std::string existing = setup::existingInstallationFile(dir);
  if (!existing.empty()) {
    platform::errPrintf(kExists, dir.c_str(), existing.c_str());
    return 1;
  }
  const platform::Status status = setup::createInstallation(dir, demo);
  if (!status) {
    platform::errPrintf(kFailed, status.message.c_str(), dir.c_str());
    return 1;
  }
  if (demo) {
    platform::conPrintf(kDemoDone, dir.c_str(), setup::kDemoItemCount);
  } else {
    platform::conPrintf(kDone, dir.c_str());
  }
  return 0;
}
