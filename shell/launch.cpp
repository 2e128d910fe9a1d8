/*
 * Runs a child program to its end and, when it could not be started, shows an error box that waits
 * for a key.
 */
#include "shell/launch.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "toolkit/menu_keys.h"
#include "shell/windows.h"
#include "toolkit/screen_module.h"

namespace shell {

namespace {
constexpr char kLaunchError[] =
    "\a\nERROR:\n\tCan't Find Program\n\tOr, Not enough memory available.";
constexpr char kPressAnyKey[] = "     Press any key to continue...";
}  // namespace

bool runProgram(const std::string& name, const std::vector<std::string>& args) {
  platform::RunResult result = platform::runProgram(name, args);
  // Keys typed while the program ran (a report printing) would act on the menu unseen.
  platform::discardTypeAhead();
  // Comes after the type-ahead is dropped, so a key typed earlier cannot close the box unread.
  if (!result.started) showLaunchError();
  return result.started;
}

void showLaunchError() {
  openFrame(1, 1, 80, 25, colour::kBrightWhite, colour::kBlack, true);
  clearScreen();
  platform::conWrite(kLaunchError);
  waitAnyKey();
  closeFrame();
}

void waitAnyKey() {
  toolkit::scr::setCursor(10, 22);
  platform::conWrite(kPressAnyKey);
  // The text fills columns 10 to 42; the cursor is parked clear of it for the wait.
  toolkit::scr::setCursor(50, 22);
  toolkit::discardKey();
}

}  // namespace shell
