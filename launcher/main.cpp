// corvasel: the one command of an installed suite. It finds the suite's programs from its own
// location, so a tree moved or unpacked anywhere runs where it is:
//
//   PREFIX/bin/corvasel       this command, alone on PATH
//   PREFIX/lib/corvasel/      the programs (frontdsk, setup, tillin, ...)
//   PREFIX/share/corvasel/    the screen templates and help files as shipped
//
// In the build tree the programs lie beside it (build/bin/), and it finds them there.
//
//   corvasel [-C DIR] [VENDOR [R]]   the menu shell in the installation DIR (default: here)
//   corvasel setup [--demo] DIR      makes an installation
//   corvasel run PROGRAM [ARGS...]   one program of the suite (scripts, cron)
//   corvasel --version | --help
//
// The programs run with their folder first on PATH, so the shell and the programs it starts find
// one another. `run` takes only the name of a program of the suite, never a path.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr char kUsage[] =
    "Usage: corvasel [-C DIR] [VENDOR [R]]\n"
    "       corvasel setup [--demo] DIR\n"
    "       corvasel run PROGRAM [ARGS...]\n"
    "       corvasel --version | --help\n";

constexpr char kHelp[] =
    "corvasel: inventory, purchasing and sales history for a small retail business.\n"
    "\n"
    "  corvasel [-C DIR] [VENDOR [R]]   starts the menu shell in the installation DIR\n"
    "                                   (default: the current directory) on the vendor\n"
    "                                   directory VENDOR (default INVNTORY); R skips the\n"
    "                                   printer checks\n"
    "  corvasel setup DIR               makes an installation in DIR\n"
    "  corvasel setup --demo DIR        the same, with demo stores and items\n"
    "  corvasel run PROGRAM [ARGS...]   runs one program of the suite\n"
    "  corvasel --version               shows the version\n"
    "\n"
    "A first try:  corvasel setup --demo ~/corvasel-demo && corvasel -C ~/corvasel-demo\n";

// The programs of the suite, as built (a blank between two names).
std::vector<std::string> suitePrograms() {
  std::istringstream in(CORVASEL_PROGRAMS);
  std::vector<std::string> names;
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

bool isSuiteProgram(const std::string& name) {
  const std::vector<std::string> names = suitePrograms();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The folder of the programs: PREFIX/lib/corvasel beside this command's bin/, else this
// command's own folder (the build tree). "" when neither holds the menu shell.
std::string programFolder() {
  const std::string self = platform::ownExecutable();
  if (self.empty()) return "";
  const std::filesystem::path bin = std::filesystem::path(self).parent_path();
  const std::filesystem::path candidates[] = {
      (bin / CORVASEL_PROGRAM_DIR_FROM_BIN).lexically_normal(), bin};
  for (const std::filesystem::path& dir : candidates) {
    if (platform::fileSystem().exists((dir / "frontdsk").string())) {
      std::string text = dir.string();
      while (text.size() > 1 && text.back() == '/') text.pop_back();
      return text;
    }
  }
  return "";
}

int usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

// Runs `program` of the suite in place of this process, with `args` after its name.
int replaceWith(const std::string& program, const std::vector<std::string>& args) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    std::fputs("corvasel: cannot find the suite's programs beside this command\n", stderr);
    return 1;
  }
  const std::string path = platform::getEnv("PATH").value_or("");
  platform::setEnv("PATH", path.empty() ? folder : folder + ":" + path);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string why = platform::replaceProcess(folder + "/" + program, argv);
  std::fprintf(stderr, "corvasel: cannot start %s/%s: %s\n", folder.c_str(), program.c_str(),
               why.c_str());
  return 1;
}

int help() {
  std::fputs(kHelp, stdout);
  const std::string folder = programFolder();
  std::printf("\nThe programs of the suite (corvasel run PROGRAM), in %s:\n ",
              folder.empty() ? "(not found)" : folder.c_str());
  int column = 1;
  for (const std::string& name : suitePrograms()) {
    if (column + 1 + static_cast<int>(name.size()) > 79) {
      std::fputs("\n ", stdout);
      column = 1;
    }
    std::printf(" %s", name.c_str());
    column += 1 + static_cast<int>(name.size());
  }
  std::fputs("\n", stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") return args.size() == 1 ? help() : usage();
    if (first == "--version") {
      if (args.size() != 1) return usage();
      std::printf("corvasel %s\n", CORVASEL_VERSION);
      return 0;
    }
    if (first == "setup") return replaceWith("setup", {args.begin() + 1, args.end()});
    if (first == "run") {
      if (args.size() < 2) return usage();
      if (!isSuiteProgram(args[1])) {
        std::fprintf(stderr,
                     "corvasel: \"%s\" is not a program of the suite (corvasel --help lists "
                     "them)\n",
                     args[1].c_str());
        return 1;
      }
      return replaceWith(args[1], {args.begin() + 2, args.end()});
    }
  }

  // The menu shell: [-C DIR] [VENDOR [R]].
  size_t at = 0;
  if (at < args.size() && args[at] == "-C") {
    if (at + 1 >= args.size()) return usage();
    const std::string& dir = args[at + 1];
    if (platform::Status status = platform::changeDir(dir); !status) {
      std::fprintf(stderr, "corvasel: cannot change to %s: %s\n", dir.c_str(),
                   status.message.c_str());
      return 1;
    }
    at += 2;
  }
  const std::vector<std::string> shell_args(args.begin() + static_cast<long>(at), args.end());
  if (shell_args.size() > 2) return usage();
  for (const std::string& arg : shell_args) {
    if (arg.starts_with("-")) return usage();
  }
  return replaceWith("frontdsk", shell_args);
}
