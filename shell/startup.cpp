#include "shell/startup.h"

#include <algorithm>
#include <optional>

#include "common/exit_status.h"
#include "common/installation_file.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shell/dos_shell.h"
#include "toolkit/menu_keys.h"
#include "shell/launch.h"
#include "shell/menu.h"
#include "shell/menu_tables.h"
#include "shell/shell_state.h"
#include "shell/titles_load.h"
#include "shell/windows.h"
#include "toolkit/screen_module.h"

namespace shell {

namespace {

constexpr const char* kIniFile = common::kInstallationFileName;
constexpr char kNoIni[] =
    "\nCan't find/open CORVASEL.INI file\nChange directory to the DRIVE:DIRECTORY\nwhere you "
    "installed \"The Corvasel\"\n\nType:\n\t SETUP [Enter] for installation instructions";
constexpr char kPathFailed[] =
    "Path Failed: Your Environment space is too full. Refer to your \n"
    "DOS manual for method to increase your ENVIRONMENT size ";
constexpr char kInitializeDefault[] =
    "    Press [ENTER] to initialize vendor directory: INVNTORY\n";
constexpr char kCreateNamed[] = "    Press [ENTER] to create new vendor directory\n";
constexpr char kOrEscape[] = "    or, press [ESCAPE] key to exit  ";
constexpr char kInvalidDefault[] =
    "\n\aError: invalid CORVASEL.INI file.\n Type:\n\tSETUP [Enter] for instructions.";
constexpr char kInvalidNamed[] =
    "\n\aError: invalid CORVASEL.INI file.\n Type:\n\t SETUP [Enter] for instructions.";
constexpr char kDateNotSet[] =
    "Today's date is set to: %d-%d-%d\n Must have current date to continue\b\n\n";

constexpr char kBadVendorName[] =
    "\n\aInvalid vendor directory: \"%s\"\nName a folder of the installation directory, "
    "such as INVNTORY:\nno \"/\", not \".\" or \"..\", not empty.\n";
constexpr const char* kDefaultVendor = common::kDefaultVendorName;
constexpr const char* kBookendArgument = common::kBookendPath;
constexpr int kEarliestYear = 1989;
// Longest single environment entry the system passes to a child ("PATH=..." and its zero).
constexpr size_t kMaxEnvironmentEntry = 131072;

constexpr int kStatusFatal = common::kStatusFailed;
constexpr int kStatusInstallation = 3;

// Step 2-3: the first line of CORVASEL.INI, line end included, at most kPathMax - 1 characters.
// The value is a text, ended by a zero byte as in the line buffer it was read into: bytes after
// one must not make the vendor directory some other directory.
std::optional<std::string> readInstallDir() {
  platform::Status status;
  auto file = platform::fileSystem().open(kIniFile, platform::OpenMode::kRead, &status);
  if (!file) return std::nullopt;
  std::string text(kPathMax - 1, '\0');
  size_t got = 0;
  if (!file->readAt(0, text.data(), text.size(), &got)) return std::nullopt;
  text.resize(got);
  return common::installationDirOf(text);
}

// Step 4: the installation directory in front of PATH. False when the setting cannot be held.
bool extendSearchPath(const std::string& install_dir, const std::string& start_dir) {
  std::string entry = install_dir;
  if (entry.empty() || entry[0] != '/') entry = start_dir + "/" + entry;
  std::string value = entry;
  if (std::optional<std::string> old = platform::getEnv("PATH"); old && !old->empty()) {
    value += ":" + *old;
  }
  if (value.size() + sizeof("PATH=") > kMaxEnvironmentEntry) return false;
  platform::setEnv("PATH", value);
  return true;
}

// Step 5: makes the vendor directory current, offering to create it. 0 when done, else the
// exit status.
int enterVendorDir(const std::vector<std::string>& args, std::string* vendor_dir) {
  const bool named = !args.empty();
  // The vendor directory is a folder of the installation: a name that leads elsewhere (or to the
  // installation directory itself) is refused before anything is looked at or made.
  if (named && (args[0].empty() || args[0] == "." || args[0] == ".." ||
                args[0].find('/') != std::string::npos)) {
    platform::conPrintf(kBadVendorName, args[0].c_str());
    return kStatusFatal;
  }
  *vendor_dir = shellState().install_dir + "/" + (named ? args[0] : kDefaultVendor);
  if (platform::changeDir(platform::resolveExisting(*vendor_dir))) return 0;
  tellErrorFinding(*vendor_dir);
  platform::conWrite(named ? kCreateNamed : kInitializeDefault);
  platform::conWrite(kOrEscape);
  if (toolkit::menuKey() == toolkit::menu_key::kEscape) return kStatusFatal;
  if (!platform::fileSystem().makeDir(*vendor_dir) || !platform::changeDir(*vendor_dir)) {
    platform::conWrite(named ? kInvalidNamed : kInvalidDefault);
    return kStatusInstallation;
  }
  return 0;
}

// Step 8: a date before 1989 runs the date command through the command interpreter. The DOS date
// command waited for the user; the Linux one prints and returns at once, so the notice and what
// the command printed stay on the screen until a key is pressed, before the menu is drawn.
void checkDate() {
  platform::DateTime today = platform::now();
  if (today.year >= kEarliestYear) return;
  toolkit::scr::clearScreen();
  platform::conPrintf(kDateNotSet, today.month, today.day, today.year);
  runInterpreter({"-c", "date"});
  waitAnyKey();
}

}  // namespace

int runShell(const std::vector<std::string>& args) {
  ShellState& state = shellState();
  state.start_dir = platform::currentDir();

  std::optional<std::string> install_dir = readInstallDir();
  if (!install_dir) {
    platform::conWrite(kNoIni);
    return kStatusInstallation;
  }
  state.install_dir = *install_dir;

  if (!extendSearchPath(state.install_dir, state.start_dir)) {
    platform::conWrite(kPathFailed);
    waitAnyKey();
    return kStatusFatal;
  }

  if (int status = enterVendorDir(args, &state.vendor_dir); status != 0) return status;

  state.r_option = args.size() >= 2 && !args[1].empty() && args[1][0] == 'R';

  if (!runProgram("bookend", {kBookendArgument})) return kStatusFatal;
  checkDate();
  if (!loadStoreTitles(&state.titles)) return kStatusFatal;

  clearScreen();
  runMenu(mainMenu(), 1);
  clearScreen();
  if (state.vendor_dir_lost) return kStatusFatal;

  if (!state.r_option && !runProgram("bookend", {kBookendArgument})) return kStatusFatal;
  if (!platform::changeDir(state.start_dir)) {
    tellErrorFinding(state.start_dir);
    return kStatusFatal;
  }
  return 0;
}

}  // namespace shell
