// frontdsk: the menu shell of the suite.
#include <string>
#include <vector>

#include "platform/program.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  platform::startProgram("frontdsk");
  return shell::runShell(std::vector<std::string>(argv + 1, argv + argc));
}
