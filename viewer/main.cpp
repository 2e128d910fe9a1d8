/*
 * Names the program to the platform, then returns the viewer's exit status.
 */
#include <string>
#include <vector>

#include "platform/program.h"
#include "viewer/rptview.h"

int main(int argc, char** argv) {
  platform::startProgram("rptview");
  return viewer::run(std::vector<std::string>(argv + 1, argv + argc));
}
