// itemedit: the item editor (the ADD/CHANGE/VIEW command), run in the vendor directory.
//
//   itemedit                   the full-screen editor (item_editor.h)
//   itemedit --export FILE     writes every item to a CSV file
//   itemedit --import FILE     adds and changes items from a CSV file (item_transfer.h)
//
// Export and import need no screen: their messages go to the console, which passes them through
// to the standard output. Status 0 when done, 1 on any failure (nothing of a failed import is
// written).
#include <memory>
#include <string>
#include <vector>

#include "common/item_master.h"
#include "common/transaction.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "tools/itemedit/item_editor.h"
#include "tools/itemedit/item_transfer.h"

namespace {

constexpr char kUsage[] = "Usage: itemedit [--export FILE | --import FILE]\n";
constexpr char kCannotOpen[] = "\aCannot open the item master (datafile.dat): %s\n";
constexpr char kExported[] = "Exported %d items to %s\n";
constexpr char kCannotExport[] = "\aCannot export to %s: %s\n";
constexpr char kCannotRead[] = "\aCannot read %s: %s\n";
constexpr char kProblem[] = "%s: %s\n";
constexpr char kMoreProblems[] = "... and %d more\n";
constexpr char kNothingImported[] = "\aNothing was imported: %s\n";
constexpr char kImported[] = "Imported %s: %d items added, %d changed\n";
constexpr size_t kProblemsShown = 20;

int exportTo(common::ItemMaster& master, const std::string& path) {
  int count = 0;
  const platform::Status status = itemedit::exportItems(master, path, &count);
  if (!status) {
    platform::conPrintf(kCannotExport, path.c_str(), status.message.c_str());
    return 1;
  }
  platform::conPrintf(kExported, count, path.c_str());
  return 0;
}

int importFrom(common::DataDirectory& dir, common::ItemMaster& master, const std::string& path) {
  std::string csv;
  platform::Status status = platform::readFile(path, &csv);
  if (!status) {
    platform::conPrintf(kCannotRead, path.c_str(), status.message.c_str());
    return 1;
  }
  itemedit::ImportReport report;
  status = itemedit::importItems(dir, master, csv, &report);
  for (size_t i = 0; i < report.problems.size() && i < kProblemsShown; ++i) {
    platform::conPrintf(kProblem, path.c_str(), report.problems[i].c_str());
  }
  if (report.problems.size() > kProblemsShown) {
    platform::conPrintf(kMoreProblems, static_cast<int>(report.problems.size() - kProblemsShown));
  }
  if (!status) {
    platform::conPrintf(kNothingImported, status.message.c_str());
    return 1;
  }
  platform::conPrintf(kImported, path.c_str(), report.added, report.updated);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("itemedit");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool transfer = args.size() == 2 && (args[0] == "--export" || args[0] == "--import");
  if (!args.empty() && !transfer) {
    platform::conWrite(kUsage);
    return 1;
  }
  common::DataDirectory& dir = common::currentDataDirectory();
  platform::Status status;
  std::unique_ptr<common::ItemMaster> master = common::ItemMaster::open(dir, &status);
  if (!master) {
    platform::conPrintf(kCannotOpen, status.message.c_str());
    return 1;
  }
  if (!transfer) {
    itemedit::ItemEditor(*master).run();
    return 0;
  }
  return args[0] == "--export" ? exportTo(*master, args[1]) : importFrom(dir, *master, args[1]);
}
