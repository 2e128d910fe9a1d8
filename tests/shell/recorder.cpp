// Test stand-in for the programs the menu shell starts, installed under each program's name.
//
// Appends one line to the file named by SHELL_TEST_RECORD: argument 0, each argument, and
// "@" + the current directory, separated by tabs. Settings naming this program (argument 0's base
// name) change what it does before it ends:
//   SHELL_TEST_SCRIBBLE=<name>  fills the whole screen with 'X' on attribute 4Eh;
//   SHELL_TEST_READKEY=<name>   reads one key (the screen log gets a snapshot of that moment);
//   SHELL_TEST_FAIL=<name>      ends with status 3 instead of 0;
//   SHELL_TEST_PRINT=<name>     prints a one-page report through the printer stream.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace {

bool settingNames(const char* setting, const std::string& name) {
  const char* value = std::getenv(setting);
  return value != nullptr && name == value;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = std::filesystem::path(argv[0]).filename().string();
  platform::startProgram(name.c_str());
  if (const char* record = std::getenv("SHELL_TEST_RECORD")) {
    std::ofstream out(record, std::ios::app);
    out << argv[0];
    for (int i = 1; i < argc; ++i) out << '\t' << argv[i];
    out << "\t@" << std::filesystem::current_path().string() << '\n';
  }
  if (settingNames("SHELL_TEST_SCRIBBLE", name)) {
    for (int y = 0; y < platform::kRows; ++y) {
      for (int x = 0; x < platform::kColumns; ++x) platform::putCell(x, y, 'X', 0x4E);
    }
  }
  if (settingNames("SHELL_TEST_PRINT", name)) {
    platform::printerWrite("Report of " + name + "\r\n\f");
    platform::printerClose();
  }
  if (settingNames("SHELL_TEST_READKEY", name)) platform::readKey();
  return settingNames("SHELL_TEST_FAIL", name) ? 3 : 0;
}
