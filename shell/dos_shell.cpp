/*
 * Hands the screen to a command interpreter and takes it back. The handler opens a frame,
 * remembers the current directory, runs the interpreter found through the environment, and returns
 * to that directory before it closes the frame.
 */
#include "shell/dos_shell.h"

#include <optional>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shell/launch.h"
#include "shell/shell_state.h"
#include "shell/windows.h"

namespace shell {

namespace {

constexpr char kTypeExit[] = "\nType EXIT to return to \"The Corvasel\"\n";
constexpr char kExecFailed[] = "\nEXEC of COMMAND.COM failed\n";

std::string interpreterPath() {
  // A variable that is set but empty is passed over like a missing one.
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::optional<std::string> value = platform::getEnv(name);
    if (value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

}  // namespace

platform::RunResult runInterpreter(const std::vector<std::string>& args) {
  std::string path = interpreterPath();
  if (path.size() >= kPathMax) return {false, 0, "interpreter path too long"};
  if (path.find('/') == std::string::npos) return platform::runProgram(path, args);
  // runFile gets the whole argument vector, so argument 0 is put in front here; the branch for a
  // bare name hands over args alone.
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  return platform::runFile(path, argv);
}

int dosShellHandler(int, int) {
  openFrame(1, 1, 80, 25, colour::kBrightWhite, colour::kBlack, true);
  clearScreen();
  platform::errWrite(kTypeExit);
  const std::string saved_dir = platform::currentDir();
  platform::RunResult result = runInterpreter({});
  if (!result.started || result.status != 0) {
    platform::errWrite(kExecFailed);
    waitAnyKey();
  }
  const bool back = platform::changeDir(saved_dir).ok;
  if (!back) {
    tellErrorFinding(saved_dir);
    waitAnyKey();
    // Records why the menu ends; the 1 returned below is what makes runMenu stop.
    shellState().vendor_dir_lost = true;
  }
  closeFrame();
  return back ? 0 : 1;
}

}  // namespace shell
